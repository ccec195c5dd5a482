// A critical section for process-wide items that any thread may reach first. Declare it as
// a function-local static: its construction is then thread-safe, whichever thread comes first.
#pragma once

#include <windows.h>

class ProcessLock {
public:
    ProcessLock() { InitializeCriticalSection(&section_); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    class Held {
    public:
        explicit Held(ProcessLock& lock) : lock_(lock) { EnterCriticalSection(&lock_.section_); }
        ~Held() { LeaveCriticalSection(&lock_.section_); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        ProcessLock& lock_;
    };

private:
    CRITICAL_SECTION section_;
};
