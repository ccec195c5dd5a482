#include "engine/events.h"

#include "core/engine_state.h"
#include "engine/engine_client.h"

namespace {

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

// The slot count is taken once; each slot is read when its turn comes. Inline, so that a
// firing costs no call beyond those of the control and the sink.
inline void FireToSinks(EngineClient* control, const EngineEvent& event) {
    if (!control) return;
    FiringScope scope(control);
    const int slots = control->EventSinkSlotCount();
    for (int slot = 0; slot < slots && !scope.firing.controlGone; ++slot) control->CallEventSink(slot, event);
}

} // namespace

void FireMsgEvent(EngineClient* control, int code) { FireToSinks(control, {false, code, 0}); }

void FireStatus(EngineClient* control, int code, int value) { FireToSinks(control, {true, code, value}); }

void EngineForgetClient(EngineClient* client) {
    if (!client) return;
    if (gEngine.eventSource == client) gEngine.eventSource = nullptr;
    for (Firing* firing = innermostFiring; firing; firing = firing->outer) {
        if (firing->control == client) firing->controlGone = true;
    }
}
