// out_zk.dll: the output module on waveOut. Audio goes out through a ring of device
// blocks; a block is sent to the device when it is full, or earlier when the device would
// otherwise run dry or the decoder asks whether playback has drained.
// A stream starts (at open and after a flush) only once half the ring is filled, or when
// the decoder asks whether it has drained: started on its first block, the device would run
// dry as soon as the decoder is late by that one block, and play silence in between.
// Filled blocks are held back, never handed to the device, while the stream waits to start
// and while paused: the device cannot play what it does not have, whatever a reset or a
// write does to its own pause state, so a flush while paused followed by writes stays
// silent and its clock stays at the flushed-to position.
#include "sdk/tunari_module.h"
#include "plugins/common/output_record.h"

#include <mmsystem.h>

#include <string.h>

#include <vector>

namespace {

const int kBlockCount = 16;
const int kStartBlocks = kBlockCount / 2;

struct Device {
    HWAVEOUT wave = nullptr;
    WAVEHDR blocks[kBlockCount] = {};
    bool queued[kBlockCount] = {}; // handed to the device and not yet seen done
    int held = 0; // filled blocks not yet handed to the device: the ones just before next
    std::vector<char> memory;
    int blockBytes = 0;
    int frameBytes = 0;
    int next = 0; // the block being filled
    int fill = 0; // bytes in it
    long long writtenBytes = 0;
    DWORD positionBase = 0; // device position (bytes) where the clock's stream starts
    tunari_plugin::OutputClock clock;
    bool paused = false;
    bool priming = false; // held until enough is filled to start without running dry
};

Device gDevice;

int HeldIndex(int back) { return (gDevice.next - back + kBlockCount) % kBlockCount; }

bool IsHeld(int index)
{
    for (int back = 1; back <= gDevice.held; ++back) {
        if (HeldIndex(back) == index)
            return true;
    }
    return false;
}

bool Busy(int index)
{
    if (gDevice.queued[index] && (gDevice.blocks[index].dwFlags & WHDR_DONE))
        gDevice.queued[index] = false;
    return gDevice.queued[index] || IsHeld(index);
}

int QueuedBlocks()
{
    int count = 0;
    for (int i = 0; i < kBlockCount; ++i)
        count += Busy(i) ? 1 : 0;
    return count;
}

bool HoldingBack() { return gDevice.priming || gDevice.paused; }

// Hands the held blocks to the device in the order they were filled.
void SendHeldBlocks()
{
    for (int back = gDevice.held; back >= 1; --back) {
        WAVEHDR &block = gDevice.blocks[HeldIndex(back)];
        block.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        gDevice.queued[HeldIndex(back)] = waveOutWrite(gDevice.wave, &block, sizeof block) == MMSYSERR_NOERROR;
    }
    gDevice.held = 0;
}

// Holds a stream that is about to start; nothing is at the device then. A reset may leave
// the device running, playing silence and moving its position, so it is paused too.
void Prime()
{
    gDevice.priming = true;
    waveOutPause(gDevice.wave);
}

// Plays what is held; the restart undoes a pause of the device itself, if any.
void Play()
{
    SendHeldBlocks();
    waveOutRestart(gDevice.wave);
}

void StartPrimed()
{
    if (!gDevice.priming)
        return;
    gDevice.priming = false;
    if (!gDevice.paused)
        Play();
}

void SendFilledBlock()
{
    WAVEHDR &block = gDevice.blocks[gDevice.next];
    block.dwBufferLength = static_cast<DWORD>(gDevice.fill);
    ++gDevice.held;
    gDevice.next = (gDevice.next + 1) % kBlockCount;
    gDevice.fill = 0;
    if (!HoldingBack())
        SendHeldBlocks();
    else if (gDevice.priming && gDevice.held >= kStartBlocks)
        StartPrimed();
}

void ApplyLevels(const tunari_plugin::OutputLevels &levels)
{
    if (!gDevice.wave)
        return;
    DWORD left = static_cast<DWORD>(levels.volume) * 0xFFFF / 255;
    DWORD right = left;
    if (levels.pan > 0)
        left = left * static_cast<DWORD>(127 - levels.pan) / 127;
    else if (levels.pan < 0)
        right = right * static_cast<DWORD>(128 + levels.pan) / 128;
    waveOutSetVolume(gDevice.wave, left | (right << 16));
}

DWORD DevicePositionBytes()
{
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(gDevice.wave, &time, sizeof time) != MMSYSERR_NOERROR)
        return gDevice.positionBase;
    switch (time.wType) {
    case TIME_BYTES:
        return time.u.cb;
    case TIME_SAMPLES:
        return time.u.sample * static_cast<DWORD>(gDevice.frameBytes);
    case TIME_MS:
        return static_cast<DWORD>(static_cast<long long>(time.u.ms) * gDevice.clock.bytesPerSecond / 1000);
    default:
        return gDevice.positionBase;
    }
}

void TUNARI_CALL Close()
{
    if (!gDevice.wave)
        return;
    waveOutReset(gDevice.wave);
    for (WAVEHDR &block : gDevice.blocks)
        waveOutUnprepareHeader(gDevice.wave, &block, sizeof block);
    waveOutClose(gDevice.wave);
    gDevice = Device();
}

bool OpenDevice(const WAVEFORMATEXTENSIBLE &format, int bufferMs, HWND)
{
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &format.Format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    gDevice.wave = wave;
    gDevice.frameBytes = format.Format.nBlockAlign;
    gDevice.clock.bytesPerSecond = static_cast<int>(format.Format.nAvgBytesPerSec);
    int blockFrames = static_cast<int>(format.Format.nSamplesPerSec) * bufferMs / 1000 / kBlockCount;
    gDevice.blockBytes = (blockFrames > 0 ? blockFrames : 1) * gDevice.frameBytes;
    gDevice.memory.assign(static_cast<size_t>(gDevice.blockBytes) * kBlockCount, 0);
    for (int i = 0; i < kBlockCount; ++i) {
        WAVEHDR &block = gDevice.blocks[i];
        block.lpData = gDevice.memory.data() + static_cast<size_t>(i) * gDevice.blockBytes;
        block.dwBufferLength = static_cast<DWORD>(gDevice.blockBytes);
        if (waveOutPrepareHeader(wave, &block, sizeof block) != MMSYSERR_NOERROR) {
            Close();
            return false;
        }
    }
    gDevice.positionBase = DevicePositionBytes();
    Prime();
    return true;
}

void ContinueStream()
{
    gDevice.positionBase += static_cast<DWORD>(gDevice.writtenBytes);
    gDevice.writtenBytes = 0;
    gDevice.clock.baseMs = 0;
}

// Asks the first device itself: the mapper may load converters to answer. A format that
// only the mapper could convert is opened at once instead.
bool TakesFormat(const WAVEFORMATEXTENSIBLE &format)
{
    return waveOutOpen(nullptr, 0, &format.Format, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

int TUNARI_CALL CanWrite()
{
    if (!gDevice.wave)
        return 0;
    // A decoder slower than the device would otherwise leave a part block unheard.
    if (gDevice.fill > 0 && !HoldingBack() && QueuedBlocks() == 0)
        SendFilledBlock();
    if (Busy(gDevice.next))
        return 0;
    int room = gDevice.blockBytes - gDevice.fill;
    for (int step = 1; step < kBlockCount && !Busy((gDevice.next + step) % kBlockCount); ++step)
        room += gDevice.blockBytes;
    return room;
}

int TUNARI_CALL Write(const char *data, int bytes)
{
    if (!gDevice.wave || !data || bytes < 0 || bytes % gDevice.frameBytes != 0 || bytes > CanWrite())
        return 1;
    gDevice.writtenBytes += bytes;
    while (bytes > 0) {
        int part = gDevice.blockBytes - gDevice.fill;
        part = part < bytes ? part : bytes;
        memcpy(gDevice.blocks[gDevice.next].lpData + gDevice.fill, data, static_cast<size_t>(part));
        gDevice.fill += part;
        data += part;
        bytes -= part;
        if (gDevice.fill == gDevice.blockBytes)
            SendFilledBlock();
    }
    return 0;
}

int TUNARI_CALL IsPlaying()
{
    if (!gDevice.wave)
        return 0;
    if (gDevice.fill > 0)
        SendFilledBlock();
    StartPrimed();
    return QueuedBlocks() > 0 ? 1 : 0;
}

int TUNARI_CALL Pause(int paused)
{
    int previous = gDevice.paused ? 1 : 0;
    if (gDevice.wave && (paused != 0) != gDevice.paused) {
        gDevice.paused = paused != 0;
        if (gDevice.paused)
            waveOutPause(gDevice.wave); // what the device already has stays there
        else if (!gDevice.priming)
            Play();
    }
    return previous;
}

void TUNARI_CALL Flush(int ms)
{
    if (!gDevice.wave)
        return;
    waveOutReset(gDevice.wave);
    for (bool &queued : gDevice.queued)
        queued = false;
    gDevice.held = 0;
    Prime();
    gDevice.next = 0;
    gDevice.fill = 0;
    gDevice.writtenBytes = 0;
    gDevice.positionBase = DevicePositionBytes();
    gDevice.clock.baseMs = ms;
}

int TUNARI_CALL OutputTime()
{
    if (!gDevice.wave)
        return 0;
    // Negative while the tail of the stream before is still being heard.
    int heard = static_cast<int>(DevicePositionBytes() - gDevice.positionBase);
    return gDevice.clock.MsAfter(heard);
}

int TUNARI_CALL WrittenTime()
{
    return gDevice.wave ? gDevice.clock.MsAfter(gDevice.writtenBytes) : 0;
}

} // namespace

extern "C" __declspec(dllexport) TunariOutModule *TUNARI_CALL tunariGetOutModule(void)
{
    return tunari_plugin::OutputRecord(
        {OpenDevice, TakesFormat, ApplyLevels, ContinueStream, Close, Write, CanWrite, IsPlaying, Pause, Flush, OutputTime, WrittenTime});
}
