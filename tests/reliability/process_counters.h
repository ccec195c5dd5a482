// The process's own counters before and after a long run: open handles and memory, with
// the growth printed and bounded. The bounds are generous: they catch a leak per cycle, not
// the platform's own caches settling.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include <gtest/gtest.h>

// Wine answers GetProcessHandleCount with 0 and PrivateUsage with 0; there the handles are
// counted by asking for each handle value of this process, and the private bytes are the
// committed private pages of the address space. Not through the system's handle list
// (SystemHandleInformation): wine 8's server crashes walking it when a process starts during
// the query, and with it goes every program of the prefix's session.
struct ProcessCounters {
    long long handles;
    long long privateBytes;
    long long workingSet;

    static ProcessCounters Now() {
        PROCESS_MEMORY_COUNTERS_EX memory = {};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
        return {HandleCount(), memory.PrivateUsage ? static_cast<long long>(memory.PrivateUsage) : CommittedPrivate(),
                static_cast<long long>(memory.WorkingSetSize)};
    }

private:
    static long long HandleCount() {
        DWORD count = 0;
        if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
        // Handle values are multiples of 4 and a new handle takes the lowest free one, so the
        // table has ended once a long run of values is free.
        constexpr int kFreeRunAfterTheLastHandle = 4096;
        long long own = 0;
        DWORD flags = 0;
        for (ULONG_PTR value = 4, freeRun = 0; freeRun < kFreeRunAfterTheLastHandle; value += 4) {
            if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
                ++own;
                freeRun = 0;
            } else {
                ++freeRun;
            }
        }
        return own;
    }

    static long long CommittedPrivate() {
        long long total = 0;
        MEMORY_BASIC_INFORMATION region;
        for (char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;
             address = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
            if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
            if (static_cast<char*>(region.BaseAddress) + region.RegionSize < address) break;
        }
        return total;
    }
};

constexpr long long kHandleGrowthBound = 50;
constexpr long long kMemoryGrowthBound = 8ll << 20;

inline void ReportGrowth(const char* run, const ProcessCounters& before, const ProcessCounters& after) {
    std::printf("[growth] %s: handles %lld -> %lld (%+lld), private bytes %lld -> %lld (%+lld KiB), "
                "working set %+lld KiB\n",
                run, before.handles, after.handles, after.handles - before.handles, before.privateBytes,
                after.privateBytes, (after.privateBytes - before.privateBytes) / 1024,
                (after.workingSet - before.workingSet) / 1024);
    std::fflush(stdout);
}

inline void ExpectBoundedGrowth(const ProcessCounters& before, const ProcessCounters& after) {
    EXPECT_GT(after.handles, 0) << "the handle count is not available";
    EXPECT_LE(after.handles - before.handles, kHandleGrowthBound);
    EXPECT_LE(after.privateBytes - before.privateBytes, kMemoryGrowthBound);
}
