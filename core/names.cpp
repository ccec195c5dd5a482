#include "core/names.h"

#include <windows.h>

#include <cstring>

// One forward walk over the characters, remembering the last match: stepping backwards with
// CharPrevA would walk from the start again for every step.
const char* FindLastOf(const char* text, const char* set, const char* fallback) {
    if (!text || !set || !*text || !*set) return fallback;
    const char* found = fallback;
    for (const char* at = text; *at; at = CharNextA(at)) {
        if (std::strchr(set, *at)) found = at;
    }
    return found;
}

const char* NameExtension(const char* name) {
    const char* separator = FindLastOf(name, ".\\", nullptr);
    if (!separator || *separator == '\\') return "";
    return separator + 1;
}
