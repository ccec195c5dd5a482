// out_zk.dll: the output module on the waveOut device API. Audio goes out through a ring
// of device blocks; a block is sent to the device when it is full, or earlier when the
// device would otherwise run dry or the decoder asks whether playback has drained.
#include "sdk/tunari_module.h"
#include "plugins/common/wave_format.h"

#include <mmsystem.h>

#include <string.h>

#include <vector>

namespace {

const int kBlockCount = 16;
const int kDefaultBufferMs = 500;
const int kMinBufferMs = 100;
const int kMaxBufferMs = 10000;

struct Device {
    HWAVEOUT wave = nullptr;
    WAVEHDR blocks[kBlockCount] = {};
    bool queued[kBlockCount] = {}; // handed to the device and not yet seen done
    std::vector<char> memory;
    int blockBytes = 0;
    int frameBytes = 0;
    int bytesPerSecond = 0;
    int next = 0; // the block being filled
    int fill = 0; // bytes in it
    long long writtenBytes = 0;
    DWORD positionBase = 0; // device position (bytes) at open or the last flush
    int clockBaseMs = 0;
    bool paused = false;
    int volume = 255;
    int pan = 0;
};

Device gDevice;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

bool Busy(int index)
{
    if (gDevice.queued[index] && (gDevice.blocks[index].dwFlags & WHDR_DONE))
        gDevice.queued[index] = false;
    return gDevice.queued[index];
}

int QueuedBlocks()
{
    int count = 0;
    for (int i = 0; i < kBlockCount; ++i)
        count += Busy(i) ? 1 : 0;
    return count;
}

void SendFilledBlock()
{
    WAVEHDR &block = gDevice.blocks[gDevice.next];
    block.dwBufferLength = static_cast<DWORD>(gDevice.fill);
    block.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    gDevice.queued[gDevice.next] = waveOutWrite(gDevice.wave, &block, sizeof block) == MMSYSERR_NOERROR;
    gDevice.next = (gDevice.next + 1) % kBlockCount;
    gDevice.fill = 0;
}

void ApplyVolume()
{
    if (!gDevice.wave)
        return;
    DWORD left = static_cast<DWORD>(gDevice.volume) * 0xFFFF / 255;
    DWORD right = left;
    if (gDevice.pan > 0)
        left = left * static_cast<DWORD>(127 - gDevice.pan) / 127;
    else if (gDevice.pan < 0)
        right = right * static_cast<DWORD>(128 + gDevice.pan) / 128;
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
        return static_cast<DWORD>(static_cast<long long>(time.u.ms) * gDevice.bytesPerSecond / 1000);
    default:
        return gDevice.positionBase;
    }
}

int BytesToMs(long long bytes) { return static_cast<int>(bytes * 1000 / gDevice.bytesPerSecond); }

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

int TUNARI_CALL Open(int sampleRate, int channels, int bitsPerSample, int bufferMs, int)
{
    Close();
    WAVEFORMATEXTENSIBLE format;
    if (!tunari_plugin::MakeDeviceFormat(sampleRate, channels, bitsPerSample, &format))
        return -1;
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &format.Format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return -1;
    bufferMs = bufferMs < 0 ? kDefaultBufferMs : Clamp(bufferMs, kMinBufferMs, kMaxBufferMs);
    gDevice.wave = wave;
    gDevice.frameBytes = format.Format.nBlockAlign;
    gDevice.bytesPerSecond = static_cast<int>(format.Format.nAvgBytesPerSec);
    int blockFrames = sampleRate * bufferMs / 1000 / kBlockCount;
    gDevice.blockBytes = (blockFrames > 0 ? blockFrames : 1) * gDevice.frameBytes;
    gDevice.memory.assign(static_cast<size_t>(gDevice.blockBytes) * kBlockCount, 0);
    for (int i = 0; i < kBlockCount; ++i) {
        WAVEHDR &block = gDevice.blocks[i];
        block.lpData = gDevice.memory.data() + static_cast<size_t>(i) * gDevice.blockBytes;
        block.dwBufferLength = static_cast<DWORD>(gDevice.blockBytes);
        if (waveOutPrepareHeader(wave, &block, sizeof block) != MMSYSERR_NOERROR) {
            Close();
            return -1;
        }
    }
    gDevice.volume = 255;
    gDevice.pan = 0;
    ApplyVolume();
    gDevice.positionBase = DevicePositionBytes();
    return bufferMs;
}

int TUNARI_CALL CanWrite()
{
    if (!gDevice.wave)
        return 0;
    // A decoder slower than the device would otherwise leave a part block unheard.
    if (gDevice.fill > 0 && !gDevice.paused && QueuedBlocks() == 0)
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
    return QueuedBlocks() > 0 ? 1 : 0;
}

int TUNARI_CALL Pause(int paused)
{
    int previous = gDevice.paused ? 1 : 0;
    if (gDevice.wave && (paused != 0) != gDevice.paused) {
        if (paused)
            waveOutPause(gDevice.wave);
        else
            waveOutRestart(gDevice.wave);
    }
    gDevice.paused = gDevice.wave && paused != 0;
    return previous;
}

void TUNARI_CALL SetVolume(int volume)
{
    gDevice.volume = Clamp(volume, 0, 255);
    ApplyVolume();
}

void TUNARI_CALL SetPan(int pan)
{
    gDevice.pan = Clamp(pan, -128, 127);
    ApplyVolume();
}

void TUNARI_CALL Flush(int ms)
{
    if (!gDevice.wave)
        return;
    waveOutReset(gDevice.wave);
    for (bool &queued : gDevice.queued)
        queued = false;
    if (gDevice.paused)
        waveOutPause(gDevice.wave); // a reset may leave the device running
    gDevice.next = 0;
    gDevice.fill = 0;
    gDevice.writtenBytes = 0;
    gDevice.positionBase = DevicePositionBytes();
    gDevice.clockBaseMs = ms;
}

int TUNARI_CALL OutputTime()
{
    if (!gDevice.wave)
        return 0;
    DWORD heard = DevicePositionBytes() - gDevice.positionBase;
    return gDevice.clockBaseMs + BytesToMs(heard);
}

int TUNARI_CALL WrittenTime()
{
    return gDevice.wave ? gDevice.clockBaseMs + BytesToMs(gDevice.writtenBytes) : 0;
}

int TUNARI_CALL Initialise() { return 0; }

void TUNARI_CALL ShutDown() { Close(); }

TunariOutModule gRecord = {
    TUNARI_OUT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    Initialise, ShutDown, Open, Close, Write, CanWrite, IsPlaying, Pause,
    SetVolume, SetPan, Flush, OutputTime, WrittenTime,
};

} // namespace

extern "C" __declspec(dllexport) TunariOutModule *TUNARI_CALL tunariGetOutModule(void)
{
    return &gRecord;
}
