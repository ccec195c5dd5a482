// The objects the host gives its scripts. Every script sees WScript (Echo, Quit, Sleep,
// Arguments, ScriptName). A page also sees a headless subset of a browser's: window (its
// members global: setInterval, setTimeout, clearInterval, clearTimeout, alert, close,
// document, location, external = WScript, onload) and document and its elements as plain
// property holders, so that a page's scripts run unchanged without anything on screen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "examples/common/dispatch_object.h"

// What the objects ask of the host.
struct HostServices {
    virtual ~HostServices() = default;
    virtual void Echo(const std::wstring& line) = 0;
    // Ends the run with the code once the script returns; the call itself fails with
    // kQuitResult, so that the script stops at once.
    virtual void RequestQuit(int code) = 0;
    // Dispatches messages (the control's events, timers) for the time given. False when the
    // run is ending (a quit, the time-out) and the script should stop at once.
    virtual bool Pump(DWORD milliseconds) = 0;
    // callback: a function object, or script text run in the page's first language.
    virtual long StartTimer(const VARIANT& callback, DWORD milliseconds, bool repeat) = 0;
    virtual void EndTimer(long id) = 0;
    virtual const std::vector<std::wstring>& Arguments() const = 0;
    virtual const std::wstring& ScriptName() const = 0;
    // A global of any script engine of the page (a function in another language), by name.
    virtual bool FindScriptGlobal(const wchar_t* name, IDispatch** globals, DISPID* id) = 0;
};

constexpr HRESULT kQuitResult = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0515);

// Names of an object's members, matched without regard to case as VBScript does.
class MemberNames {
public:
    explicit MemberNames(std::vector<const wchar_t*> names) : names_(std::move(names)) {}
    // Members are numbered from 1 in the order given.
    bool Find(const wchar_t* name, DISPID* id) const;

private:
    std::vector<const wchar_t*> names_;
};

// The arguments in call order (DISPPARAMS holds them last first).
std::vector<VARIANT*> CallArguments(DISPPARAMS* params);
std::wstring VariantText(const VARIANT& value);

class HostObject : public DispatchObject {
public:
    explicit HostObject(HostServices& host) : host_(host) {}
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    HostServices& host_;
};

// A page element, the document, or location: members are whatever the scripts set, plus
// style and options (held objects of their own) and, on the document, getElementById and
// createElement.
class PageNode : public DispatchObject {
public:
    explicit PageNode(PageNode* document = nullptr) : document_(document) {}
    void Set(const std::wstring& name, const std::wstring& text);
    // The element with the id (made when first asked for).
    PageNode* Element(const std::wstring& id);

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    ~PageNode() override;
    DISPID Member(const std::wstring& name);

    PageNode* document_;  // null on the document itself
    std::vector<std::wstring> names_;
    std::vector<VARIANT> values_;
    std::map<std::wstring, PageNode*> elements_;  // on the document: by id
};

class WindowObject : public DispatchObject {
public:
    WindowObject(HostServices& host, IDispatch* external, PageNode* document, PageNode* location);
    // The onload handler the page set as a property, if any (not a new reference).
    IDispatch* OnLoad() const { return onload_.vt == VT_DISPATCH ? onload_.pdispVal : nullptr; }

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    ~WindowObject() override;

    HostServices& host_;
    IDispatch* external_;
    PageNode* document_;
    PageNode* location_;
    VARIANT onload_;
    struct Forwarded {
        IDispatch* globals;
        DISPID id;
    };
    std::vector<Forwarded> forwarded_;
    bool looking_ = false;
};
