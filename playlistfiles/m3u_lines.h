// The line handling of the M3U reader, as plain code without platform calls: each piece of a
// line that the reader takes (at most kM3ULineSize - 1 characters) is classified here, and
// the pending title data of an extended file is kept here between lines.
#pragma once

constexpr int kM3ULineSize = 292;
constexpr int kM3UTitleSize = 260; // a pending title keeps at most 259 characters

struct M3UReaderState {
    bool extended = false;
    char pendingTitle[kM3UTitleSize] = {};
    int pendingLength = -1;
};

// An entry line as the reader acts on it.
struct M3UEntryLine {
    const char* name;                // points into the line given to TakeM3ULine
    bool counted;                    // false for an "ASF " line
    bool mustExistLocally;           // true unless a counted name contains "://"
    char title[kM3UTitleSize];       // empty: add by name
    int length;                      // seconds, or -1
};

// Takes one line piece (NUL-terminated, possibly ending in LF; it may be changed in place).
// Returns true when it names an entry, described in *entry; the pending title and length
// are then handed over into *entry and cleared, so each entry line consumes them once.
bool TakeM3ULine(char* line, M3UReaderState* state, M3UEntryLine* entry);

// The length of an "#EXTINF:" line as the C runtime's atoi reads it (leading white space
// and a sign allowed, 0 without digits), held to the range of int.
int ReadM3ULength(const char* text);
