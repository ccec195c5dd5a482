// The control's own window (when not windowless) and its message table: the control base's
// handlers (painting, focus, mouse activation), then reflected notifications answered by
// the default procedure for the original message.
#pragma once

#include "control/control_state.h"

// activateOnClick runs when the window is clicked (WM_MOUSEACTIVATE): the UI activation.
HWND CreateControlWindow(ControlState& state, HWND parent, const RECT& position,
                         HRESULT (*activateOnClick)(ControlState& state));
void DestroyControlWindow(ControlState& state);
// Called when the module unloads, so no class points at code that is gone.
void UnregisterControlWindowClass();
