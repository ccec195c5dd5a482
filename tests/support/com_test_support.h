// The COM side shared by the tests that drive TunariX.DLL: owners of a BSTR and a VARIANT,
// text widened as a container's caller does, and an _ITunariXEvents sink with the calls that
// connect it to a control's connection point.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "control/TunariX.h"

namespace testing_support {

class Bstr {
public:
    explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return text_; }

private:
    BSTR text_;
};

class Variant {
public:
    Variant() { VariantInit(&value_); }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* operator&() { return &value_; }
    const VARIANT& Get() const { return value_; }
    std::wstring Text() const { return V_VT(&value_) == VT_BSTR && V_BSTR(&value_) ? V_BSTR(&value_) : L""; }

private:
    VARIANT value_;
};

// ANSI text (CP_ACP) as UTF-16.
std::wstring Wide(const std::string& text);

// One call a sink received: the dispid and the arguments in call order.
struct HeardEvent {
    DISPID id;
    std::vector<LONG> arguments;
    bool operator==(const HeardEvent& other) const { return id == other.id && arguments == other.arguments; }
};

// An _ITunariXEvents sink, owned by the test; every sink appends to its own list and, when
// given, to a shared journal as "name:dispid(args)". It counts the calls that arrive off the
// thread that created it, checks each call's form, leaves a text in the result (which the
// firing must clear before the next sink), and can run a handler (a container's script)
// inside each call.
class RecordingSink : public IDispatch {
public:
    explicit RecordingSink(std::vector<std::string>* journal = nullptr, std::string name = "") :
        journal_(journal), name_(std::move(name)), thread_(GetCurrentThreadId()) {}

    // Runs inside each call, after it was recorded.
    std::function<void(const HeardEvent&)> onEvent;
    // What each call returns.
    HRESULT resultToReturn = S_OK;
    // Set when a call deviated from IID_NULL, locale 1024, DISPATCH_METHOD, no named
    // arguments, VT_I4 arguments (one for dispid 1, two for dispid 2), a cleared result
    // VARIANT, no excepinfo and no argerr.
    bool malformedCall = false;
    // Off for long runs, whose growth must be the engine's own: nothing is then kept in the
    // lists or the journal; the thread check and onEvent still run.
    void KeepEvents(bool keep) { keepEvents_ = keep; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; } // owned by the test
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    const std::vector<HeardEvent>& Heard() const { return heard_; }
    const std::vector<LONG>& MsgEvents() const { return msgEvents_; } // codes of TunariMsgEvent, in order
    ULONG References() const { return references_; }
    long long OffThread() const { return offThread_; } // calls not on the creating thread

private:
    void Keep(const HeardEvent& event);

    std::vector<std::string>* journal_;
    std::string name_;
    DWORD thread_;
    bool keepEvents_ = true;
    long long offThread_ = 0;
    ULONG references_ = 0;
    std::vector<HeardEvent> heard_;
    std::vector<LONG> msgEvents_;
};

// Connects a sink to a control's _ITunariXEvents point and returns the cookie; throws when
// the control has no such point or refuses the sink.
DWORD ConnectEvents(IUnknown* control, IUnknown* sink);
void DisconnectEvents(IUnknown* control, DWORD cookie);

} // namespace testing_support
