// What the control's tests share: an installation folder (a copy of TunariX.DLL with a
// Plugins folder beside it, loaded by full path), an event sink that records what it hears,
// and small VARIANT and BSTR owners.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "control/TunariX.h"
#include "control/com_ptr.h"
#include "tests/modules/testmods/test_modules.h"
#include "tests/support/test_support.h"

class ControlInstall {
public:
    ControlInstall();
    ~ControlInstall();
    ControlInstall(const ControlInstall&) = delete;
    ControlInstall& operator=(const ControlInstall&) = delete;

    // Copies the test decoder into Plugins as fileName; its state is set before Initialize.
    TestDecoderState* AddTestDecoder(const std::string& fileName);
    std::string DllPath() const { return folder_ / "TunariX.DLL"; }
    const testing_support::TempDir& Folder() const { return folder_; }

    // The DLL's exports, the DLL loaded on first use.
    HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out);
    HRESULT CanUnloadNow();
    ComPtr<IClassFactory> Factory();
    ComPtr<ITunariX> CreateControl();
    // Frees the test's handle of the DLL, so that it unloads; the next call loads it again.
    void Unload();

private:
    HMODULE Module();

    testing_support::TempDir folder_;
    HMODULE module_ = nullptr;
    std::vector<HMODULE> held_;
};

// One call a sink received: the dispid and the arguments in call order.
struct HeardEvent {
    DISPID id;
    std::vector<LONG> arguments;
    bool operator==(const HeardEvent& other) const { return id == other.id && arguments == other.arguments; }
};

// An _ITunariXEvents sink; every sink appends to its own list and, when given, to a shared
// journal as "name:dispid(args)".
class RecordingSink final : public IDispatch {
public:
    explicit RecordingSink(std::vector<std::string>* journal = nullptr, std::string name = "") :
        journal_(journal), name_(std::move(name)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; } // owned by the test
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    const std::vector<HeardEvent>& Heard() const { return heard_; }
    std::vector<LONG> MsgEvents() const; // codes of TunariMsgEvent, in order
    ULONG References() const { return references_; }

private:
    std::vector<std::string>* journal_;
    std::string name_;
    ULONG references_ = 0;
    std::vector<HeardEvent> heard_;
};

// Connects a sink to a control's _ITunariXEvents point; returns the cookie.
DWORD ConnectEvents(IUnknown* control, IUnknown* sink);
void DisconnectEvents(IUnknown* control, DWORD cookie);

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

std::wstring Wide(const std::string& text);

// Initialises OLE on the test's thread for the test's life.
class OleScope {
public:
    OleScope() { OleInitialize(nullptr); }
    ~OleScope() { OleUninitialize(); }
};
