#include "plugins/common/output_record.h"

#include "plugins/common/entry_guard.h"
#include "plugins/common/scoped_lock.h"
#include "plugins/common/wave_format.h"

#include <string.h>

namespace tunari_plugin {
namespace {

const int kDefaultBufferMs = 500;
const int kMinBufferMs = 100;
const int kMaxBufferMs = 10000;
// How often a closed device that still plays its tail is looked at: it closes for real as
// soon as the tail has played (a device left open past that plays silence).
const DWORD kTailPollMs = 5;
// How much longer than the queued audio's length a tail may take to play.
const DWORD kTailSlackMs = 1000;

using Lock = ScopedLock;

struct RecordState {
    OutputDevice device = {};
    CRITICAL_SECTION lock;
    OutputLevels levels;
    bool open = false;       // open() succeeded and close() has not come yet
    bool deviceOpen = false; // the device itself: opened at the first call that needs it
    bool lingering = false;  // closed for the record, the device still playing its tail
    bool paused = false;
    WAVEFORMATEXTENSIBLE format = {};
    int bufferMs = 0;
    HWND window = nullptr;
    HANDLE timers = nullptr;     // the queue of the deferred closes
    HANDLE closeTimer = nullptr; // the latest of them
    ULONG_PTR closeTicket = 0;   // the deferred close that may still act
    DWORD tailStart = 0;         // when the record was closed with the tail playing
    DWORD tailLimitMs = 0;       // how long the tail may take at most
};

RecordState gState;
TunariOutModule gRecord = {};

// A deferred close still pending finds nothing to do; its timer is released once it ran.
void CancelDeferredClose()
{
    ++gState.closeTicket;
    if (gState.closeTimer)
        DeleteTimerQueueTimer(gState.timers, gState.closeTimer, nullptr);
    gState.closeTimer = nullptr;
}

void CloseDevice()
{
    if (gState.deviceOpen)
        gState.device.close();
    gState.open = gState.deviceOpen = gState.lingering = gState.paused = false;
    CancelDeferredClose();
}

// True when the record is open and its device is too, opening it now if need be; a
// device that cannot be opened after all leaves the record closed.
bool DeviceReady()
{
    if (!gState.open || gState.deviceOpen)
        return gState.open;
    if (!gState.device.open(gState.format, gState.bufferMs, gState.window)) {
        CloseDevice();
        return false;
    }
    gState.deviceOpen = true;
    gState.device.applyLevels(gState.levels);
    return true;
}

bool TailPlaying()
{
    return gState.device.isPlaying() && GetTickCount() - gState.tailStart < gState.tailLimitMs;
}

VOID CALLBACK CloseAfterTail(PVOID ticket, BOOLEAN)
{
    GuardedCall([=] {
        Lock held(gState.lock);
        if (gState.lingering && reinterpret_cast<ULONG_PTR>(ticket) == gState.closeTicket && !TailPlaying())
            CloseDevice();
    });
}

void WaitForTail()
{
    while (TailPlaying())
        Sleep(kTailPollMs);
}

bool SameStream(const WAVEFORMATEXTENSIBLE &format, int bufferMs)
{
    return bufferMs == gState.bufferMs && memcmp(&format, &gState.format, sizeof format) == 0;
}

void TUNARI_CALL Initialise() {}

void TUNARI_CALL ShutDown()
{
    GuardedCall([] {
        HANDLE timers;
        {
            Lock held(gState.lock);
            // The end of the last track is still being heard when a host unloads its
            // modules right after that track's end: it is let play out, as a reopen does.
            if (gState.lingering)
                WaitForTail();
            CloseDevice();
            timers = gState.timers;
            gState.timers = nullptr;
        }
        // Waits for a deferred close that is running: none may outlive the module's code.
        if (timers)
            DeleteTimerQueueEx(timers, INVALID_HANDLE_VALUE);
    });
}

// Below 0 on failure, which Open() answers by closing the device.
int OpenStream(int sampleRate, int channels, int bitsPerSample, int bufferMs)
{
    WAVEFORMATEXTENSIBLE format;
    if (!MakeDeviceFormat(sampleRate, channels, bitsPerSample, &format))
        return -1;
    if (bufferMs < 0)
        bufferMs = kDefaultBufferMs;
    bufferMs = bufferMs < kMinBufferMs ? kMinBufferMs : bufferMs > kMaxBufferMs ? kMaxBufferMs : bufferMs;
    if (gState.lingering && SameStream(format, bufferMs)) {
        CancelDeferredClose();
        gState.lingering = false;
        gState.device.continueStream();
    } else {
        if (gState.lingering)
            WaitForTail();
        CloseDevice();
        gState.format = format;
        gState.bufferMs = bufferMs;
        gState.window = gRecord.window;
        // A device that can say whether it takes the format is opened when first used:
        // an open() and close() with nothing played between (the host's probe) cost little.
        if (!gState.device.takes || !gState.device.takes(format)) {
            if (!gState.device.open(format, bufferMs, gState.window))
                return -1;
            gState.deviceOpen = true;
        }
    }
    gState.open = true;
    gState.paused = false;
    gState.levels = OutputLevels();
    if (gState.deviceOpen)
        gState.device.applyLevels(gState.levels);
    return bufferMs;
}

int TUNARI_CALL Open(int sampleRate, int channels, int bitsPerSample, int bufferMs, int)
{
    return GuardedCall(-1, [=] {
        Lock held(gState.lock);
        int result = OpenStream(sampleRate, channels, bitsPerSample, bufferMs);
        if (result < 0)
            CloseDevice();
        return result;
    });
}

// Leaves the tail playing unless paused; the device closes for real once it has played.
// Nothing queued, nothing to wait for: it closes at once.
void CloseStream()
{
    if (!gState.open)
        return;
    // Asking isPlaying also hands the device any part block still held back.
    if (gState.paused || !gState.deviceOpen || !gState.device.isPlaying()) {
        CloseDevice();
        return;
    }
    int queuedMs = gState.device.writtenTime() - gState.device.outputTime();
    gState.tailStart = GetTickCount();
    gState.tailLimitMs = static_cast<DWORD>(queuedMs > 0 ? queuedMs : 0) + kTailSlackMs;
    if (!gState.timers)
        gState.timers = CreateTimerQueue();
    CancelDeferredClose();
    if (!gState.timers ||
        !CreateTimerQueueTimer(&gState.closeTimer, gState.timers, CloseAfterTail,
                               reinterpret_cast<PVOID>(gState.closeTicket), kTailPollMs, kTailPollMs, 0)) {
        gState.closeTimer = nullptr;
        CloseDevice();
        return;
    }
    gState.open = false;
    gState.lingering = true;
}

void TUNARI_CALL Close()
{
    GuardedCall([] {
        Lock held(gState.lock);
        CloseStream();
    });
}

// Runs call on the open device under the lock; closed when the record or device is not open.
template <typename Result, typename Call>
Result OnDevice(Result closed, Call call)
{
    return GuardedCall(closed, [&] {
        Lock held(gState.lock);
        return DeviceReady() ? call() : closed;
    });
}

int TUNARI_CALL Write(const char *data, int bytes)
{
    return OnDevice(1, [=] { return gState.device.write(data, bytes); });
}

int TUNARI_CALL CanWrite() { return OnDevice(0, [] { return gState.device.canWrite(); }); }

int TUNARI_CALL IsPlaying() { return OnDevice(0, [] { return gState.device.isPlaying(); }); }

int TUNARI_CALL Pause(int paused)
{
    return GuardedCall(0, [=] {
        Lock held(gState.lock);
        int previous = gState.paused ? 1 : 0;
        if (DeviceReady()) {
            gState.device.pause(paused);
            gState.paused = paused != 0;
        }
        return previous;
    });
}

// The levels reach the device once it is open.
void SetLevels(void (OutputLevels::*set)(int), int value)
{
    GuardedCall([=] {
        Lock held(gState.lock);
        (gState.levels.*set)(value);
        if (gState.deviceOpen)
            gState.device.applyLevels(gState.levels);
    });
}

void TUNARI_CALL SetVolume(int volume) { SetLevels(&OutputLevels::SetVolume, volume); }

void TUNARI_CALL SetPan(int pan) { SetLevels(&OutputLevels::SetPan, pan); }

void TUNARI_CALL Flush(int ms)
{
    OnDevice(0, [=] {
        gState.device.flush(ms);
        return 0;
    });
}

int TUNARI_CALL OutputTime() { return OnDevice(0, [] { return gState.device.outputTime(); }); }

int TUNARI_CALL WrittenTime() { return OnDevice(0, [] { return gState.device.writtenTime(); }); }

TunariOutModule *Attach(const OutputDevice &device)
{
    gState.device = device;
    InitializeCriticalSection(&gState.lock);
    gRecord.version = TUNARI_OUT_VERSION;
    gRecord.initialise = Initialise;
    gRecord.shutDown = ShutDown;
    gRecord.open = Open;
    gRecord.close = Close;
    gRecord.write = Write;
    gRecord.canWrite = CanWrite;
    gRecord.isPlaying = IsPlaying;
    gRecord.pause = Pause;
    gRecord.setVolume = SetVolume;
    gRecord.setPan = SetPan;
    gRecord.flush = Flush;
    gRecord.outputTime = OutputTime;
    gRecord.writtenTime = WrittenTime;
    return &gRecord;
}

} // namespace

TunariOutModule *OutputRecord(const OutputDevice &device)
{
    static TunariOutModule *const record = Attach(device);
    return record;
}

} // namespace tunari_plugin
