#include "plugins/common/playback_thread.h"

#include "plugins/common/entry_guard.h"
#include "plugins/common/message_wait.h"
#include "plugins/common/scoped_lock.h"
#include "plugins/common/output_levels.h"

#include <process.h>

#include <vector>

namespace tunari_plugin {
namespace {

// Audio asked of the source per chunk.
const int kChunkMs = 40;
// While the output is full the thread sleeps until about when the chunk will fit, within
// these bounds: the output is asked again at least once a chunk (it is also the call that
// keeps a device fed), and never more often than a device frees room.
const DWORD kMinWaitMs = 5;
const DWORD kMaxWaitMs = kChunkMs;

using Lock = ScopedLock;

bool UsableFormat(const PcmFormat &format)
{
    int bits = format.bitsPerSample;
    return format.sampleRate > 0 && format.sampleRate <= 384000 && format.channels >= 1 &&
           format.channels <= 8 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Opens output for *format, or for each format the source falls back to while the output
// refuses; *format is the one opened. False when none opens.
bool OpenOutput(TunariOutModule *output, PcmSource *source, PcmFormat *format)
{
    for (int tries = 0; tries < 8; ++tries) {
        if (UsableFormat(*format) &&
            output->open(format->sampleRate, format->channels, format->bitsPerSample, -1, -1) >= 0)
            return true;
        if (!GuardedCall(false, [&] { return source->FallbackFormat(format); }))
            return false;
    }
    return false;
}

} // namespace

struct PlaybackThread::State {
    // Guards every field below and every call into the output, which the thread and the
    // host's thread both make.
    mutable CRITICAL_SECTION lock;
    HANDLE wake = nullptr; // auto-reset: stop, seek and resume cut the thread's sleep short
    HANDLE thread = nullptr;
    TunariOutModule *output = nullptr;
    HWND window = nullptr;
    PcmSource *source = nullptr;
    PcmFormat format = {};
    bool stopRequested = false;
    bool seekPending = false;
    int seekTarget = 0;
    bool paused = false;
    OutputLevels levels;
    bool finished = false;    // the thread has returned (track ended or stopped)
    bool streamEnded = false; // the whole stream went to the output

    static unsigned __stdcall Entry(void *state);
    void Run();
    // The source goes on in format: the output is reopened in it (or a fallback), its clock
    // going on from what was written. False when no format opens.
    bool Reopen(PcmFormat format);
};

unsigned __stdcall PlaybackThread::State::Entry(void *state)
{
    State *self = static_cast<State *>(state);
    self->Run();
    Lock held(self->lock);
    self->finished = true;
    return 0;
}

bool PlaybackThread::State::Reopen(PcmFormat next)
{
    Lock held(lock);
    int reachedMs = output->writtenTime();
    output->isPlaying(); // hands on a part block
    output->close();
    if (!OpenOutput(output, source, &next))
        return false;
    output->setVolume(levels.volume);
    output->setPan(levels.pan);
    output->flush(reachedMs);
    if (paused)
        output->pause(1);
    format = next;
    return true;
}

void PlaybackThread::State::Run()
{
    int frameBytes = 0;
    std::vector<char> chunk;
    auto sizeChunk = [&] {
        frameBytes = format.FrameBytes();
        int chunkFrames = format.sampleRate * kChunkMs / 1000;
        chunk.assign(static_cast<size_t>((chunkFrames > 0 ? chunkFrames : 1) * frameBytes), 0);
    };
    sizeChunk();
    int pending = 0; // bytes of chunk not yet written
    bool sourceEnded = false;
    DWORD wait = kMinWaitMs;

    for (;;) {
        {
            Lock held(lock);
            if (stopRequested)
                return;
            if (seekPending) {
                seekPending = false;
                output->flush(source->Seek(seekTarget));
                pending = 0;
                sourceEnded = false;
            }
        }
        if (!sourceEnded && pending == 0) {
            {
                Lock held(lock);
                if (output->writtenTime && output->outputTime)
                    source->OutputHolds(output->writtenTime() - output->outputTime());
            }
            // A source that throws has failed: its stream ends like any other.
            int produced = GuardedCall(-1, [&] { return source->Produce(chunk.data(), static_cast<int>(chunk.size())); });
            if (produced > static_cast<int>(chunk.size()))
                produced = static_cast<int>(chunk.size());
            PcmFormat next = format;
            if (produced > 0) {
                pending = produced - produced % frameBytes;
            } else if (produced == 0 && GuardedCall(false, [&] { return source->NextFormat(&next); })) {
                // An output that opens in no format ends the track as the stream's end does.
                if (Reopen(next))
                    sizeChunk();
                else
                    sourceEnded = true;
                continue;
            } else {
                sourceEnded = true;
            }
        }
        {
            Lock held(lock);
            if (stopRequested)
                return;
            if (seekPending)
                continue; // what was just produced belongs to the old position
            int room = pending > 0 ? output->canWrite() : 0;
            if (pending > 0 && room >= pending) {
                output->write(chunk.data(), pending);
                pending = 0;
                continue;
            }
            if (sourceEnded && pending == 0 && !paused) {
                // The output has all of it: the host may start the next track while the
                // tail plays, and an output that keeps its device continues the stream.
                output->isPlaying(); // hands on a part block
                streamEnded = true;
                if (window)
                    PostMessageA(window, TUNARI_WM_TRACK_ENDED, 0, 0);
                return;
            }
            if (paused) {
                wait = INFINITE; // resume, seek and stop wake the thread
            } else {
                long long missingMs = static_cast<long long>(pending - room) * 1000 / format.BytesPerSecond();
                wait = missingMs < kMinWaitMs ? kMinWaitMs : missingMs > kMaxWaitMs ? kMaxWaitMs : static_cast<DWORD>(missingMs);
            }
        }
        WaitForSingleObject(wake, wait);
    }
}

PlaybackThread::PlaybackThread() : state_(new State)
{
    InitializeCriticalSection(&state_->lock);
    state_->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

PlaybackThread::~PlaybackThread()
{
    Stop();
    CloseHandle(state_->wake);
    DeleteCriticalSection(&state_->lock);
    delete state_;
}

bool PlaybackThread::Start(TunariOutModule *output, HWND window, const PcmFormat &format,
                           PcmSource *source)
{
    Stop();
    PcmFormat opened = format;
    if (!output || !source || !state_->wake || !OpenOutput(output, source, &opened))
        return false;
    // Just opened, an output that can take audio has room for it or is still playing the
    // stream it continues (an output may open its device only now).
    if (output->canWrite() <= 0 && !output->isPlaying()) {
        output->close();
        return false;
    }
    Lock held(state_->lock);
    output->setVolume(state_->levels.volume);
    output->setPan(state_->levels.pan);
    state_->output = output;
    state_->window = window;
    state_->source = source;
    state_->format = opened;
    state_->stopRequested = false;
    state_->seekPending = false;
    state_->paused = false;
    state_->finished = false;
    state_->streamEnded = false;
    uintptr_t thread = _beginthreadex(nullptr, 0, State::Entry, state_, 0, nullptr);
    if (!thread) {
        output->close();
        state_->output = nullptr;
        return false;
    }
    state_->thread = reinterpret_cast<HANDLE>(thread);
    return true;
}

void PlaybackThread::Stop()
{
    HANDLE thread;
    {
        Lock held(state_->lock);
        state_->stopRequested = true;
        thread = state_->thread;
        state_->thread = nullptr;
    }
    if (thread) {
        SetEvent(state_->wake);
        // Messages sent to this thread's windows are delivered while waiting: the source
        // may be inside a host callback that sends (the status callback) and waits for us.
        WaitDelivering(thread, Delivering::SentMessages);
        CloseHandle(thread);
    }
    Lock held(state_->lock);
    if (state_->output) {
        if (!state_->streamEnded)
            state_->output->flush(0); // stopped early: nothing queued is heard any more
        state_->output->close();
    }
    state_->output = nullptr;
    state_->source = nullptr;
    state_->paused = false;
    state_->seekPending = false;
}

void PlaybackThread::Pause()
{
    Lock held(state_->lock);
    if (state_->output && !state_->paused)
        state_->output->pause(1);
    state_->paused = state_->output != nullptr;
}

void PlaybackThread::Resume()
{
    Lock held(state_->lock);
    if (state_->output && state_->paused)
        state_->output->pause(0);
    state_->paused = false;
    SetEvent(state_->wake);
}

bool PlaybackThread::Paused() const
{
    Lock held(state_->lock);
    return state_->paused;
}

void PlaybackThread::Seek(int ms)
{
    Lock held(state_->lock);
    if (!state_->thread || state_->finished)
        return;
    state_->seekPending = true;
    state_->seekTarget = ms < 0 ? 0 : ms;
    SetEvent(state_->wake);
}

void PlaybackThread::SetVolume(int volume)
{
    Lock held(state_->lock);
    state_->levels.SetVolume(volume);
    if (state_->output)
        state_->output->setVolume(state_->levels.volume);
}

void PlaybackThread::SetPan(int pan)
{
    Lock held(state_->lock);
    state_->levels.SetPan(pan);
    if (state_->output)
        state_->output->setPan(state_->levels.pan);
}

int PlaybackThread::OutputTimeMs() const
{
    Lock held(state_->lock);
    if (state_->seekPending)
        return state_->seekTarget;
    return state_->output ? state_->output->outputTime() : 0;
}

bool PlaybackThread::Running() const
{
    Lock held(state_->lock);
    return state_->output != nullptr;
}

} // namespace tunari_plugin
