// What the engine needs of a control object, and nothing more: the sink list of its event
// connection point, and its own Play and ClearPlaylist called through its scripting
// interface. The COM control implements this; tests implement it with a small control.
#pragma once

#include <oaidl.h>

struct EngineClient {
    // Number of slots in the event connection point's sink list.
    virtual int EventSinkSlotCount() = 0;
    // The sink in a slot, borrowed (not AddRef'd), or null for an empty slot.
    virtual IDispatch* EventSinkAt(int slot) = 0;
    virtual void PlayThroughInterface() = 0;
    virtual void ClearPlaylistThroughInterface() = 0;

protected:
    ~EngineClient() = default;
};

// A control that is going away calls this, so the engine never fires into it afterwards.
void EngineForgetClient(EngineClient* client);
