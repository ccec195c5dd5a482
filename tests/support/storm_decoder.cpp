// IN_STORM.DLL (see storm_decoder.h): a decoder thread that floods the host callbacks, or
// one that posts its track end after it was stopped.
#include "tests/support/storm_decoder.h"

#include <cstring>

#include "sdk/tunari_module.h"

namespace {

StormDecoderState state;
TunariInModule record;
// Both handles are set by Play and cleared by JoinThread, so a null thread means there is nothing
// to join.
HANDLE thread = nullptr;
HANDLE stopRequested = nullptr;
// Bounds every wait of the module, so that a deadlock shows as a count, not a hang.
constexpr DWORD kJoinLimitMs = 20000;

// With addresses A and B and callsPerPlay 4, calls 0 and 2 launch A and B, while calls 1 and 3
// report status values 1 and 3. Without addresses, all the calls are status calls.
DWORD WINAPI StormThread(void*) {
    int slots = 0;
    while (slots < kStormAddressSlots && state.addresses[slots]) ++slots;
    for (int call = 0; call < state.callsPerPlay; ++call) {
        // A zero timeout only polls, so a stop request takes effect between two callbacks, not
        // inside one.
        if (WaitForSingleObject(stopRequested, 0) == WAIT_OBJECT_0) break;
        if (call % 2 == 0 && slots > 0) {
            record.launchUrl(state.addresses[(call / 2) % slots]);
            // Counted after the callback returns, so a call that is still blocked in the host does
            // not show.
            InterlockedIncrement(&state.launchCalls);
        } else {
            record.status(kStormStatusCode, call);
            InterlockedIncrement(&state.statusCalls);
        }
    }
    return 0;
}

DWORD WINAPI LateThread(void*) {
    // If no stop arrives within the limit, the thread ends without posting anything.
    if (WaitForSingleObject(stopRequested, kJoinLimitMs) != WAIT_OBJECT_0) return 0;
    Sleep(static_cast<DWORD>(state.lateMs));
    if (PostMessageA(record.window, TUNARI_WM_TRACK_ENDED, 0, 0)) InterlockedIncrement(&state.latePosts);
    return 0;
}

// The storm thread may be inside the status callback, waiting for the host's thread, which
// is this one: deliver sent messages while waiting.
void JoinThread() {
    if (!thread) return;
    SetEvent(stopRequested);
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps round to zero.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kJoinLimitMs) {
            InterlockedIncrement(&state.joinTimeouts);
            TerminateThread(thread, 1);
            break;
        }
        DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, kJoinLimitMs - elapsed, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) break;
        MSG message;
        // Peeking delivers the pending sent messages, while PM_NOREMOVE leaves posted ones in the
        // queue for the host's own loop.
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    CloseHandle(stopRequested);
    // Cleared so that a second join, such as shutDown() after stop(), returns at once.
    thread = nullptr;
    stopRequested = nullptr;
}

void TUNARI_CALL Initialise() {}
// Joins here because the host may unload the DLL next, and a running thread would lose its code.
void TUNARI_CALL ShutDown() { JoinThread(); }

void TUNARI_CALL FileInfo(const char*, char* title, int* lengthMs) {
    std::strcpy(title, "storm");
    if (lengthMs) *lengthMs = 1000;
}

int TUNARI_CALL Claims(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    // ".storm" has 6 characters, so "a.STORM" with length 7 is compared from offset 1 and claimed.
    return length >= 6 && _stricmp(name + length - 6, ".storm") == 0;
}

int TUNARI_CALL Play(const char*) {
    InterlockedIncrement(&state.playCalls);
    // An earlier thread must end first, since both would share the one stop event and thread
    // handle.
    JoinThread();
    // Manual reset keeps the event set once signalled, so the thread sees the request whenever it
    // next looks.
    stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread = CreateThread(nullptr, 0, state.lateMs > 0 ? LateThread : StormThread, nullptr, 0, nullptr);
    return 0;
}

void TUNARI_CALL Stop() {
    InterlockedIncrement(&state.stopCalls);
    if (state.lateMs > 0) {
        // In late mode the join is left to shutDown() or the next play().
        if (stopRequested) SetEvent(stopRequested); // the thread lives on past stop()
    } else {
        JoinThread();
    }
}

void TUNARI_CALL Nothing() {}
int TUNARI_CALL Zero() { return 0; }
int TUNARI_CALL OneSecond() { return 1000; }
void TUNARI_CALL IgnoreInt(int) {}

// A pattern and its description, each ended by NUL, then an empty text that ends the list.
const char kExtensions[] = "storm\0Storm tracks\0\0";

} // namespace

extern "C" __declspec(dllexport) StormDecoderState* stormDecoderState() { return &state; }

// window, launchUrl and status are not set here. The threads use them, so the host must fill them
// in before play().
extern "C" __declspec(dllexport) TunariInModule* tunariGetInModule2() {
    record.version = TUNARI_IN_VERSION_EXTENDED;
    record.extensions = kExtensions;
    record.flags = 0;
    record.initialise = Initialise;
    record.shutDown = ShutDown;
    record.fileInfo = FileInfo;
    record.claims = Claims;
    record.play = Play;
    record.pause = Nothing;
    record.resume = Nothing;
    record.stop = Stop;
    record.trackLength = OneSecond;
    record.outputTime = Zero;
    record.seek = IgnoreInt;
    record.setVolume = IgnoreInt;
    record.setBalance = IgnoreInt;
    record.headerInfo = nullptr;
    return &record;
}
