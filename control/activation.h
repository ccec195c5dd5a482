// In-place and UI activation against the container's in-place site, windowless when the
// site allows it, otherwise in a child window of the control's own.
#pragma once

#include "control/control_state.h"

HRESULT InPlaceActivate(ControlState& state, LONG verb);
HRESULT InPlaceDeactivate(ControlState& state);
HRESULT UIDeactivate(ControlState& state);
void MoveControl(ControlState& state, const RECT& position);
// Tells the view sink, when there is one, that the picture changed.
void SendViewChange(ControlState& state);
