/*
 * Blocks until a handle is signalled, delivering the calling thread's messages between waits.
 */
#include "plugins/common/message_wait.h"

namespace tunari_plugin {

void WaitDelivering(HANDLE handle, Delivering delivering)
{
    bool dispatchAll = delivering == Delivering::AllMessages;
    DWORD wake = dispatchAll ? QS_ALLINPUT : QS_SENDMESSAGE;
    // Any other result ends the loop, so a failed wait returns just as a signalled handle does.
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, wake) == WAIT_OBJECT_0 + 1) {
        MSG message;
        if (!dispatchAll) {
            // The peek itself runs pending sent messages; posted ones stay queued.
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                // Otherwise the reposted WM_QUIT would be fetched and posted again endlessly.
                dispatchAll = false;
                wake = QS_SENDMESSAGE;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

} // namespace tunari_plugin
