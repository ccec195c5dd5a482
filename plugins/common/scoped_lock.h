// A critical section held for one scope.
#pragma once

#include <windows.h>

namespace tunari_plugin {

class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION &section) : section_(section) { EnterCriticalSection(&section_); }
    ~ScopedLock() { LeaveCriticalSection(&section_); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    CRITICAL_SECTION &section_;
};

} // namespace tunari_plugin
