/*
 * Wraps event and status codes into messages for the hidden window.
 */
#include "core/notices.h"

#include "core/codes.h"
#include "core/engine_state.h"

void PostEngineEvent(int code) {
    if (gEngine.messageWindow) SendMessageA(gEngine.messageWindow, kMsgEngineEvent, code, 0);
}

// A result of 0 can also be the window's own answer.
int RelayStatus(int code, int value) {
    if (!gEngine.messageWindow) return 0;
    return static_cast<int>(SendMessageA(gEngine.messageWindow, kMsgStatus, code, value));
}
