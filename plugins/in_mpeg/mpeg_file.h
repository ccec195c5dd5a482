// Reading an MPEG audio file: the file itself (an owned handle), and what its tags and
// first frames say about it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "plugins/in_mpeg/id3_tags.h"
#include "plugins/in_mpeg/mpeg_layout.h"

class FileReader {
public:
    FileReader() = default;
    ~FileReader() { Close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool Open(const char* name);
    void Close();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    uint64_t Size() const { return size_; }
    // Reads up to `bytes` at `offset`; returns how many arrived (0 at or past the end).
    size_t ReadAt(uint64_t offset, void* buffer, size_t bytes);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

struct MpegFacts {
    MpegLayout layout;
    TagTexts tags;
    bool hasTags = false;
};

// Reads the tags and the stream layout of a file. False when it cannot be opened; a file
// that opens but holds no MPEG audio gives true with layout.valid false.
bool LoadMpegFacts(const char* name, MpegFacts& facts);
bool LoadMpegFacts(FileReader& file, MpegFacts& facts);

// True when the file starts like MPEG audio (an ID3v2 tag, or frames from its first byte).
bool FileLooksLikeMpeg(const char* name);

// The display title: "artist - title", the title alone, or the file's base name.
std::u16string DisplayTitle(const char* name, const TagTexts& tags);

// Converts to the system code page into a buffer of `size` bytes, NUL included; text that
// does not fit is cut at a character boundary.
void CopyConverted(const std::u16string& text, char* out, int size);
