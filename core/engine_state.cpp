#include "core/engine_state.h"

#include "core/text.h"

EngineState gEngine;
HostSettings gSettings;
HINSTANCE gModuleInstance = nullptr;

namespace {

char launchUrl[kLaunchUrlSize];

// A function-local static is constructed on first use in a thread-safe way, so the lock
// is ready whichever thread calls first.
CRITICAL_SECTION& LaunchUrlLock() {
    static struct Lock {
        CRITICAL_SECTION section;
        Lock() { InitializeCriticalSection(&section); }
    } lock;
    return lock.section;
}

} // namespace

void StoreLaunchUrl(const char* address) {
    EnterCriticalSection(&LaunchUrlLock());
    CopyText(launchUrl, sizeof launchUrl, address);
    LeaveCriticalSection(&LaunchUrlLock());
}

void CopyLaunchUrl(char* buffer, int size) {
    EnterCriticalSection(&LaunchUrlLock());
    CopyText(buffer, size, launchUrl);
    LeaveCriticalSection(&LaunchUrlLock());
}
