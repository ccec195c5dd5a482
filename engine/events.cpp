#include "engine/events.h"

#include "core/engine_state.h"
#include "engine/engine_client.h"

namespace {

constexpr DISPID kMsgEventDispid = 1;
constexpr DISPID kStatusDispid = 2;
constexpr LCID kUserDefaultLocale = 1024;

// Every firing in progress on this thread, innermost first. A sink's handler may run
// further engine calls, and may even destroy the control being fired on; a control that
// goes away marks its firings ended, so no slot of it is read afterwards.
struct Firing {
    EngineClient* control;
    bool controlGone;
    Firing* outer;
};
Firing* innermostFiring = nullptr;

struct FiringScope {
    Firing firing;
    explicit FiringScope(EngineClient* control) : firing{control, false, innermostFiring} {
        innermostFiring = &firing;
    }
    ~FiringScope() { innermostFiring = firing.outer; }
};

// Sinks seldom return anything: an empty result needs no call into the platform.
void ClearResult(VARIANT& result) {
    if (V_VT(&result) != VT_EMPTY) VariantClear(&result);
}

// args holds the dispatch parameters last argument first.
void FireToSinks(EngineClient* control, DISPID dispid, VARIANT* args, UINT argCount) {
    if (!control) return;
    FiringScope scope(control);
    DISPPARAMS params = {args, nullptr, argCount, 0};
    VARIANT result;
    V_VT(&result) = VT_EMPTY;
    const int slots = control->EventSinkSlotCount();
    for (int slot = 0; slot < slots && !scope.firing.controlGone; ++slot) {
        IDispatch* sink = control->EventSinkAt(slot);
        if (!sink) continue;
        sink->AddRef();
        ClearResult(result);
        sink->Invoke(dispid, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        sink->Release();
    }
    ClearResult(result);
}

VARIANT IntArgument(int value) {
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = value;
    return argument;
}

} // namespace

void FireMsgEvent(EngineClient* control, int code) {
    VARIANT args[1] = {IntArgument(code)};
    FireToSinks(control, kMsgEventDispid, args, 1);
}

void FireStatus(EngineClient* control, int code, int value) {
    VARIANT args[2] = {IntArgument(value), IntArgument(code)};
    FireToSinks(control, kStatusDispid, args, 2);
}

void EngineForgetClient(EngineClient* client) {
    if (!client) return;
    if (gEngine.eventSource == client) gEngine.eventSource = nullptr;
    for (Firing* firing = innermostFiring; firing; firing = firing->outer) {
        if (firing->control == client) firing->controlGone = true;
    }
}
