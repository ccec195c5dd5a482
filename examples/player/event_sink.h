// The player's side of _ITunariXEvents: a sink that records the events as they arrive.
#pragma once

#include <deque>

#include "examples/common/dispatch_object.h"

struct PlayerEvent {
    bool isStatus;  // TunariStatus(code, value) rather than TunariMsgEvent(code)
    long code;
    long value;
};

class EventSink : public DispatchObject {
public:
    explicit EventSink(const IID& eventsIid) : DispatchObject(eventsIid) {}

    // Events received and not yet taken, oldest first.
    bool Take(PlayerEvent& event);

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    std::deque<PlayerEvent> events_;
};
