// Delivering TunariMsgEvent (dispid 1) and TunariStatus (dispid 2) to a control's sinks.
#pragma once

struct EngineClient;

// Nothing is fired when control is null.
void FireMsgEvent(EngineClient* control, int code);
void FireStatus(EngineClient* control, int code, int value);
