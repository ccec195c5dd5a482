// 1. CPU time of IN_RIFF.DLL's decoder thread while it plays 10 seconds into an output
//    module of this program that takes audio at real-time rate (a 500 ms buffer drained by
//    the wall clock), as a share of the wall time. Goal: under 2 %.
// 2. CPU time of the whole process while IN_RIFF.DLL plays a 10-second WAV through
//    out_zk.dll into the sound device, against a bare waveOut player of the same file (8
//    blocks of 50 ms, refilled from the file when the device hands one back), in the same run, the
//    two taken turn about. Goal: within 1.3x. Needs a waveOut device (bench/run-all.sh
//    gives it ALSA's file sink); without one it says so and reports nothing.
// 3. Given an MP3 file, the CPU seconds native mpg123 spends playing it into the same sound
//    device over a number of plays, and a WAV of its decode (bench/audio/run.sh makes and
//    measures them), the CPU of the whole process while IN_MPEG.DLL plays that MP3 through
//    out_zk.dll into the device as many times, against mpg123's, and against the bare
//    waveOut player of 2. playing the WAV as many times, taken turn about. Goals: 1.5x each.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_playback.exe
//   [file.mp3 mpg123-cpu-s plays decoded.wav]
#include "bench/audio/realtime_output.h"
#include "sdk/tunari_module.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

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

double gWallSeconds = 0;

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

// ---- Through the device: our modules against a bare waveOut player ----
const int kRounds = 4;
// The usual bare player's buffers: 8 blocks of 50 ms, as the measurements made from outside
// the bench (CPU share of a real-time play) used.
const int kBareBlocks = 8;
const DWORD kBareBlockMs = 50;
const DWORD kTailWaitMs = 600; // after the last block: what is queued plays out

double BarePlayerCpu(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    double before = ProcessCpuSeconds();
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
        CloseHandle(file);
        CloseHandle(done);
        return -1;
    }
    const DWORD blockBytes = 44100 * 4 * kBareBlockMs / 1000;
    std::vector<char> memory(static_cast<size_t>(blockBytes) * kBareBlocks);
    WAVEHDR blocks[kBareBlocks] = {};
    SetFilePointer(file, 44, nullptr, FILE_BEGIN); // the header Wave() writes
    bool more = true;
    int queued = 0;
    for (int i = 0; i < kBareBlocks; ++i) {
        blocks[i].lpData = memory.data() + static_cast<size_t>(i) * blockBytes;
        blocks[i].dwBufferLength = blockBytes;
        waveOutPrepareHeader(wave, &blocks[i], sizeof blocks[i]);
        blocks[i].dwFlags |= WHDR_DONE;
    }
    while (more || queued > 0) {
        queued = 0;
        for (WAVEHDR &block : blocks) {
            if (!(block.dwFlags & WHDR_DONE)) {
                ++queued;
                continue;
            }
            DWORD got = 0;
            if (!more || !ReadFile(file, block.lpData, blockBytes, &got, nullptr) || got == 0) {
                more = false;
                continue;
            }
            block.dwBufferLength = got;
            block.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveOutWrite(wave, &block, sizeof block);
            ++queued;
        }
        if (queued > 0)
            WaitForSingleObject(done, 1000);
    }
    Sleep(kTailWaitMs);
    waveOutReset(wave);
    for (WAVEHDR &block : blocks)
        waveOutUnprepareHeader(wave, &block, sizeof block);
    waveOutClose(wave);
    double cpu = ProcessCpuSeconds() - before;
    CloseHandle(file);
    CloseHandle(done);
    return cpu;
}

double ModulePlayerCpu(TunariInModule *decoder, TunariOutModule *output, const std::string &path)
{
    gTrackEnded = false;
    decoder->output = output;
    double before = ProcessCpuSeconds();
    if (decoder->play(path.c_str()) != 0)
        return -1;
    while (!gTrackEnded) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    decoder->stop();
    Sleep(kTailWaitMs);
    return ProcessCpuSeconds() - before;
}

// out_zk.dll of the folder, initialised for decoder's window.
TunariOutModule *StartOutput(const testing_support::LoadedModule &module, TunariInModule *decoder)
{
    TunariOutModule *output = testing_support::ExportedPointer<TunariOutModule>(module.Handle(), TUNARI_OUT_EXPORT_NAME);
    output->instance = module.Handle();
    output->window = decoder->window;
    output->initialise();
    return output;
}

bool MeasureMp3(TunariInModule *decoder, const std::string &folder, const std::string &path, double mpg123Cpu,
                int plays, const std::string &decodedWave)
{
    if (waveOutGetNumDevs() == 0 || mpg123Cpu <= 0) {
        printf("no waveOut device or no native figure: the MP3 playing CPU is not measured\n");
        return true;
    }
    testing_support::LoadedModule module(folder + "out_zk.dll");
    TunariOutModule *output = StartOutput(module, decoder);
    double cpu = 0, bareCpu = 0;
    for (int round = 0; round < plays; ++round) {
        double bare = BarePlayerCpu(decodedWave);
        double played = ModulePlayerCpu(decoder, output, path);
        if (played < 0 || bare < 0) {
            printf("a player could not play %s or %s\n", path.c_str(), decodedWave.c_str());
            return false;
        }
        cpu += played;
        bareCpu += bare;
    }
    output->shutDown();
    printf("playing %s into the device %d times: process CPU %.3f s; native mpg123 %.3f s; "
           "a bare waveOut player of its decode %.3f s\n",
           path.c_str(), plays, cpu, mpg123Cpu, bareCpu);
    printf("BENCH|audio: CPU while playing an MP3 against native mpg123|%.3f s CPU|%.3f s native mpg123 into the same "
           "device|%.2fx|<= 1.5x\n",
           cpu, mpg123Cpu, cpu / mpg123Cpu);
    if (bareCpu > 0)
        printf("BENCH|audio: CPU while playing an MP3 against a bare waveOut player of its decode|%.3f s CPU|%.3f s "
               "bare waveOut player|%.2fx|<= 1.5x\n",
               cpu, bareCpu, cpu / bareCpu);
    return true;
}

bool MeasureAgainstBareWaveOut(TunariInModule *decoder, const std::string &folder, const std::string &path)
{
    if (waveOutGetNumDevs() == 0) {
        printf("no waveOut device: the comparison with a bare waveOut player is not measured\n");
        return true;
    }
    testing_support::LoadedModule module(folder + "out_zk.dll");
    TunariOutModule *output = StartOutput(module, decoder);
    // Summed over the rounds: the platform counts CPU time in ticks of 10 ms.
    double oursCpu = 0, bareCpu = 0;
    DWORD start = GetTickCount();
    for (int round = 0; round < kRounds; ++round) {
        double bareRound = BarePlayerCpu(path);
        double oursRound = ModulePlayerCpu(decoder, output, path);
        if (bareRound < 0 || oursRound < 0) {
            printf("a player could not play the file\n");
            return false;
        }
        bareCpu += bareRound;
        oursCpu += oursRound;
    }
    output->shutDown();
    printf("playing %d s of 16-bit stereo WAV into the device %d times each (%.1f s wall in all), process CPU: "
           "IN_RIFF + out_zk %.3f s, bare waveOut player %.3f s\n",
           kSeconds, kRounds, (GetTickCount() - start) / 1000.0, oursCpu, bareCpu);
    if (bareCpu <= 0)
        return false;
    printf("BENCH|audio: CPU playing a WAV through IN_RIFF and out_zk|%.3f s CPU|%.3f s bare waveOut player|%.2fx|"
           "<= 1.3x\n",
           oursCpu, bareCpu, oursCpu / bareCpu);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder.erase(folder.find_last_of('\\') + 1);
    const bool mp3 = argc == 5;
    testing_support::LoadedModule module(folder + (mp3 ? "IN_MPEG.DLL" : "IN_RIFF.DLL"));
    TunariInModule *decoder = testing_support::ExportedPointer<TunariInModule>(module.Handle(), TUNARI_IN_EXPORT_NAME);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = "TunariBenchHost";
    RegisterClassA(&windowClass);
    decoder->window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                      nullptr);
    decoder->instance = module.Handle();
    decoder->initialise();
    decoder->output = &gOutput;
    decoder->setVolume(255);

    if (mp3) {
        bool measured = MeasureMp3(decoder, folder, argv[1], atof(argv[2]), atoi(argv[3]), argv[4]);
        decoder->shutDown();
        return measured ? 0 : 1;
    }
    printf("IN_RIFF.DLL playing %d s at real-time rate\n", kSeconds);
    std::string pcm16 = TempFile("tunari_bench_pcm16.wav", Wave(1, 16));
    bool measured = MeasureWave(decoder, "16-bit PCM (pass-through)", pcm16);
    measured = MeasureWave(decoder, "32-bit float (to 16-bit)", TempFile("tunari_bench_float.wav", Wave(3, 32))) && measured;
    measured = MeasureAgainstBareWaveOut(decoder, folder, pcm16) && measured;
    decoder->shutDown();
    return measured ? 0 : 1;
}
