// out_zk.dll against bare waveOut calls of the same format, in the same run (medians):
//  1. the host's probe at Initialize, open(44100, 2, 16, -1, -1) and close, in a module loaded
//     and initialised as the host does; against a bare waveOutOpen and waveOutClose;
//  2. a track change to the same format while the last track's tail plays: close(), open()
//     and the first write of the next track; against closing the device and opening it
//     again with a first block written, as a player that reopens for every track does.
// Needs a waveOut device (bench/run-all.sh gives it ALSA's file sink); without one it says
// so and reports nothing.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_output.exe
#include "sdk/tunari_module.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kRounds = 25;
const int kRate = 44100;
const int kFrameBytes = 4;
const int kTailMs = 200; // what is queued when the track changes

double Milliseconds(const std::function<void()> &work)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

const WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, kRate, kRate * kFrameBytes, kFrameBytes, 16, 0};

// out_zk.dll loaded and initialised as the host does, shut down and unloaded at the end.
class OutZk {
public:
    explicit OutZk(const std::string &path)
        : module_(path), record_(testing_support::ExportedPointer<TunariOutModule>(module_.Handle(),
                                                                                     TUNARI_OUT_EXPORT_NAME))
    {
        record_->instance = module_.Handle();
        record_->initialise();
    }
    ~OutZk() { record_->shutDown(); }
    TunariOutModule *operator->() const { return record_; }
    TunariOutModule *Record() const { return record_; }

private:
    testing_support::LoadedModule module_;
    TunariOutModule *record_;
};

// The probe itself, in a module loaded and initialised as the host does; the load and
// unload around it go into loadMs.
double ProbeMs(const std::string &path, double *loadMs)
{
    double probeMs = 0;
    *loadMs = Milliseconds([&] {
        OutZk output(path);
        probeMs = Milliseconds([&] {
            if (output->open(kRate, 2, 16, -1, -1) >= 0)
                output->close();
        });
    });
    *loadMs -= probeMs;
    return probeMs;
}

double BareOpenCloseMs()
{
    return Milliseconds([] {
        HWAVEOUT wave = nullptr;
        if (waveOutOpen(&wave, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
            waveOutClose(wave);
    });
}

// Queues kTailMs of audio, as the end of a track leaves it.
void QueueTail(TunariOutModule *output, const std::vector<char> &audio)
{
    int bytes = kRate * kFrameBytes * kTailMs / 1000;
    for (int written = 0; written < bytes;) {
        int room = output->canWrite();
        int part = std::min(room, bytes - written);
        if (part > 0 && output->write(audio.data(), part) == 0)
            written += part;
        else
            Sleep(1);
    }
}

double SameFormatChangeMs(TunariOutModule *output, const std::vector<char> &audio, int firstBytes)
{
    output->open(kRate, 2, 16, -1, -1);
    QueueTail(output, audio);
    double ms = Milliseconds([&] {
        output->close();
        output->open(kRate, 2, 16, -1, -1);
        output->write(audio.data(), std::min(firstBytes, output->canWrite()));
    });
    output->close();
    return ms;
}

double BareReopenMs(const std::vector<char> &audio, int firstBytes)
{
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return -1;
    WAVEHDR block = {};
    block.lpData = const_cast<char *>(audio.data());
    block.dwBufferLength = static_cast<DWORD>(firstBytes);
    double ms = Milliseconds([&] {
        waveOutReset(wave);
        waveOutClose(wave);
        waveOutOpen(&wave, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL);
        waveOutPrepareHeader(wave, &block, sizeof block);
        waveOutWrite(wave, &block, sizeof block);
    });
    waveOutReset(wave);
    waveOutUnprepareHeader(wave, &block, sizeof block);
    waveOutClose(wave);
    return ms;
}

} // namespace

int main()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    path.erase(path.find_last_of('\\') + 1);
    path += "out_zk.dll";
    if (waveOutGetNumDevs() == 0) {
        printf("no waveOut device: nothing measured\n");
        return 0;
    }
    BareOpenCloseMs(); // the platform's first use of the device costs more, once per process
    std::vector<double> probe, load, bareProbe, change, bareChange;
    std::vector<char> audio(kRate * kFrameBytes, 0);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<char>(i * 7 >> 2);
    const int firstBytes = kRate * kFrameBytes * 40 / 1000; // one chunk of the playback thread
    {
        OutZk output(path);
        for (int round = 0; round < kRounds; ++round) {
            change.push_back(SameFormatChangeMs(output.Record(), audio, firstBytes));
            bareChange.push_back(BareReopenMs(audio, firstBytes));
        }
    }
    // One after the other: a device just closed makes the next use of it slower for a while.
    for (int round = 0; round < kRounds; ++round)
        bareProbe.push_back(BareOpenCloseMs());
    for (int round = 0; round < kRounds; ++round) {
        double loadMs = 0;
        probe.push_back(ProbeMs(path, &loadMs));
        load.push_back(loadMs);
    }
    double probeMs = Median(probe), bareProbeMs = Median(bareProbe);
    double changeMs = Median(change), bareChangeMs = Median(bareChange);
    printf("out_zk probe (open, close) %.3f ms, its load, initialise, shut down and unload %.3f ms; bare waveOutOpen "
           "and waveOutClose %.3f ms\n",
           probeMs, Median(load), bareProbeMs);
    printf("same-format track change with %d ms queued (close, open, first write) %.3f ms; bare close, reopen "
           "and first write %.3f ms\n",
           kTailMs, changeMs, bareChangeMs);
    printf("BENCH|audio: out_zk probe at Initialize|%.3f ms|%.3f ms bare waveOutOpen and waveOutClose|%.2fx|"
           "<= 1x\n",
           probeMs, bareProbeMs, probeMs / bareProbeMs);
    printf("BENCH|audio: out_zk same-format track change|%.3f ms|%.3f ms bare close and reopen|%.2fx|<= 0.5x\n",
           changeMs, bareChangeMs, changeMs / bareChangeMs);
    return 0;
}
