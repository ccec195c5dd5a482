#include "core/wide_text.h"

#include <windows.h>

std::wstring WideFromCodePage(unsigned codePage, const char* text, int length) {
    const int size = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text, length, &wide[0], size);
    // With length -1 the terminating NUL was converted too.
    if (length == -1) wide.pop_back();
    return wide;
}

std::wstring WideFromAnsi(const char* text, int length) { return WideFromCodePage(CP_ACP, text, length); }
