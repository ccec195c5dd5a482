/*
 * Bounded copying and appending, where AppendText finds the end and leaves cutting to CopyText.
 */
#include "core/text.h"

#include <cstring>

void CopyText(char* buffer, std::size_t size, const char* source) {
    if (size == 0) return;
    std::size_t length = source ? std::strlen(source) : 0;
    // Keeps a byte for the terminator: size 4 cuts "abcdef" to "abc".
    if (length > size - 1) length = size - 1;
    if (length) std::memcpy(buffer, source, length);
    buffer[length] = '\0';
}

bool EqualNoCase(const char* a, const char* b) {
    // If b ends first, its NUL differs from a's character and stops the loop.
    for (; *a && FoldCase(*a) == FoldCase(*b); ++a, ++b) {}
    return FoldCase(*a) == FoldCase(*b);
}

void AppendText(char* buffer, std::size_t size, const char* source) {
    std::size_t used = strnlen(buffer, size);
    if (used < size) CopyText(buffer + used, size - used, source);
}
