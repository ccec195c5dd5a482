/*
 * Sorts the pieces of an M3U file into header, title lines, entries and the rest. A title line
 * leaves its length and title pending in the reader state; the next entry takes them over, while a
 * blank line or another comment in between drops them.
 */
#include "playlistfiles/m3u_lines.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/text.h"

namespace {

constexpr char kExtendedHeader[] = "#EXTM3U";
constexpr char kTitleTag[] = "#EXTINF:";
constexpr char kAsfPrefix[] = "ASF ";

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLengthCharacter(char c) { return (c >= '0' && c <= '9') || c == '-'; }

void ClearPending(M3UReaderState* state) {
    state->pendingTitle[0] = '\0';
    state->pendingLength = -1;
}

void RemoveTrailingLineFeed(char* text) {
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

// "#EXTINF:" length, one separator, title: becomes the pending length and title.
void TakeTitleLine(char* text, M3UReaderState* state) {
    char* afterTag = text + std::strlen(kTitleTag);
    state->pendingLength = ReadM3ULength(afterTag);
    char* rest = afterTag;
    while (IsLengthCharacter(*rest)) ++rest;
    // A piece that ends right after the length, without even a line feed, drops the title data.
    // "#EXTINF:123,Song" gives length 123 and title "Song".
    if (*rest == '\0') {
        ClearPending(state);
        return;
    }
    RemoveTrailingLineFeed(rest);
    if (*rest != '\0') ++rest; // the separator, normally ","
    CopyText(state->pendingTitle, sizeof state->pendingTitle, rest);
}

} // namespace

int ReadM3ULength(const char* text) {
    // strtoll stops at the limits of its own wider range, so the checks below hold for any run of
    // digits: 3000000000 becomes 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool TakeM3ULine(char* line, M3UReaderState* state, M3UEntryLine* entry) {
    if (StartsWith(line, kExtendedHeader)) {
        state->extended = true;
        return false;
    }
    char* text = line;
    while (IsBlank(*text)) ++text;
    if (*text == '\0' || *text == '#' || *text == '\n' || *text == '\r') {
        // Before the header has been seen, a title line clears the pending data like any other
        // comment.
        if (state->extended && StartsWith(text, kTitleTag)) {
            TakeTitleLine(text, state);
        } else {
            ClearPending(state);
        }
        return false;
    }

    RemoveTrailingLineFeed(text);
    // "ASF song.asf" gives the name "song.asf", uncounted and required on disk; "ASF " with
    // nothing behind it stays an ordinary name.
    bool asf = StartsWith(text, kAsfPrefix) && std::strlen(text) > std::strlen(kAsfPrefix);
    entry->name = asf ? text + std::strlen(kAsfPrefix) : text;
    entry->counted = !asf;
    entry->mustExistLocally = asf || std::strstr(entry->name, "://") == nullptr;
    CopyText(entry->title, sizeof entry->title, state->pendingTitle);
    entry->length = state->pendingLength;
    ClearPending(state);
    return true;
}
