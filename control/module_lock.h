// The server's module lock count: live controls and enumerators plus outstanding server
// locks. DllCanUnloadNow answers S_OK only when it is zero. Changed only interlocked.
#pragma once

#include <windows.h>

void LockModule();
void UnlockModule();
LONG ModuleLockCount();

// While the engine is initialised its hidden window and timer point into this module, so
// the module holds one lock from Initialize to Deinitialize (taken once, however often
// Initialize is called).
void HoldModuleForEngine();
void ReleaseModuleForEngine();
