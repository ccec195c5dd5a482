// out_rb5.dll: the output module on DirectSound. One looping secondary buffer is fed
// through a write cursor of our own; the play cursor, read whenever the decoder asks for
// room or for the drain state, tells how much has been heard. Everything past the written
// audio is kept silent, so a late poll never replays old audio.
#include "sdk/tunari_module.h"
#include "plugins/common/output_record.h"

#include <mmsystem.h>
#include <dsound.h>
#include <math.h>
#include <string.h>

namespace {

typedef HRESULT(WINAPI *DirectSoundCreateFn)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);

struct Device {
    HMODULE library = nullptr;
    IDirectSound *sound = nullptr;
    IDirectSoundBuffer *buffer = nullptr;
    DWORD size = 0;
    int frameBytes = 0;
    DWORD writeOffset = 0;      // where the next written byte goes
    DWORD lastPlayOffset = 0;   // play cursor at the last look
    long long writtenBytes = 0; // since open, the last flush or the stream's continuation
    long long heardBytes = 0;   // below 0 while the stream before is still heard
    bool running = false; // the buffer is playing
    bool paused = false;
    tunari_plugin::OutputClock clock;
};

Device gDevice;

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

void ApplyLevels(const tunari_plugin::OutputLevels &levels)
{
    if (!gDevice.buffer)
        return;
    gDevice.buffer->SetVolume(Decibels(levels.volume / 255.0, DSBVOLUME_MIN));
    LONG pan = DSBPAN_CENTER;
    if (levels.pan > 0)
        pan = -Decibels((127 - levels.pan) / 127.0, DSBPAN_LEFT);
    else if (levels.pan < 0)
        pan = Decibels((128 + levels.pan) / 128.0, DSBPAN_LEFT);
    gDevice.buffer->SetPan(pan);
}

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

bool OpenDevice(const WAVEFORMATEXTENSIBLE &format, int bufferMs, HWND window)
{
    gDevice.library = LoadSystemDirectSound();
    DirectSoundCreateFn create = gDevice.library ? reinterpret_cast<DirectSoundCreateFn>(reinterpret_cast<void *>(
                                                       GetProcAddress(gDevice.library, "DirectSoundCreate")))
                                                 : nullptr;
    if (!create || FAILED(create(nullptr, &gDevice.sound, nullptr))) {
        Close();
        return false;
    }
    if (!window || !IsWindow(window))
        window = GetDesktopWindow();
    gDevice.frameBytes = format.Format.nBlockAlign;
    gDevice.clock.bytesPerSecond = static_cast<int>(format.Format.nAvgBytesPerSec);
    int sampleRate = static_cast<int>(format.Format.nSamplesPerSec);
    gDevice.size = static_cast<DWORD>(sampleRate * bufferMs / 1000 * gDevice.frameBytes);
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
    description.dwBufferBytes = gDevice.size;
    description.lpwfxFormat = const_cast<WAVEFORMATEX *>(&format.Format); // only read
    if (FAILED(gDevice.sound->SetCooperativeLevel(window, DSSCL_PRIORITY)) ||
        FAILED(gDevice.sound->CreateSoundBuffer(&description, &gDevice.buffer, nullptr)) ||
        !Fill(0, nullptr, gDevice.size)) {
        Close();
        return false;
    }
    return true;
}

void ContinueStream()
{
    gDevice.heardBytes -= gDevice.writtenBytes;
    gDevice.writtenBytes = 0;
    gDevice.clock.baseMs = 0;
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
    gDevice.clock.baseMs = ms;
}

int TUNARI_CALL OutputTime()
{
    if (!gDevice.buffer)
        return 0;
    Update();
    return gDevice.clock.MsAfter(gDevice.heardBytes);
}

int TUNARI_CALL WrittenTime()
{
    return gDevice.buffer ? gDevice.clock.MsAfter(gDevice.writtenBytes) : 0;
}

} // namespace

extern "C" __declspec(dllexport) TunariOutModule *TUNARI_CALL tunariGetOutModule(void)
{
    return tunari_plugin::OutputRecord(
        {OpenDevice, nullptr, ApplyLevels, ContinueStream, Close, Write, CanWrite, IsPlaying, Pause, Flush, OutputTime, WrittenTime});
}
