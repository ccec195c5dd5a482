// Shared by the audio benchmarks: an output module of the benchmark program that takes audio
// at real-time rate into nowhere (a buffer drained by the wall clock), and CPU time readings.
#pragma once

#include "sdk/tunari_module.h"

#include <windows.h>

namespace bench_audio {

// At 44100 Hz, 16-bit stereo, this is 88200 bytes.
const int kBufferMs = 500;

struct RealTimeDevice {
    LARGE_INTEGER frequency = {}, start = {};
    LARGE_INTEGER firstWrite = {}; // when audio first arrived, 0 before
    long long written = 0;
    int bytesPerSecond = 0, frameBytes = 0;
    DWORD writerThread = 0;
};
inline RealTimeDevice gDevice;

// Bytes the clock has played: elapsed time times the byte rate, cut to whole frames and never more
// than was written. After 0.25 s at 176400 bytes per second that is 44100, or 40000 if only 40000
// came in. Open() must have run, or the divisors are zero.
inline long long HeardBytes()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    long long heard = (now.QuadPart - gDevice.start.QuadPart) * gDevice.bytesPerSecond / gDevice.frequency.QuadPart;
    heard -= heard % gDevice.frameBytes;
    return heard < gDevice.written ? heard : gDevice.written;
}

// Starts from a fresh state, so no counts or thread id survive from the last track.
inline int TUNARI_CALL Open(int rate, int channels, int bits, int, int)
{
    gDevice = RealTimeDevice();
    gDevice.frameBytes = channels * bits / 8;
    gDevice.bytesPerSecond = rate * gDevice.frameBytes;
    QueryPerformanceFrequency(&gDevice.frequency);
    QueryPerformanceCounter(&gDevice.start);
    return kBufferMs;
}
inline void TUNARI_CALL Close() {}
// Buffer size less what is written but unheard: 88200 - (100000 - 44100) = 32300 bytes.
inline int TUNARI_CALL CanWrite()
{
    long long room = static_cast<long long>(gDevice.bytesPerSecond) * kBufferMs / 1000 - (gDevice.written - HeardBytes());
    room = room > 0 ? room - room % gDevice.frameBytes : 0;
    return static_cast<int>(room);
}
// Takes all of the bytes or, with a result of 1, none of them.
inline int TUNARI_CALL Write(const char *, int bytes)
{
    if (bytes > CanWrite())
        return 1;
    // Lets the benchmark open the thread that writes and read its CPU time.
    gDevice.writerThread = GetCurrentThreadId();
    if (gDevice.written == 0 && bytes > 0) {
        QueryPerformanceCounter(&gDevice.firstWrite);
        // The device starts playing with its first audio.
        gDevice.start = gDevice.firstWrite;
    }
    gDevice.written += bytes;
    return 0;
}
inline int TUNARI_CALL IsPlaying() { return HeardBytes() < gDevice.written ? 1 : 0; }
inline int TUNARI_CALL Pause(int) { return 0; }
inline void TUNARI_CALL SetVolume(int) {}
inline void TUNARI_CALL SetPan(int) {}
inline void TUNARI_CALL Flush(int) {}
inline int TUNARI_CALL OutputTime() { return static_cast<int>(HeardBytes() * 1000 / gDevice.bytesPerSecond); }
inline int TUNARI_CALL WrittenTime() { return static_cast<int>(gDevice.written * 1000 / gDevice.bytesPerSecond); }

// Filled by position, so the entries must keep the order of the struct's members.
inline TunariOutModule gOutput = {TUNARI_OUT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, Open, Close, Write, CanWrite, IsPlaying, Pause, SetVolume, SetPan, Flush,
                                  OutputTime, WrittenTime};

// FILETIME counts units of 100 ns, 10 million to the second.
inline double Seconds(const FILETIME &time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart / 1e7;
}

// Kernel and user time together, or -1 if the handle cannot be queried.
inline double ThreadCpuSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(thread, &created, &exited, &kernel, &user) ? Seconds(kernel) + Seconds(user) : -1;
}

// Covers all threads since the process began, so callers subtract two readings.
inline double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

} // namespace bench_audio
