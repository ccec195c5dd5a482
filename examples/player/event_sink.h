// The player's side of _ITunariXEvents: a sink that records the events as they arrive.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "examples/common/dispatch_object.h"

struct PlayerEvent {
    bool isStatus;  // TunariStatus(code, value) rather than TunariMsgEvent(code)
    long code;
    long value;
    std::string entry;  // for the start reports: the current entry when the event fired
};

class EventSink : public DispatchObject {
public:
    // current: the name of the current entry, asked while a start report is being fired,
    // before the engine moves on. arrived: called with each event as it is fired, inside the
    // call that caused it (for example while Play still waits for a stream to connect).
    EventSink(const IID& eventsIid, std::function<std::string()> current,
              std::function<void(const PlayerEvent&)> arrived)
        : DispatchObject(eventsIid), current_(std::move(current)), arrived_(std::move(arrived)) {}

    // Events received and not yet taken, oldest first.
    bool Take(PlayerEvent& event);

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    void Record(PlayerEvent event);

    std::function<std::string()> current_;
    std::function<void(const PlayerEvent&)> arrived_;
    std::deque<PlayerEvent> events_;
};
