// One of the platform's script engines (JScript or VBScript, found by their ProgIDs) driven
// through IActiveScript, with the host's IActiveScriptSite: the named items the scripts see,
// the parsing of script text, and the report of a script error with its file and line.
#pragma once

#include <windows.h>
#include <activscp.h>

#include <string>
#include <vector>

// An object the scripts see under a name. typeInfo: the coclass of an event source, else null.
struct NamedItem {
    std::wstring name;
    IUnknown* object;
    ITypeInfo* typeInfo;
    DWORD flags;  // SCRIPTITEM_*
};

// Told of each script error that ends a piece of script; answers whether the host has
// already been asked to quit (an error after that is the quit unwinding the script).
struct ScriptErrors {
    virtual ~ScriptErrors() = default;
    virtual bool Quitting() const = 0;
    virtual void Report(const std::wstring& where, const std::wstring& description) = 0;
};

class ScriptEngine : public IActiveScriptSite, public IActiveScriptSiteWindow {
public:
    // language: "JScript" or "VBScript". items outlives the engine.
    static HRESULT Create(const wchar_t* language, const std::vector<NamedItem>& items,
                          ScriptErrors& errors, ScriptEngine** engine);

    const std::wstring& Language() const { return language_; }
    // Adds the items to the engine (each item once; call again after adding to the list).
    HRESULT AddItems();
    // Runs the text at once (global code) and keeps its functions; file and firstLine
    // (0-based) only name the place in error reports.
    HRESULT Parse(const std::wstring& text, const std::wstring& file, ULONG firstLine);
    // The engine's global object, whose members are the scripts' functions (not a new reference).
    IDispatch* Globals();
    // Stops the script code running in the engine, from any thread (the time-out's watchdog);
    // false when the engine cannot.
    bool Interrupt();
    void Close();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetLCID(LCID* lcid) override;
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** object, ITypeInfo** typeInfo) override;
    STDMETHODIMP GetDocVersionString(BSTR* version) override;
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }

    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

private:
    ScriptEngine(const wchar_t* language, const std::vector<NamedItem>& items, ScriptErrors& errors)
        : language_(language), items_(items), errors_(errors) {}
    virtual ~ScriptEngine() { Close(); }

    std::wstring language_;
    const std::vector<NamedItem>& items_;
    size_t itemsAdded_ = 0;
    ScriptErrors& errors_;
    IActiveScript* script_ = nullptr;
    IActiveScriptParse* parse_ = nullptr;
    IDispatch* globals_ = nullptr;
    std::vector<std::wstring> files_;  // the names behind each parse's source context
    ULONG references_ = 1;
};
