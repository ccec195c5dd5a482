// CPU time of IN_RIFF.DLL's decoder thread while it plays 10 seconds into an output module
// of this program that takes audio at real-time rate (a 500 ms buffer drained by the wall
// clock), as a share of the wall time. Goal: under 2 %.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_playback.exe
#include "bench/audio/realtime_output.h"
#include "sdk/tunari_module.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

using namespace bench_audio;

const int kSeconds = 10;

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

bool gTrackEnded = false;
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TUNARI_WM_TRACK_ENDED)
        gTrackEnded = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Measure(TunariInModule *decoder, const char *label, const std::string &path)
{
    gTrackEnded = false;
    double processBefore = ProcessCpuSeconds();
    DWORD startTick = GetTickCount();
    if (decoder->play(path.c_str()) != 0) {
        printf("%s: play() failed\n", label);
        return false;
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
    printf("%-28s wall %6.2f s  decoder thread CPU %6.3f s = %5.2f %% of wall (goal < 2 %%)  "
           "whole process %6.3f s = %5.2f %%\n",
           label, wall, threadCpu, 100 * threadCpu / wall, processCpu, 100 * processCpu / wall);
    if (threadCpu < 0)
        return false;
    printf("BENCH|audio: IN_RIFF decoder thread CPU, %s|%.3f s CPU|%.2f s wall|%.2f%%|< 2%%\n", label, threadCpu,
           wall, 100 * threadCpu / wall);
    return true;
}

} // namespace

int main()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder.erase(folder.find_last_of('\\') + 1);
    HMODULE module = LoadLibraryA((folder + "IN_RIFF.DLL").c_str());
    auto get = module ? reinterpret_cast<TunariGetInModuleFn>(
                            reinterpret_cast<void *>(GetProcAddress(module, TUNARI_IN_EXPORT_NAME)))
                      : nullptr;
    TunariInModule *decoder = get ? get() : nullptr;
    if (!decoder) {
        printf("cannot load IN_RIFF.DLL beside the benchmark\n");
        return 1;
    }
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = "TunariBenchHost";
    RegisterClassA(&windowClass);
    decoder->window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                      nullptr);
    decoder->instance = module;
    decoder->initialise();
    decoder->output = &gOutput;
    decoder->setVolume(255);

    printf("IN_RIFF.DLL playing %d s at real-time rate\n", kSeconds);
    bool measured = Measure(decoder, "16-bit PCM (pass-through)", TempFile("tunari_bench_pcm16.wav", Wave(1, 16)));
    measured = Measure(decoder, "32-bit float (to 16-bit)", TempFile("tunari_bench_float.wav", Wave(3, 32))) && measured;
    decoder->shutDown();
    return measured ? 0 : 1;
}
