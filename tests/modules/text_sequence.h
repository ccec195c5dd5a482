// Test helpers for NUL-separated text sequences (extension lists, file-type filters). Plain,
// so the native build's tests use them too.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

inline std::string Texts(std::initializer_list<const char*> texts) {
    std::string joined;
    for (const char* text : texts) {
        joined += text;
        joined += '\0';
    }
    return joined;
}

// The texts of a NUL-separated sequence that ends with an empty text.
inline std::vector<std::string> SplitSequence(const char* sequence, int length) {
    std::vector<std::string> texts;
    for (int at = 0; at < length && sequence[at];) {
        texts.emplace_back(sequence + at);
        at += static_cast<int>(texts.back().size()) + 1;
    }
    return texts;
}
