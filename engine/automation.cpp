/*
 * Carries values across the scripting boundary and delivers engine events to a sink. AnsiText and
 * SetText convert text in opposite directions, each measuring before it converts. CallEventSink
 * picks the dispid and argument count from event.status and wraps the numbers with IntArgument.
 */
#include "engine/automation.h"

#include <new>
#include <string>
#include <utility>

#include "core/wide_text.h"
#include "engine/engine_client.h"

namespace automation {
namespace {

constexpr DISPID kMsgEventDispid = 1;
constexpr DISPID kStatusDispid = 2;
constexpr LCID kUserDefaultLocale = 1024;

VARIANT IntArgument(int value) {
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = value;
    return argument;
}

} // namespace

// The old text is dropped first, so after any failure Text gives empty text rather than the
// previous result.
HRESULT AnsiText::Convert(BSTR text) {
    text_.reset();
    const int length = static_cast<int>(SysStringLen(text)) + 1; // with the terminator
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    // For "abc" in a single-byte code page size is 4, terminator included, and the buffer has 5
    // bytes.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[(size > 0 ? size : 0) + 1]);
    if (!buffer) return E_OUTOFMEMORY;
    if (!text || size <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, text, length, buffer.get(), size + 1, nullptr, nullptr) <= 0) {
        return S_FALSE;
    }
    buffer[size] = '\0';
    text_ = std::move(buffer);
    return S_OK;
}

void SetText(VARIANT* out, const char* text, int length) {
    if (!out) return;
    const std::wstring wide = WideFromAnsi(text, length);
    V_VT(out) = VT_BSTR;
    // Passing the length keeps NULs inside the text, which a copy up to the terminator would cut
    // off.
    V_BSTR(out) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

void CallEventSink(IDispatch* sink, const EngineEvent& event) {
    if (!sink) return;
    // Dispatch arguments lie last first: TunariStatus gets (value, code), TunariMsgEvent (code).
    VARIANT args[2] = {IntArgument(event.status ? event.value : event.code), IntArgument(event.code)};
    // Status code 202 with value 404 gives args 404, 202 and a count of 2. Message code 4 gives a
    // count of 1, so the second element is not passed.
    DISPPARAMS params = {args, nullptr, event.status ? 2u : 1u, 0};
    VARIANT result;
    // Set beforehand because a sink may leave the result untouched, and the type is read after the
    // call.
    V_VT(&result) = VT_EMPTY;
    // The handler may disconnect the sink while it runs, so this reference keeps it alive until
    // Invoke returns.
    sink->AddRef();
    sink->Invoke(event.status ? kStatusDispid : kMsgEventDispid, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD,
                 &params, &result, nullptr, nullptr);
    sink->Release();
    // Sinks seldom return anything: an empty result needs no call into the platform.
    if (V_VT(&result) != VT_EMPTY) VariantClear(&result);
}

void SetI2(VARIANT* out, int value) {
    if (!out) return;
    V_VT(out) = VT_I2;
    // Values beyond 16 bits wrap: 40000 is stored as -25536.
    V_I2(out) = static_cast<SHORT>(value);
}

void SetI4(VARIANT* out, int value) {
    if (!out) return;
    V_VT(out) = VT_I4;
    V_I4(out) = value;
}

} // namespace automation
