/*
 * Converts text and numbers between automation types and plain C++ ones. Both text directions ask
 * for the needed size first and convert in a second call.
 */
#include "engine/automation_text.h"

#include <new>
#include <string>
#include <utility>

namespace automation {

HRESULT AnsiText::Convert(BSTR text) {
    text_.reset();
    const int length = static_cast<int>(SysStringLen(text)) + 1; // with the terminator
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[(size > 0 ? size : 0) + 1]);
    if (!buffer) return E_OUTOFMEMORY;
    // A null BSTR is turned away only after the allocation, so running out of memory is reported
    // first.
    if (!text || size <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, text, length, buffer.get(), size + 1, nullptr, nullptr) <= 0) {
        return S_FALSE;
    }
    // The converted terminator already lies within size bytes; this fills the spare byte after it.
    buffer[size] = '\0';
    text_ = std::move(buffer);
    return S_OK;
}

void SetText(VARIANT* out, const char* text) {
    if (!out) return;
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // size counts the terminator, so "abc" gives 4. If measuring fails, a single NUL remains and
    // the BSTR comes out empty.
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 1u, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = SysAllocString(wide.c_str());
}

void SetI2(VARIANT* out, int value) {
    if (!out) return;
    V_VT(out) = VT_I2;
    V_I2(out) = static_cast<SHORT>(value);
}

void SetI4(VARIANT* out, int value) {
    if (!out) return;
    V_VT(out) = VT_I4;
    V_I4(out) = value;
}

} // namespace automation
