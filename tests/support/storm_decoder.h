// IN_STORM.DLL: a decoder module for the reliability tests, built from the module contract
// alone. It claims names ending in ".storm"; play() starts a thread that, until stop() or
// until callsPerPlay calls are made, alternates the launch-address callback (cycling through
// the addresses the test sets) and the status callback (code stormStatusCode, value the
// running call number). In late mode the thread instead waits for stop(), which does not
// join it, and posts the track end (1026) lateMs after it; shutDown() joins the thread.
#pragma once

#include <windows.h>

constexpr int kStormStatusCode = 7777;
constexpr int kStormAddressSlots = 8;

struct StormDecoderState {
    // Set by the test before play().
    int callsPerPlay;                       // storm mode: launch and status calls per play
    const char* addresses[kStormAddressSlots]; // cycled through; null ends the list
    int lateMs;                             // late mode when above 0
    // Counted by the module.
    volatile LONG playCalls;
    volatile LONG stopCalls;
    volatile LONG launchCalls;
    volatile LONG statusCalls;           // status callbacks that came back
    volatile LONG latePosts;             // track ends posted after stop()
    volatile LONG joinTimeouts;          // stop() gave up waiting for its thread
};

extern "C" typedef StormDecoderState* (*StormDecoderStateFn)();
constexpr char kStormDecoderStateExport[] = "stormDecoderState";
constexpr char kStormDecoderFile[] = "IN_STORM.DLL";
