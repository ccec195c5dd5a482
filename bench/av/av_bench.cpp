// IN_AV.DLL against native ffmpeg, given ffmpeg's figures for the same file (bench/av/run.sh
// measures them):
//   decode FILE LABEL FFMPEG-MS: the time from play() to the track's end with an output of
//     this program that takes everything at once (best of 5), against ffmpeg's decode of the
//     file to raw PCM. Goal: within 1.1x.
//   cpu FILE FFMPEG-CPU-S: the CPU of this whole process while the module plays the file
//     through out_zk.dll into the sound device (run.sh gives it ALSA's file sink), against
//     the CPU of native ffmpeg playing the same file into the same sink. Goal: within 1.5x.
// Run by hand: build-dir/wine-run build-dir/bin/bench_av.exe decode|cpu ...
#include "bench/audio/realtime_output.h"
#include "sdk/tunari_module.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

using namespace bench_audio;

// ---- An output that never fills ----
long long gTaken = 0;
int TUNARI_CALL AtOnceOpen(int, int, int, int, int) { gTaken = 0; return 0; }
int TUNARI_CALL AtOnceWrite(const char *, int bytes) { gTaken += bytes; return 0; }
int TUNARI_CALL AtOnceCanWrite() { return 1 << 22; }
int TUNARI_CALL NotPlaying() { return 0; }
int TUNARI_CALL NoTime() { return 0; }
TunariOutModule gAtOnce = {TUNARI_OUT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, AtOnceOpen, Close, AtOnceWrite, AtOnceCanWrite, NotPlaying, Pause, SetVolume,
                           SetPan, Flush, NoTime, NoTime};

void TUNARI_CALL IgnoreStreamInfo(int, int, int, int) {}

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Plays the file through the decoder to its end; false when it does not start.
bool PlayToEnd(TunariInModule *decoder, const char *file, HANDLE *writer)
{
    if (decoder->play(file) != 0)
        return false;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == TUNARI_WM_TRACK_ENDED)
            break;
        DispatchMessageA(&message);
    }
    if (writer && gDevice.writerThread)
        *writer = OpenThread(THREAD_QUERY_INFORMATION, FALSE, gDevice.writerThread);
    return true;
}

int Decode(TunariInModule *decoder, const char *file, const char *label, double ffmpegMs)
{
    decoder->output = &gAtOnce;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        double start = Now();
        if (!PlayToEnd(decoder, file, nullptr))
            return 1;
        double took = (Now() - start) * 1000;
        decoder->stop();
        best = took < best ? took : best;
    }
    printf("%s: IN_AV.DLL %.1f ms (%lld bytes of PCM), native ffmpeg %.1f ms\n", label, best, gTaken, ffmpegMs);
    printf("BENCH|audio: %s decode through IN_AV against native ffmpeg|%.1f ms|%.1f ms native ffmpeg, whole program|%.2fx|<= 1.1x\n",
           label, best, ffmpegMs, best / ffmpegMs);
    return 0;
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

int Cpu(TunariInModule *decoder, const std::string &folder, const char *file, double ffmpegCpu)
{
    testing_support::LoadedModule outFile(folder + "out_zk.dll");
    TunariOutModule *output = testing_support::ExportedPointer<TunariOutModule>(outFile.Handle(), TUNARI_OUT_EXPORT_NAME);
    static char name[] = "out_zk.dll";
    output->fileName = name;
    output->instance = outFile.Handle();
    output->window = decoder->window;
    output->initialise();
    decoder->output = output;
    double best = 1e300, wall = 0;
    for (int round = 0; round < 3; ++round) {
        double cpuBefore = ProcessCpuSeconds(), start = Now();
        if (!PlayToEnd(decoder, file, nullptr))
            return 1;
        decoder->stop(); // the tail plays out before the output closes its device
        while (output->isPlaying())
            Sleep(5);
        double cpu = ProcessCpuSeconds() - cpuBefore;
        if (cpu < best) {
            best = cpu;
            wall = Now() - start;
        }
    }
    output->shutDown();
    printf("FLAC through IN_AV.DLL and out_zk.dll: %.3f s CPU (%.1f s wall), native ffmpeg into the same sink %.3f s\n",
           best, wall, ffmpegCpu);
    printf("BENCH|audio: CPU while playing a FLAC against native ffmpeg|%.3f s CPU|%.3f s native ffmpeg into the same "
           "sink|%.2fx|<= 1.5x\n", best, ffmpegCpu, best / ffmpegCpu);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 1) {
        // bench/run-all.sh starts every benchmark program once as it is; this one's figures
        // need native ffmpeg's, which bench/av/run.sh measures before it runs it.
        printf("no figures without the native baselines: bench/av/run.sh runs this program with them\n");
        return 0;
    }
    if (argc < 4 || (strcmp(argv[1], "decode") != 0 && strcmp(argv[1], "cpu") != 0) ||
        (strcmp(argv[1], "decode") == 0 && argc < 5)) {
        fprintf(stderr, "usage: bench_av.exe decode FILE LABEL FFMPEG-MS | cpu FILE FFMPEG-CPU-S\n");
        return 2;
    }
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder.erase(folder.find_last_of('\\') + 1);
    testing_support::LoadedModule module(folder + "IN_AV.DLL");
    TunariInModule *decoder = testing_support::ExportedPointer<TunariInModule>(module.Handle(), TUNARI_IN_EXPORT_NAME);
    decoder->window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    decoder->instance = module.Handle();
    decoder->initialise();
    decoder->streamInfo = IgnoreStreamInfo;
    decoder->setVolume(255);
    int result = strcmp(argv[1], "decode") == 0 ? Decode(decoder, argv[2], argv[3], atof(argv[4]))
                                                : Cpu(decoder, folder, argv[2], atof(argv[3]));
    decoder->shutDown();
    return result;
}
