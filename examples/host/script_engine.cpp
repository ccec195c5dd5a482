/*
 * Starts a script engine by its ProgID, feeds it text and serves as its site. Create brings the
 * engine up in a fixed order and leaves it connected, so a later Parse runs its text during the
 * call. While text runs, the engine calls back into the same object: GetItemInfo hands out the
 * named items, and OnScriptError finds the file name in files_, which Parse fills.
 */
#include "examples/host/script_engine.h"

#include "examples/host/script_events.h"

#include <cstdio>

// mingw's uuid library lacks it; activscp.h names the one of the bitness built IID_IActiveScriptParse.
#ifdef _WIN64
extern "C" const IID IID_IActiveScriptParse64 = {0xc7ef7658, 0xe1ee, 0x480e, {0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17}};
#else
extern "C" const IID IID_IActiveScriptParse32 = {0xbb1a2ae2, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
#endif

HRESULT ScriptEngine::Create(const wchar_t* language, const std::vector<NamedItem>& items,
                             ScriptErrors& errors, ScriptEngine** engine) {
    *engine = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(language, &clsid);
    if (FAILED(hr)) return hr;
    ScriptEngine* created = new ScriptEngine(language, items, errors);
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                          reinterpret_cast<void**>(&created->script_));
    if (SUCCEEDED(hr))
        hr = created->script_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&created->parse_));
    // The site comes before the items and the connected state, since the engine asks it for an
    // item's object through GetItemInfo.
    if (SUCCEEDED(hr)) hr = created->script_->SetScriptSite(created);
    if (SUCCEEDED(hr)) hr = created->parse_->InitNew();
    if (SUCCEEDED(hr)) hr = created->AddItems();
    // Connected from the start: each parsed text runs at once, in the order given.
    if (SUCCEEDED(hr)) hr = created->script_->SetScriptState(SCRIPTSTATE_CONNECTED);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *engine = created;
    return S_OK;
}

HRESULT ScriptEngine::AddItems() {
    // itemsAdded_ outlives the call: with three items added and a fourth put in the list, the next
    // call adds just the fourth. It does not move past an item that failed, so a later call tries
    // that one again.
    for (; itemsAdded_ < items_.size(); ++itemsAdded_) {
        const NamedItem& item = items_[itemsAdded_];
        HRESULT hr = script_->AddNamedItem(item.name.c_str(), item.flags);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT ScriptEngine::Parse(const std::wstring& text, const std::wstring& file, ULONG firstLine) {
    // The name goes in before parsing because an error can arrive inside ParseScriptText. Its
    // index is the source context: the third text carries 2. Names stay in the list, as functions
    // of an early text can fail much later.
    files_.push_back(file);
    EXCEPINFO exception = {};
    HRESULT hr = parse_->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, DWORD_PTR(files_.size() - 1),
                                         firstLine, SCRIPTTEXT_ISVISIBLE, nullptr, &exception);
    TakeExceptionText(exception, hr);  // an error was reported through OnScriptError
    return hr;
}

IDispatch* ScriptEngine::Globals() {
    // Fetched at the first call and kept until Close. After a failure the pointer stays null and
    // the next call asks again.
    if (!globals_ && script_ && FAILED(script_->GetScriptDispatch(nullptr, &globals_))) globals_ = nullptr;
    return globals_;
}

bool ScriptEngine::Interrupt() {
    EXCEPINFO reason = {};
    reason.bstrDescription = SysAllocString(L"the time-out passed");
    HRESULT hr = script_ ? script_->InterruptScriptThread(SCRIPTTHREADID_ALL, &reason, 0) : E_UNEXPECTED;
    SysFreeString(reason.bstrDescription);
    return SUCCEEDED(hr);
}

void ScriptEngine::Close() {
    if (globals_) globals_->Release();
    globals_ = nullptr;
    if (parse_) parse_->Release();
    parse_ = nullptr;
    // Close makes the engine let go of its site; without it the two could keep each other alive.
    // The null tests let the destructor run this a second time.
    if (script_) {
        script_->Close();
        script_->Release();
    }
    script_ = nullptr;
}

STDMETHODIMP ScriptEngine::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite))
        *object = static_cast<IActiveScriptSite*>(this);
    else if (IsEqualIID(iid, IID_IActiveScriptSiteWindow))
        *object = static_cast<IActiveScriptSiteWindow*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ScriptEngine::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP ScriptEngine::GetLCID(LCID* lcid) {
    if (!lcid) return E_POINTER;
    *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
}

STDMETHODIMP ScriptEngine::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** object, ITypeInfo** typeInfo) {
    if (object) *object = nullptr;
    if (typeInfo) *typeInfo = nullptr;
    for (const NamedItem& item : items_) {
        if (item.name != name) continue;
        // A request that includes type information fails as a whole when the item has none, even
        // if the mask also asks for the object.
        if ((mask & SCRIPTINFO_ITYPEINFO) && !item.typeInfo) return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) && object) {
            *object = item.object;
            item.object->AddRef();
        }
        if ((mask & SCRIPTINFO_ITYPEINFO) && typeInfo) {
            *typeInfo = item.typeInfo;
            item.typeInfo->AddRef();
        }
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP ScriptEngine::GetDocVersionString(BSTR* version) {
    if (version) *version = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptEngine::OnScriptError(IActiveScriptError* error) {
    if (errors_.Quitting()) return S_OK;
    EXCEPINFO exception = {};
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetExceptionInfo(&exception);
    error->GetSourcePosition(&context, &line, &column);
    std::wstring where = context < files_.size() ? files_[context] : L"?";
    where += L"(" + std::to_wstring(line + 1) + L", " + std::to_wstring(column + 1) + L")";
    errors_.Report(where, TakeExceptionText(exception, E_FAIL));
    return S_OK;
}

STDMETHODIMP ScriptEngine::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = nullptr;
    return S_OK;
}
