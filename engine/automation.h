// The automation side of the scripting boundary, shared by the scripting members and the
// controls that fire events: a BSTR read as ANSI text (CP_ACP), ANSI text written into an out
// VARIANT as a BSTR, the numbers of out VARIANTs, and an event delivered to a sink.
#pragma once

#include <oaidl.h>

#include <memory>

struct EngineEvent;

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
// length: the bytes of text to convert, NULs inside included; -1 up to its first NUL.
void SetText(VARIANT* out, const char* text, int length = -1);
void SetI2(VARIANT* out, int value); // the low 16 bits
void SetI4(VARIANT* out, int value);

// Invoke on a connected sink of _ITunariXEvents: dispid 1 (TunariMsgEvent) or 2
// (TunariStatus), IID_NULL, the user default locale, DISPATCH_METHOD, the VT_I4 arguments
// last first, an empty result; the sink is held during the call. Its answer is ignored.
void CallEventSink(IDispatch* sink, const EngineEvent& event);

} // namespace automation
