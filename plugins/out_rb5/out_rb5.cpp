// out_rb5.dll: the output module on DirectSound. One looping secondary buffer is fed
// through a write cursor of our own; the play cursor, read whenever the decoder asks for
// room or for the drain state, tells how much has been heard. Everything past the written
// audio is kept silent, so a late poll never replays old audio.
#include "sdk/tunari_module.h"
#include "plugins/common/wave_format.h"

#include <mmsystem.h>
#include <dsound.h>
#include <math.h>
#include <string.h>

namespace {

const int kDefaultBufferMs = 500;
const int kMinBufferMs = 100;
const int kMaxBufferMs = 10000;

typedef HRESULT(WINAPI *DirectSoundCreateFn)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);

struct Device {
    HMODULE library = nullptr;
    IDirectSound *sound = nullptr;
    IDirectSoundBuffer *buffer = nullptr;
    DWORD size = 0;
    int frameBytes = 0;
    int bytesPerSecond = 0;
    DWORD writeOffset = 0;      // where the next written byte goes
    DWORD lastPlayOffset = 0;   // play cursor at the last look
    long long writtenBytes = 0; // since open or the last flush
    long long heardBytes = 0;
    bool running = false; // the buffer is playing
    bool paused = false;
    int clockBaseMs = 0;
    int volume = 255;
    int pan = 0;
};

Device gDevice;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The system's own dsound.dll, by full path: never a copy planted beside the host.
HMODULE LoadSystemDirectSound()
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const char kName[] = "\\dsound.dll";
    if (length == 0 || length + sizeof kName > MAX_PATH)
        return nullptr;
    memcpy(path + length, kName, sizeof kName);
    return LoadLibraryA(path);
}

// Writes bytes (or silence when data is null) at offset, wrapping around the buffer.
bool Fill(DWORD offset, const char *data, DWORD bytes)
{
    if (bytes == 0)
        return true;
    void *first = nullptr;
    void *second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    HRESULT result = gDevice.buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (result == DSERR_BUFFERLOST) {
        gDevice.buffer->Restore();
        result = gDevice.buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    }
    if (FAILED(result))
        return false;
    if (data) {
        memcpy(first, data, firstBytes);
        if (second)
            memcpy(second, data + firstBytes, secondBytes);
    } else {
        memset(first, 0, firstBytes);
        if (second)
            memset(second, 0, secondBytes);
    }
    gDevice.buffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}

long long QueuedBytes() { return gDevice.writtenBytes - gDevice.heardBytes; }

// Counts what the play cursor passed since the last look.
void Advance()
{
    DWORD play = 0;
    DWORD write = 0;
    if (FAILED(gDevice.buffer->GetCurrentPosition(&play, &write)))
        return;
    gDevice.heardBytes += (play + gDevice.size - gDevice.lastPlayOffset) % gDevice.size;
    gDevice.lastPlayOffset = play;
    if (gDevice.heardBytes > gDevice.writtenBytes)
        gDevice.heardBytes = gDevice.writtenBytes;
}

// Stops the buffer once everything written has been heard: it would loop over silence.
void Update()
{
    if (!gDevice.running)
        return;
    Advance();
    if (QueuedBytes() == 0) {
        gDevice.buffer->Stop();
        gDevice.running = false;
    }
}

void StartPlaying(DWORD from)
{
    gDevice.buffer->SetCurrentPosition(from);
    gDevice.lastPlayOffset = from;
    gDevice.running = SUCCEEDED(gDevice.buffer->Play(0, 0, DSBPLAY_LOOPING));
}

LONG Decibels(double gain, LONG silent)
{
    if (gain <= 0.0)
        return silent;
    double hundredths = 2000.0 * log10(gain);
    return hundredths < silent ? silent : static_cast<LONG>(hundredths);
}

void ApplyVolume()
{
    if (!gDevice.buffer)
        return;
    gDevice.buffer->SetVolume(Decibels(gDevice.volume / 255.0, DSBVOLUME_MIN));
    LONG pan = DSBPAN_CENTER;
    if (gDevice.pan > 0)
        pan = -Decibels((127 - gDevice.pan) / 127.0, DSBPAN_LEFT);
    else if (gDevice.pan < 0)
        pan = Decibels((128 + gDevice.pan) / 128.0, DSBPAN_LEFT);
    gDevice.buffer->SetPan(pan);
}

int BytesToMs(long long bytes) { return static_cast<int>(bytes * 1000 / gDevice.bytesPerSecond); }

void TUNARI_CALL Close()
{
    if (gDevice.buffer) {
        gDevice.buffer->Stop();
        gDevice.buffer->Release();
    }
    if (gDevice.sound)
        gDevice.sound->Release();
    if (gDevice.library)
        FreeLibrary(gDevice.library);
    gDevice = Device();
}

extern TunariOutModule gRecord;

int TUNARI_CALL Open(int sampleRate, int channels, int bitsPerSample, int bufferMs, int)
{
    Close();
    WAVEFORMATEXTENSIBLE format;
    if (!tunari_plugin::MakeDeviceFormat(sampleRate, channels, bitsPerSample, &format))
        return -1;
    gDevice.library = LoadSystemDirectSound();
    DirectSoundCreateFn create = gDevice.library ? reinterpret_cast<DirectSoundCreateFn>(reinterpret_cast<void *>(
                                                       GetProcAddress(gDevice.library, "DirectSoundCreate")))
                                                 : nullptr;
    if (!create || FAILED(create(nullptr, &gDevice.sound, nullptr))) {
        Close();
        return -1;
    }
    HWND window = gRecord.window && IsWindow(gRecord.window) ? gRecord.window : GetDesktopWindow();
    bufferMs = bufferMs < 0 ? kDefaultBufferMs : Clamp(bufferMs, kMinBufferMs, kMaxBufferMs);
    gDevice.frameBytes = format.Format.nBlockAlign;
    gDevice.bytesPerSecond = static_cast<int>(format.Format.nAvgBytesPerSec);
    gDevice.size = static_cast<DWORD>(sampleRate * bufferMs / 1000 * gDevice.frameBytes);
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
    description.dwBufferBytes = gDevice.size;
    description.lpwfxFormat = &format.Format;
    if (FAILED(gDevice.sound->SetCooperativeLevel(window, DSSCL_PRIORITY)) ||
        FAILED(gDevice.sound->CreateSoundBuffer(&description, &gDevice.buffer, nullptr)) ||
        !Fill(0, nullptr, gDevice.size)) {
        Close();
        return -1;
    }
    ApplyVolume();
    return bufferMs;
}

int TUNARI_CALL CanWrite()
{
    if (!gDevice.buffer)
        return 0;
    Update();
    long long room = gDevice.size - QueuedBytes();
    return static_cast<int>(room - room % gDevice.frameBytes);
}

int TUNARI_CALL Write(const char *data, int bytes)
{
    if (!gDevice.buffer || !data || bytes < 0 || bytes % gDevice.frameBytes != 0 || bytes > CanWrite())
        return 1;
    DWORD start = gDevice.writeOffset;
    if (!Fill(start, data, static_cast<DWORD>(bytes)))
        return 1;
    gDevice.writeOffset = (start + static_cast<DWORD>(bytes)) % gDevice.size;
    gDevice.writtenBytes += bytes;
    Fill(gDevice.writeOffset, nullptr, static_cast<DWORD>(gDevice.size - QueuedBytes()));
    if (!gDevice.running && !gDevice.paused)
        StartPlaying(start); // not running and not paused: everything before was heard
    return 0;
}

int TUNARI_CALL IsPlaying()
{
    if (!gDevice.buffer)
        return 0;
    Update();
    return QueuedBytes() > 0 ? 1 : 0;
}

int TUNARI_CALL Pause(int paused)
{
    int previous = gDevice.paused ? 1 : 0;
    if (!gDevice.buffer)
        return previous;
    if (paused && !gDevice.paused && gDevice.running) {
        gDevice.buffer->Stop();
        Advance();
        gDevice.running = false;
    } else if (!paused && gDevice.paused && QueuedBytes() > 0) {
        StartPlaying(gDevice.lastPlayOffset);
    }
    gDevice.paused = paused != 0;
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
    if (!gDevice.buffer)
        return;
    gDevice.buffer->Stop();
    gDevice.running = false;
    Fill(0, nullptr, gDevice.size);
    gDevice.writeOffset = 0;
    gDevice.lastPlayOffset = 0;
    gDevice.writtenBytes = 0;
    gDevice.heardBytes = 0;
    gDevice.clockBaseMs = ms;
}

int TUNARI_CALL OutputTime()
{
    if (!gDevice.buffer)
        return 0;
    Update();
    return gDevice.clockBaseMs + BytesToMs(gDevice.heardBytes);
}

int TUNARI_CALL WrittenTime()
{
    return gDevice.buffer ? gDevice.clockBaseMs + BytesToMs(gDevice.writtenBytes) : 0;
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
