// Waiting on a handle from a thread that owns windows, so that what other threads send to
// it (a host callback that sends to the host's window and waits for us) is still delivered.
#pragma once

#include <windows.h>

namespace tunari_plugin {

enum class Delivering { SentMessages, AllMessages };

// Waits for handle while delivering this thread's messages: sent ones only, or all of
// them (dispatched; a WM_QUIT is posted again and ends the dispatching).
void WaitDelivering(HANDLE handle, Delivering delivering);

} // namespace tunari_plugin
