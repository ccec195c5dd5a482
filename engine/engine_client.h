// What the engine needs of a control object, and nothing more: the sink list of its event
// connection point, and its own Play and ClearPlaylist called through its scripting
// interface. The COM control implements this; tests implement it with a small control.
#pragma once

// One event as the engine fires it: TunariMsgEvent(code), or TunariStatus(code, value).
struct EngineEvent {
    bool status;
    int code;
    int value;
};

struct EngineClient {
    // Number of slots in the event connection point's sink list.
    virtual int EventSinkSlotCount() = 0;
    // Calls the sink connected in a slot with the event (automation::CallEventSink); an
    // empty slot is skipped.
    virtual void CallEventSink(int slot, const EngineEvent& event) = 0;
    virtual void PlayThroughInterface() = 0;
    virtual void ClearPlaylistThroughInterface() = 0;

protected:
    ~EngineClient() = default;
};

// A control that is going away calls this, so the engine never fires into it afterwards.
void EngineForgetClient(EngineClient* client);
