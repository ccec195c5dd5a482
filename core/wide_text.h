// Narrow text as wide text: the one conversion, for the type library's paths, every text the
// scripting boundary hands out (the system code page, CP_ACP) and playlist files kept in UTF-8.
#pragma once

#include <string>

// length bytes of text, NULs inside included; -1: up to the first NUL, which is left out.
// Text that does not convert gives empty wide text.
std::wstring WideFromCodePage(unsigned codePage, const char* text, int length = -1);
std::wstring WideFromAnsi(const char* text, int length = -1);
