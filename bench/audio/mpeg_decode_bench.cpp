// Decoding a 60-second MP3 through IN_MPEG.DLL (its playback thread writing into an output
// module of this program that takes everything at once) against the bare ACM decode of the
// same file, frame by frame, in the same run. Goal: within 1.2x, both above 100x real time.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_mpeg_decode.exe [file.mp3]
// (default: mpeg_fixtures\tone60.mp3 beside the program, made by the test fixtures).
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/in_mpeg/mpeg_layout.h"
#include "sdk/tunari_module.h"

namespace {

const int kRounds = 7;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\'));
}

std::vector<uint8_t> ReadWhole(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

// ---- Baseline: the ACM alone, one frame per conversion, from memory ----
long long DecodeWithAcm(const std::string& name) {
    std::vector<uint8_t> file = ReadWhole(name);
    MpegLayout layout = DescribeLayout(file.data(), file.size(), 0, file.size());
    if (!layout.valid) return -1;
    const MpegFrameHeader& h = layout.first;
    MPEGLAYER3WAVEFORMAT in = {};
    in.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    in.wfx.nChannels = WORD(h.channels);
    in.wfx.nSamplesPerSec = DWORD(h.sampleRate);
    in.wfx.nAvgBytesPerSec = DWORD(h.bitrateKbps * 125);
    in.wfx.nBlockAlign = 1;
    in.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    in.wID = MPEGLAYER3_ID_MPEG;
    in.nBlockSize = WORD(h.frameBytes);
    in.nFramesPerBlock = 1;
    WAVEFORMATEX out = {WAVE_FORMAT_PCM, WORD(h.channels), DWORD(h.sampleRate),
                        DWORD(h.sampleRate * h.channels * 2), WORD(h.channels * 2), 16, 0};
    HACMSTREAM stream;
    if (acmStreamOpen(&stream, nullptr, &in.wfx, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME)) return -1;
    std::vector<uint8_t> source(4096), pcm(32768);
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof header;
    header.pbSrc = source.data();
    header.cbSrcLength = DWORD(source.size());
    header.pbDst = pcm.data();
    header.cbDstLength = DWORD(pcm.size());
    acmStreamPrepareHeader(stream, &header, 0);
    long long produced = 0;
    for (uint64_t at = layout.audioStart; at + 4 <= layout.audioEnd;) {
        MpegFrameHeader frame;
        if (!ParseFrameHeader(file.data() + at, size_t(layout.audioEnd - at), frame) ||
            at + uint64_t(frame.frameBytes) > layout.audioEnd)
            break;
        std::memcpy(source.data(), file.data() + at, size_t(frame.frameBytes));
        header.cbSrcLength = DWORD(frame.frameBytes);
        if (acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN) == 0)
            produced += header.cbDstLengthUsed;
        at += uint64_t(frame.frameBytes);
    }
    header.cbSrcLength = DWORD(source.size());
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
    return produced;
}

// ---- IN_MPEG.DLL writing into an output that never fills ----
long long gTaken = 0;
int TUNARI_CALL OutOpen(int, int, int, int, int) { gTaken = 0; return 0; }
void TUNARI_CALL OutClose() {}
int TUNARI_CALL OutWrite(const char*, int bytes) { gTaken += bytes; return 0; }
int TUNARI_CALL OutCanWrite() { return 1 << 20; }
int TUNARI_CALL OutIsPlaying() { return 0; }
int TUNARI_CALL OutPause(int) { return 0; }
void TUNARI_CALL OutSetVolume(int) {}
void TUNARI_CALL OutSetPan(int) {}
void TUNARI_CALL OutFlush(int) {}
int TUNARI_CALL OutTime() { return 0; }
void TUNARI_CALL NoService() {}
void TUNARI_CALL IgnoreStreamInfo(int, int, int, int) {}

struct Decoder {
    HMODULE file = nullptr;
    TunariInModule* record = nullptr;
    TunariOutModule output = {};
    HWND window = nullptr;
};

bool LoadDecoder(Decoder& d) {
    d.file = LoadLibraryA((ProgramFolder() + "\\IN_MPEG.DLL").c_str());
    if (!d.file) return false;
    auto get = reinterpret_cast<TunariGetInModuleFn>(
        reinterpret_cast<void*>(GetProcAddress(d.file, TUNARI_IN_EXPORT_NAME)));
    d.record = get ? get() : nullptr;
    if (!d.record) return false;
    d.window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    d.output.version = TUNARI_OUT_VERSION;
    d.output.open = OutOpen;
    d.output.close = OutClose;
    d.output.write = OutWrite;
    d.output.canWrite = OutCanWrite;
    d.output.isPlaying = OutIsPlaying;
    d.output.pause = OutPause;
    d.output.setVolume = OutSetVolume;
    d.output.setPan = OutSetPan;
    d.output.flush = OutFlush;
    d.output.outputTime = OutTime;
    d.output.writtenTime = OutTime;
    d.record->window = d.window;
    d.record->instance = d.file;
    for (void*& slot : d.record->serviceSlots) slot = reinterpret_cast<void*>(NoService);
    d.record->initialise();
    d.record->streamInfo = IgnoreStreamInfo;
    d.record->output = &d.output;
    return true;
}

long long DecodeWithModule(Decoder& d, const std::string& name) {
    if (d.record->play(name.c_str()) != 0) return -1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == TUNARI_WM_TRACK_ENDED) break;
        DispatchMessageA(&message);
    }
    d.record->stop();
    return gTaken;
}

} // namespace

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : ProgramFolder() + "\\mpeg_fixtures\\tone60.mp3";
    std::vector<uint8_t> head = ReadWhole(name);
    MpegLayout layout = DescribeLayout(head.data(), head.size(), 0, head.size());
    if (!layout.valid) {
        std::fprintf(stderr, "no MPEG audio in %s\n", name.c_str());
        return 1;
    }
    Decoder decoder;
    if (!LoadDecoder(decoder)) {
        std::fprintf(stderr, "cannot load IN_MPEG.DLL beside the program\n");
        return 1;
    }
    const double audioSeconds = double(layout.lengthMs) / 1000.0;
    double bestAcm = 1e9, bestModule = 1e9;
    long long acmBytes = 0, moduleBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        acmBytes = DecodeWithAcm(name);
        QueryPerformanceCounter(&t1);
        moduleBytes = DecodeWithModule(decoder, name);
        QueryPerformanceCounter(&t2);
        if (Seconds(t0, t1) < bestAcm) bestAcm = Seconds(t0, t1);
        if (Seconds(t1, t2) < bestModule) bestModule = Seconds(t1, t2);
    }
    decoder.record->shutDown();
    std::printf("MPEG decode of %.1f s of audio (%s), best of %d rounds\n", audioSeconds, name.c_str(), kRounds);
    std::printf("  bare ACM       %8.1f ms  %7.1fx real time  (%lld bytes of PCM)\n", bestAcm * 1000,
                audioSeconds / bestAcm, acmBytes);
    std::printf("  IN_MPEG.DLL    %8.1f ms  %7.1fx real time  (%lld bytes of PCM)\n", bestModule * 1000,
                audioSeconds / bestModule, moduleBytes);
    std::printf("  ratio module/ACM: %.2f (goal: at most 1.2; both above 100x real time)\n",
                bestModule / bestAcm);
    std::printf("BENCH|audio: IN_MPEG.DLL decode of %.0f s MP3|%.1f ms|%.1f ms bare ACM|%.2fx|<= 1.2x\n", audioSeconds,
                bestModule * 1000, bestAcm * 1000, bestModule / bestAcm);
    std::printf("BENCH|audio: IN_MPEG.DLL decode speed|%.1f ms|%.1f s of audio|%.1fx|> 100x real time\n",
                bestModule * 1000, audioSeconds, audioSeconds / bestModule);
    std::printf("BENCH|audio: bare ACM decode speed|%.1f ms|%.1f s of audio|%.1fx|> 100x real time\n", bestAcm * 1000,
                audioSeconds, audioSeconds / bestAcm);
    return 0;
}
