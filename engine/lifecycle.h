// The engine's lifecycle, its hidden window, the end-of-track procedure and the timer.
#pragma once

#include <windows.h>

struct EngineClient;

HRESULT Initialize(EngineClient* control);
HRESULT Deinitialize(EngineClient* control);
LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void HandleEndOfTrack();
void StartEngineTimer();
void EndEngineTimer();
// Called when the control module is being unloaded: nothing may be left pointing at its code.
void ShutdownEngineForUnload();
