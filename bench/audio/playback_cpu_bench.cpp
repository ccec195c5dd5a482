// CPU time of IN_RIFF.DLL's decoder thread while it plays 10 seconds into an output module
// of this program that takes audio at real-time rate (a 500 ms buffer drained by the wall
// clock), as a share of the wall time. Goal: under 2 %.
// Given an MP3 file and the CPU seconds native mpg123 spends decoding it (bench/audio/run.sh
// measures them), it also plays the MP3 through IN_MPEG.DLL the same way and reports its
// CPU against mpg123's. Goal: at most 2x.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_playback.exe [file.mp3 mpg123-cpu-s]
#include "sdk/tunari_module.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const int kSeconds = 10;
const int kBufferMs = 500;

// ---- An output module that plays at real-time rate into nowhere ----
struct RealTimeDevice {
    LARGE_INTEGER frequency = {}, start = {};
    long long written = 0;
    int bytesPerSecond = 0, frameBytes = 0;
    DWORD writerThread = 0;
} gDevice;

long long HeardBytes()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    long long heard = (now.QuadPart - gDevice.start.QuadPart) * gDevice.bytesPerSecond / gDevice.frequency.QuadPart;
    heard -= heard % gDevice.frameBytes;
    return heard < gDevice.written ? heard : gDevice.written;
}

int TUNARI_CALL Open(int rate, int channels, int bits, int, int)
{
    gDevice = RealTimeDevice();
    gDevice.frameBytes = channels * bits / 8;
    gDevice.bytesPerSecond = rate * gDevice.frameBytes;
    QueryPerformanceFrequency(&gDevice.frequency);
    QueryPerformanceCounter(&gDevice.start);
    return kBufferMs;
}
void TUNARI_CALL Close() {}
int TUNARI_CALL CanWrite()
{
    long long room = static_cast<long long>(gDevice.bytesPerSecond) * kBufferMs / 1000 - (gDevice.written - HeardBytes());
    room = room > 0 ? room - room % gDevice.frameBytes : 0;
    return static_cast<int>(room);
}
int TUNARI_CALL Write(const char *, int bytes)
{
    if (bytes > CanWrite())
        return 1;
    gDevice.writerThread = GetCurrentThreadId();
    gDevice.written += bytes;
    return 0;
}
int TUNARI_CALL IsPlaying() { return HeardBytes() < gDevice.written ? 1 : 0; }
int TUNARI_CALL Pause(int) { return 0; }
void TUNARI_CALL SetVolume(int) {}
void TUNARI_CALL SetPan(int) {}
void TUNARI_CALL Flush(int) {}
int TUNARI_CALL OutputTime() { return static_cast<int>(HeardBytes() * 1000 / gDevice.bytesPerSecond); }
int TUNARI_CALL WrittenTime() { return static_cast<int>(gDevice.written * 1000 / gDevice.bytesPerSecond); }

TunariOutModule gOutput = {TUNARI_OUT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, Open, Close, Write, CanWrite, IsPlaying, Pause, SetVolume, SetPan, Flush,
                           OutputTime, WrittenTime};

// ---- Test files ----
std::string Le(unsigned long value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Wave(int formatTag, int bits)
{
    const int rate = 44100, channels = 2;
    int blockAlign = channels * bits / 8;
    std::string data(static_cast<size_t>(rate) * kSeconds * blockAlign, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7919) >> 3); // not silence, and not all one value
    if (formatTag == 3) {
        for (size_t i = 0; i + 4 <= data.size(); i += 4) {
            float value = static_cast<float>(static_cast<signed char>(data[i])) / 128.0f;
            memcpy(&data[i], &value, 4);
        }
    }
    std::string format = Le(formatTag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * blockAlign, 4) +
                         Le(blockAlign, 2) + Le(bits, 2);
    std::string chunks = "fmt " + Le(format.size(), 4) + format + "data" + Le(data.size(), 4) + data;
    return "RIFF" + Le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

std::string TempFile(const char *name, const std::string &bytes)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

double Seconds(const FILETIME &time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart / 1e7;
}

double ThreadCpuSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(thread, &created, &exited, &kernel, &user) ? Seconds(kernel) + Seconds(user) : -1;
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

bool gTrackEnded = false;
double gWallSeconds = 0;
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TUNARI_WM_TRACK_ENDED)
        gTrackEnded = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Plays path to its end at real-time rate; the decoder thread's CPU seconds, or -1.
double Measure(TunariInModule *decoder, const char *label, const std::string &path)
{
    gTrackEnded = false;
    double processBefore = ProcessCpuSeconds();
    DWORD startTick = GetTickCount();
    if (decoder->play(path.c_str()) != 0) {
        printf("%s: play() failed\n", label);
        return -1;
    }
    HANDLE thread = nullptr;
    while (!gTrackEnded) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        if (!thread && gDevice.writerThread)
            thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, gDevice.writerThread);
    }
    double wall = (GetTickCount() - startTick) / 1000.0;
    double threadCpu = thread ? ThreadCpuSeconds(thread) : -1;
    double processCpu = ProcessCpuSeconds() - processBefore;
    decoder->stop();
    if (thread)
        CloseHandle(thread);
    printf("%-28s wall %6.2f s  decoder thread CPU %6.3f s = %5.2f %% of wall  "
           "whole process %6.3f s = %5.2f %%\n",
           label, wall, threadCpu, 100 * threadCpu / wall, processCpu, 100 * processCpu / wall);
    gWallSeconds = wall;
    return threadCpu;
}

bool MeasureWave(TunariInModule *decoder, const char *label, const std::string &path)
{
    double threadCpu = Measure(decoder, label, path);
    if (threadCpu < 0)
        return false;
    printf("BENCH|audio: IN_RIFF decoder thread CPU, %s|%.3f s CPU|%.2f s wall|%.2f%%|< 2%%\n", label, threadCpu,
           gWallSeconds, 100 * threadCpu / gWallSeconds);
    return true;
}

// A decoder module beside the program, loaded and initialised as the host does.
TunariInModule *LoadDecoder(const std::string &folder, const char *fileName, HWND window)
{
    HMODULE module = LoadLibraryA((folder + fileName).c_str());
    auto get = module ? reinterpret_cast<TunariGetInModuleFn>(
                            reinterpret_cast<void *>(GetProcAddress(module, TUNARI_IN_EXPORT_NAME)))
                      : nullptr;
    TunariInModule *decoder = get ? get() : nullptr;
    if (!decoder) {
        printf("cannot load %s beside the benchmark\n", fileName);
        return nullptr;
    }
    decoder->window = window;
    decoder->instance = module;
    decoder->initialise();
    decoder->output = &gOutput;
    decoder->setVolume(255);
    return decoder;
}

bool MeasureMp3(const std::string &folder, HWND window, const std::string &path, double mpg123Cpu)
{
    TunariInModule *decoder = LoadDecoder(folder, "IN_MPEG.DLL", window);
    if (!decoder)
        return false;
    double threadCpu = Measure(decoder, "MP3 through IN_MPEG.DLL", path);
    decoder->shutDown();
    if (threadCpu < 0 || mpg123Cpu <= 0)
        return false;
    printf("BENCH|audio: CPU playing an MP3 (%.0f s) vs native mpg123|%.3f s CPU|%.3f s native mpg123|%.2fx|<= 2x\n",
           gWallSeconds, threadCpu, mpg123Cpu, threadCpu / mpg123Cpu);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder.erase(folder.find_last_of('\\') + 1);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = "TunariBenchHost";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
    if (argc == 3)
        return MeasureMp3(folder, window, argv[1], atof(argv[2])) ? 0 : 1;

    TunariInModule *decoder = LoadDecoder(folder, "IN_RIFF.DLL", window);
    if (!decoder)
        return 1;
    printf("IN_RIFF.DLL playing %d s at real-time rate\n", kSeconds);
    bool measured = MeasureWave(decoder, "16-bit PCM (pass-through)", TempFile("tunari_bench_pcm16.wav", Wave(1, 16)));
    measured = MeasureWave(decoder, "32-bit float (to 16-bit)", TempFile("tunari_bench_float.wav", Wave(3, 32))) && measured;
    decoder->shutDown();
    return measured ? 0 : 1;
}
