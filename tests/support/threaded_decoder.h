// The engine tests' decoder module IN_ENGTEST.DLL: it claims names ending in ".etd" and plays
// them on a thread of its own, the way a real decoder does. What a track does is written in
// the track file itself, one "key=value" per line:
//   result=N        what play() returns (default 0)
//   endms=N         the thread posts the track end (1026) N ms after the start; without this
//                   line the track never ends on its own
//   title=T         the title fileInfo() reports (also, while playing, for the null name)
//   lengthms=N      the length fileInfo() reports
//   stream=B,S,C    the thread calls the stream-information callback with (B, S, C, 0)
//   launch=A        the thread calls the launch-address callback with A
//   status=C,V      the thread calls the status callback (several lines: in order)
//   header=R|title|artist|album|comment|year|genre|bitrate|srate|stereo|vbr
//                   what the header-information function answers (R is its result)
// The thread makes its callbacks in the order stream, launch, status, then waits for endms.
#pragma once

#include <windows.h>

constexpr int kTestDecoderLogSize = 64;

struct TestDecoderState {
    // Counted by the module.
    volatile LONG initialiseCalls;
    volatile LONG shutDownCalls;
    volatile LONG playCalls;
    volatile LONG stopCalls;
    volatile LONG pauseCalls;
    volatile LONG resumeCalls;
    volatile LONG statusCallsReturned; // status callbacks that came back to the thread
    char played[kTestDecoderLogSize][MAX_PATH]; // names given to play(), the first 64
    int lastVolume;
    int lastBalance;
    int lastSeekMs;
    LONGLONG stopTicks; // performance-counter ticks spent in stop(), for the benchmark
    // Set by the test.
    int trackLengthMs;
    int outputTimeMs;
    // Called on entry to play() and just before the thread posts the track end.
    void (*onPlay)(const char* name);
    void (*onTrackEndPosting)();
};

extern "C" typedef TestDecoderState* (*TestDecoderStateFn)();
constexpr char kTestDecoderStateExport[] = "engineTestDecoderState";
constexpr char kTestDecoderFile[] = "IN_ENGTEST.DLL";
