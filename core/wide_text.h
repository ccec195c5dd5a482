// ANSI text of the system code page (CP_ACP, flags 0) as wide text: the one conversion, for
// the type library's paths and every text the scripting boundary hands out.
#pragma once

#include <string>

// length bytes of text, NULs inside included; -1: up to the first NUL, which is left out.
// Text that does not convert gives empty wide text.
std::wstring WideFromAnsi(const char* text, int length = -1);
