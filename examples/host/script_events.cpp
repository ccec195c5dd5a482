/*
 * Carries events from a COM source to script functions found by name. Bind records which function
 * answers an event, Resolve looks up its member id when needed, and Invoke runs the matching
 * handlers in the order they were bound. A failing handler is passed to report_ with text from
 * TakeExceptionText, and the source still gets S_OK.
 */
#include "examples/host/script_events.h"

std::wstring TakeExceptionText(EXCEPINFO& exception, HRESULT failure) {
    // A source may postpone filling in the strings, so this must run before the description is
    // read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    std::wstring text = exception.bstrDescription ? exception.bstrDescription : L"";
    if (text.empty()) {
        wchar_t code[32];
        // With no description and scode 0, a failure of E_FAIL gives "error 0x80004005".
        swprintf(code, 32, L"error 0x%08lx", static_cast<unsigned long>(exception.scode ? exception.scode : failure));
        text = code;
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // Clearing the freed pointers makes a second call on the same structure harmless.
    exception = {};
    return text;
}

void ScriptEventSink::Bind(DISPID event, IDispatch* globals, const std::wstring& name) {
    globals->AddRef();
    // The id is left unknown because the function may be defined by script parsed later.
    handlers_.push_back({event, globals, name, DISPID_UNKNOWN});
}

ScriptEventSink::~ScriptEventSink() {
    for (Handler& handler : handlers_) handler.globals->Release();
}

bool ScriptEventSink::Resolve(Handler& handler) {
    if (handler.member != DISPID_UNKNOWN) return true;
    LPOLESTR names[] = {const_cast<LPOLESTR>(handler.name.c_str())};
    DISPID member = DISPID_UNKNOWN;
    // Only success is remembered, so a missing function is looked up again at the next event.
    if (FAILED(handler.globals->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member))) return false;
    handler.member = member;
    return true;
}

size_t ScriptEventSink::Defined() {
    size_t defined = 0;
    for (Handler& handler : handlers_)
        if (Resolve(handler)) ++defined;
    return defined;
}

void ScriptEventSink::Call(const Handler& handler, DISPPARAMS* params) {
    VARIANT answer;
    VariantInit(&answer);
    EXCEPINFO exception = {};
    HRESULT hr = handler.globals->Invoke(handler.member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params,
                                         &answer, &exception, nullptr);
    if (FAILED(hr)) report_(handler.name, TakeExceptionText(exception, hr));
    VariantClear(&answer);
}

STDMETHODIMP ScriptEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    AddRef();  // a handler may end the run, which disconnects this sink
    // Indexes, not iterators: a handler runs script that may fire a nested event.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].event != id || !Resolve(handlers_[i])) continue;
        // A copy, because script run by the call could grow handlers_ and move its elements.
        Handler handler = handlers_[i];
        Call(handler, params ? params : &none);
    }
    Release();
    return S_OK;
}
