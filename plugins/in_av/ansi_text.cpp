/*
 * Converts tag text from UTF-8 to the system code page by way of UTF-16, and cuts such text to fit
 * a fixed buffer without splitting a double-byte character.
 */
#include "plugins/in_av/ansi_text.h"

#include "plugins/common/bounded_text.h"

#include <windows.h>

namespace in_av {
namespace {

std::string Convert(const std::string &text, UINT from, UINT to)
{
    if (text.empty())
        return std::string();
    // Each conversion runs twice, first to learn the length and then to fill a string of exactly
    // that length.
    int units = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return std::string();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    int bytes = WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(to, 0, wide.data(), units, &out[0], bytes, nullptr, nullptr);
    return out;
}

} // namespace

std::string AnsiFromUtf8(const std::string &utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }

void CopyAnsiCut(const std::string &ansi, char *out, int size)
{
    if (!out || size <= 0)
        return;
    int keep = 0;
    while (keep < static_cast<int>(ansi.size())) {
        int next = static_cast<int>(CharNextA(ansi.c_str() + keep) - ansi.c_str());
        // With size 5 and three double-byte characters, next is 2, 4, then 6, so 4 bytes are kept.
        if (next <= keep || next > size - 1)
            break;
        keep = next;
    }
    tunari_plugin::CopyBoundedN(out, size, ansi.data(), keep);
}

} // namespace in_av
