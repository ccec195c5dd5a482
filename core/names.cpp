#include "core/names.h"

#include <windows.h>

#include <cstring>

const char* FindLastOf(const char* text, const char* set, const char* fallback) {
    if (!text || !set || !*text || !*set) return fallback;
    const char* at = text + std::strlen(text);
    do {
        at = CharPrevA(text, at);
        if (std::strchr(set, *at)) return at;
    } while (at != text);
    return fallback;
}

const char* NameExtension(const char* name) {
    const char* separator = FindLastOf(name, ".\\", nullptr);
    if (!separator || *separator == '\\') return "";
    return separator + 1;
}
