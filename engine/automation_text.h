// Text and numbers at the scripting boundary, shared by the engine's scripting members and
// the header-information members: a BSTR read as ANSI text (CP_ACP), ANSI text written into
// an out VARIANT as a BSTR, and the numbers of out VARIANTs.
#pragma once

#include <oaidl.h>

#include <memory>

namespace automation {

// A BSTR as ANSI text, up to its first NUL. The buffer is the size the conversion asks for
// plus one byte, so the text ends in a NUL whatever the code page's character widths.
class AnsiText {
public:
    // S_OK; E_OUTOFMEMORY when no buffer can be had; S_FALSE when the conversion fails,
    // a null BSTR included.
    HRESULT Convert(BSTR text);
    // The converted text; empty text unless the last conversion succeeded.
    const char* Text() const { return text_ ? text_.get() : ""; }

private:
    std::unique_ptr<char[]> text_;
};

// The setters overwrite *out without clearing it and leave a null out alone.
// text as a VT_BSTR; empty or unconvertible text gives an empty BSTR, not a null one.
void SetText(VARIANT* out, const char* text);
void SetI2(VARIANT* out, int value); // the low 16 bits
void SetI4(VARIANT* out, int value);

} // namespace automation
