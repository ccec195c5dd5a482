// The two routes by which any part of the engine, or a decoder's thread, hands a notice to
// the hidden window. Both send, so on the control's thread the event fires inside the call,
// and another thread waits until it has been delivered. Without a window they are dropped.
#pragma once

#include "core/codes.h"

void PostEngineEvent(int code);
int RelayStatus(int code, int value);
