// Tag texts arrive as UTF-8; the host takes ANSI text in the system code page.
#pragma once

#include <string>

namespace in_av {

// UTF-8 text in the system code page (characters it lacks become its default character).
std::string AnsiFromUtf8(const std::string &utf8);
// Copies ansi into a buffer of size bytes, NUL included, cut before a double-byte
// character that would not fit whole.
void CopyAnsiCut(const std::string &ansi, char *out, int size);

} // namespace in_av
