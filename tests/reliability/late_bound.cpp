/*
 * Makes late-bound IDispatch calls and tallies the events that come back. Call, Get and Put differ
 * only in the flags and arguments they give Invoke, which looks the member up anew each time, lays
 * the arguments out in reverse and returns a CallResult that owns the result and out VARIANTs.
 * Events take the other direction: the EventLog constructor installs a callback that updates the
 * counters and then runs the test's handler, while DispatchQueued empties the thread's message
 * queue.
 */
#include "tests/reliability/late_bound.h"

#include <stdexcept>


CallResult::~CallResult() {
    VariantClear(&value);
    for (VARIANT& out : outs) VariantClear(&out);
}

CallResult::CallResult(CallResult&& other) noexcept :
    invoke(other.invoke), raised(other.raised), value(other.value), outs(std::move(other.outs)) {
    // The member copy above is shallow, so both objects now refer to the same string or interface;
    // emptying the source keeps two destructors from releasing it twice.
    VariantInit(&other.value);
    other.outs.clear();
}

std::wstring CallResult::OutText(size_t i) const {
    if (i >= outs.size() || V_VT(&outs[i]) != VT_BSTR || !V_BSTR(&outs[i])) return L"";
    // The length comes from the BSTR itself, so embedded null characters survive.
    return std::wstring(V_BSTR(&outs[i]), SysStringLen(V_BSTR(&outs[i])));
}

// Converts a copy, leaving the stored result untouched. An empty result converts to 0, so -99999
// means that the conversion failed, not that nothing was returned.
LONG CallResult::Number() const {
    VARIANT copy;
    VariantInit(&copy);
    LONG number = -99999;
    if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&value), 0, VT_I4))) number = V_I4(&copy);
    VariantClear(&copy);
    return number;
}

DISPID LateBound::IdOf(const wchar_t* member) const {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) {
        throw std::runtime_error("no such member");
    }
    return id;
}

CallResult LateBound::Invoke(const wchar_t* member, WORD flags, const std::vector<Arg>& args, bool put) const {
    CallResult result;
    // Sized once, before any address is taken: out arguments point into this vector, and a later
    // resize would leave them dangling. Arguments of other kinds keep an empty entry, so
    // OutText(i) uses the argument's own index.
    result.outs.resize(args.size());
    for (VARIANT& out : result.outs) VariantInit(&out);
    // Dispatch arguments lie last first.
    std::vector<VARIANT> passed(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const Arg& arg = args[i];
        // With three arguments, args[0] goes to passed[2] and args[2] to passed[0].
        VARIANT& slot = passed[args.size() - 1 - i];
        VariantInit(&slot);
        switch (arg.kind) {
        case Arg::kText:
            V_VT(&slot) = VT_BSTR;
            V_BSTR(&slot) = SysAllocStringLen(arg.text.data(), static_cast<UINT>(arg.text.size()));
            break;
        case Arg::kNullText:
            V_VT(&slot) = VT_BSTR;
            // A null BSTR, distinct from the allocated zero-length one that Arg::Text(L"")
            // produces.
            V_BSTR(&slot) = nullptr;
            break;
        case Arg::kNumber:
            V_VT(&slot) = VT_I4;
            V_I4(&slot) = arg.number;
            break;
        case Arg::kOut:
            V_VT(&slot) = VT_BYREF | VT_VARIANT;
            V_VARIANTREF(&slot) = &result.outs[i];
            break;
        }
    }
    // A property put must name its value argument with this DISPID; other calls pass no named
    // arguments.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {passed.data(), put ? &putId : nullptr, static_cast<UINT>(passed.size()), put ? 1u : 0u};
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    result.invoke = dispatch_->Invoke(IdOf(member), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      put ? nullptr : &result.value, &exception, &argumentError);
    // In every other case raised stays S_OK, so a caller must check invoke as well to know that
    // the call succeeded.
    if (result.invoke == DISP_E_EXCEPTION) result.raised = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (VARIANT& slot : passed) {
        // Only the strings were allocated for this array; by-reference slots point at outs, which
        // the result still owns.
        if (V_VT(&slot) == VT_BSTR) VariantClear(&slot);
    }
    return result;
}

CallResult LateBound::Call(const wchar_t* member, const std::vector<Arg>& args) const {
    return Invoke(member, DISPATCH_METHOD, args, false);
}

CallResult LateBound::Get(const wchar_t* property) const {
    // Both flags are set because a script host cannot tell reading a property from calling a
    // method without arguments.
    return Invoke(property, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, false);
}

CallResult LateBound::Put(const wchar_t* property, LONG value) const {
    return Invoke(property, DISPATCH_PROPERTYPUT, {Arg::Number(value)}, true);
}

EventLog::EventLog() {
    KeepEvents(false); // the log keeps its codes only while keepCodes is on
    onEvent = [this](const testing_support::HeardEvent& event) {
        ++events;
        offThread = OffThread();
        const LONG code = event.arguments.empty() ? 0 : event.arguments[0];
        const LONG value = event.id == 2 && event.arguments.size() == 2 ? event.arguments[1] : 0;
        if (event.id == 1) {
            ++msgEvents;
            if (keepCodes) msgCodes.push_back(code);
        }
        if (event.id == 2) ++statusEvents;
        // Runs last, so a handler that reads the counters finds the current event already
        // included.
        if (handler) handler(event.id, code, value);
    };
}

void DispatchQueued() {
    MSG message;
    // Messages posted while others are being dispatched are taken too, so the loop ends only once
    // the queue is empty.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
