/*
 * Keeps the lock count, and a flag through which the engine adds at most one to it.
 */
#include "control/module_lock.h"

namespace {

LONG moduleLocks = 0;
LONG engineHoldsLock = 0;

} // namespace

void LockModule() { InterlockedIncrement(&moduleLocks); }

void UnlockModule() { InterlockedDecrement(&moduleLocks); }

// Exchanging 0 for 0 changes nothing; it just reads the count interlocked.
LONG ModuleLockCount() { return InterlockedCompareExchange(&moduleLocks, 0, 0); }

void HoldModuleForEngine() {
    if (InterlockedExchange(&engineHoldsLock, 1) == 0) LockModule();
}

void ReleaseModuleForEngine() {
    if (InterlockedExchange(&engineHoldsLock, 0) == 1) UnlockModule();
}
