// The events of a named item reaching script handlers: one sink, advised to the item's
// default source, calls for each event every script function bound to it, in the order
// they were bound, with the event's own arguments. A handler is bound by its name in an
// engine's globals and looked up when its event first comes, so that it may be defined
// by script text that has not run yet when the sink is connected.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "examples/common/dispatch_object.h"

// What a failed call into a script says: its exception's description, or the error code
// when it has none. The exception's texts are freed.
std::wstring TakeExceptionText(EXCEPINFO& exception, HRESULT failure);

class ScriptEventSink : public DispatchObject {
public:
    // Told of a handler that failed (its description), so that the host can report it.
    using FailureReport = std::function<void(const std::wstring& handler, const std::wstring& description)>;

    ScriptEventSink(const IID& eventsIid, FailureReport report)
        : DispatchObject(eventsIid), report_(std::move(report)) {}

    void Bind(DISPID event, IDispatch* globals, const std::wstring& name);
    // How many bound handlers are defined by now.
    size_t Defined();

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    ~ScriptEventSink() override;

    struct Handler {
        DISPID event;
        IDispatch* globals;
        std::wstring name;
        DISPID member;  // DISPID_UNKNOWN until the function exists
    };
    bool Resolve(Handler& handler);
    void Call(const Handler& handler, DISPPARAMS* params);

    std::vector<Handler> handlers_;
    FailureReport report_;
};
