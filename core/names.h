// Two text helpers every layer uses on names: the extension, and the backwards search for
// the last separator. Plain code; the only platform call is CharNextA, so that double-byte
// characters are stepped over whole.
#pragma once

// Position of the last character of text that is one of the bytes of set, searching from
// the end; fallback when text or set is empty or nothing matches. Callers pass text - 1 as
// fallback so that "one past the result" is always where the last part starts.
const char* FindLastOf(const char* text, const char* set, const char* fallback);

// The extension of name without its dot, or empty text when the last "." or "\" is a
// backslash or there is none. Points into name (or at a static empty text).
const char* NameExtension(const char* name);
