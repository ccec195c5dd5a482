// Saving without risking the file being replaced: the new content goes into a temporary file
// in the target's folder, which replaces the target only once it is completely written.
// Until then, and whenever anything fails, the old file stays as it was.
#pragma once

#include <cstdio>
#include <string>

#include "core/engine_state.h"

class ReplacingFile {
public:
    // Creates the temporary file beside target and opens it (binary: the writer chooses the
    // line ends).
    explicit ReplacingFile(const char* target);
    // Removes the temporary file unless Commit moved it into place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream to write to, or null when the temporary file could not be created.
    std::FILE* stream() const { return stream_; }
    // The target's present bytes into content (empty when there is no such file). False when
    // it exists but cannot be read whole.
    bool ReadTarget(std::string* content) const;
    // Closes the stream and, when every write succeeded, moves the temporary file over the
    // target. True when the target now holds the new content.
    bool Commit(bool writesSucceeded);

private:
    char target_[kPathSize] = {};
    char temporary_[kPathSize] = {};
    std::FILE* stream_ = nullptr;
};
