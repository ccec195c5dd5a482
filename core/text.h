// Bounded text copies into the engine's fixed-size buffers, and the one case fold.
#pragma once

#include <cstddef>

// Copies at most size - 1 bytes of source and always terminates (when size > 0).
// A null source copies as empty text.
void CopyText(char* buffer, std::size_t size, const char* source);
// Appends source to the text in buffer, never writing past size bytes in all.
void AppendText(char* buffer, std::size_t size, const char* source);

// The fold of the C locale, which every comparison "without regard to case" uses (names,
// extensions, titles, member names): "A" to "Z" become "a" to "z", all else stays.
template <typename Char>
constexpr Char FoldCase(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}
// a and b are the same text once folded.
bool EqualNoCase(const char* a, const char* b);
