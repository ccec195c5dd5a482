// The input is the content of an M3U file. It goes through the reader's own line handling:
// pieces read with fgets into a line buffer of the reader's size, each classified by
// TakeM3ULine with one reader state for the whole file. Every entry it names must lie inside
// the line buffer, and every title kept must be terminated within its field.
#include "playlistfiles/m3u_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "m3u_lines_fuzz: %s\n", what);
    std::abort();
}

bool TerminatedWithin(const char* text, std::size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

void CheckEntry(const M3UEntryLine& entry, const char* line) {
    Require(entry.name >= line && entry.name < line + kM3ULineSize, "entry name outside the line");
    const std::size_t room = static_cast<std::size_t>(line + kM3ULineSize - entry.name);
    Require(TerminatedWithin(entry.name, room), "entry name not terminated in the line");
    Require(entry.name[0] != '\0', "entry line with an empty name");
    Require(entry.name[std::strlen(entry.name) - 1] != '\n', "entry name keeps its line feed");
    Require(TerminatedWithin(entry.title, sizeof entry.title), "entry title not terminated");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A copy of exactly the input's size, so that reading past it is caught.
    char* content = static_cast<char*>(std::malloc(size));
    std::memcpy(content, data, size);
    std::FILE* stream = fmemopen(content, size, "r");
    if (!stream) {
        std::free(content);
        return 0;
    }

    M3UReaderState state;
    char line[kM3ULineSize];
    M3UEntryLine entry;
    while (std::fgets(line, sizeof line, stream)) {
        if (TakeM3ULine(line, &state, &entry)) {
            CheckEntry(entry, line);
            Require(state.pendingTitle[0] == '\0' && state.pendingLength == -1,
                    "pending title not consumed by its entry");
        }
        Require(TerminatedWithin(state.pendingTitle, sizeof state.pendingTitle),
                "pending title not terminated");
    }
    std::fclose(stream);
    std::free(content);
    return 0;
}
