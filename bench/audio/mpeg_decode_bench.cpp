// Decoding a 60-second MP3 through IN_MPEG.DLL (its playback thread writing into an output
// module of this program that takes everything at once) against the bare ACM decode of the
// same file, frame by frame, in the same run. Goal: within 1.2x, both above 100x real time.
// Given the milliseconds native mpg123 and ffmpeg take to decode the same file
// (bench/audio/run.sh measures them), it also reports the module against each: goals at
// most 2x mpg123 and 1.2x ffmpeg.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_mpeg_decode.exe [file.mp3 [mpg123-ms ffmpeg-ms]]
// (default: mpeg_fixtures\tone60.mp3 beside the program, made by the test fixtures).
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdio>
#include <cstdlib>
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

// ---- Baselines: the ACM alone from memory, one frame per conversion, or the whole file in
// one (what the platform's codec itself costs) ----
long long DecodeWithAcm(const std::string& name, bool wholeFile) {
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
    long long produced = 0;
    if (wholeFile) {
        uint64_t frames = 2; // the PCM of every frame, and room for the codec's delay
        for (uint64_t at = layout.audioStart; at + 4 <= layout.audioEnd; ++frames) {
            MpegFrameHeader frame;
            if (!ParseFrameHeader(file.data() + at, size_t(layout.audioEnd - at), frame)) break;
            at += uint64_t(frame.frameBytes);
        }
        pcm.resize(size_t(frames * uint64_t(h.samplesPerFrame) * out.nBlockAlign));
        header.pbSrc = file.data() + layout.audioStart;
        header.cbSrcLength = DWORD(layout.audioEnd - layout.audioStart);
        header.pbDst = pcm.data();
        header.cbDstLength = DWORD(pcm.size());
        acmStreamPrepareHeader(stream, &header, 0);
        if (acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END) == 0)
            produced = header.cbDstLengthUsed;
        acmStreamUnprepareHeader(stream, &header, 0);
        acmStreamClose(stream, 0);
        return produced;
    }
    acmStreamPrepareHeader(stream, &header, 0);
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

// ---- File information of an hour of MP3 frames without an information frame: a scan of
// the frame headers, bounded to the first 16 MiB. Goal: a few ms, within 3x of reading
// those bytes in one pass ----
const int kHourCopies = 60;

// The file's frames (after any information frame) 60 times over, in a temporary file.
std::string WriteHourWithoutHeader(const std::vector<uint8_t>& file, const MpegLayout& layout) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "tunari_bench_hour.mp3";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    for (int i = 0; i < kHourCopies; ++i)
        std::fwrite(file.data() + layout.audioStart, 1, size_t(layout.audioEnd - layout.audioStart), f);
    std::fclose(f);
    return path;
}

// The bytes a length scan reads at most, read in one pass as the module reads them.
double ReadPassSeconds(const std::string& path, uint64_t bytes) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<uint8_t> block(256 * 1024);
    DWORD got = 0;
    for (uint64_t done = 0; done < bytes && ReadFile(file, block.data(), DWORD(block.size()), &got, nullptr) && got;)
        done += got;
    CloseHandle(file);
    QueryPerformanceCounter(&t1);
    return Seconds(t0, t1);
}

void ReportHourFileInfo(Decoder& decoder, const std::vector<uint8_t>& file, const MpegLayout& layout) {
    std::string hour = WriteHourWithoutHeader(file, layout);
    if (hour.empty()) return;
    uint64_t hourBytes = (layout.audioEnd - layout.audioStart) * kHourCopies;
    const uint64_t kScanBound = 16ull * 1024 * 1024;
    double bestInfo = 1e9, bestRead = 1e9;
    int length = -1;
    for (int round = 0; round < kRounds; ++round) {
        char title[TUNARI_FILEINFO_TITLE_SIZE];
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        decoder.record->fileInfo(hour.c_str(), title, &length);
        QueryPerformanceCounter(&t1);
        if (Seconds(t0, t1) < bestInfo) bestInfo = Seconds(t0, t1);
        double read = ReadPassSeconds(hour, hourBytes < kScanBound ? hourBytes : kScanBound);
        if (read < bestRead) bestRead = read;
    }
    DeleteFileA(hour.c_str());
    std::printf("  file information of %d minutes without an information frame: %.2f ms (length %d ms)\n",
                kHourCopies * int(layout.lengthMs / 60000), bestInfo * 1000, length);
    std::printf("BENCH|audio: IN_MPEG.DLL file information, an hour of MP3 without a header|%.2f ms|%.2f ms "
                "reading what the scan may read|%.2fx|<= 3x\n",
                bestInfo * 1000, bestRead * 1000, bestInfo / bestRead);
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
    double bestAcm = 1e9, bestModule = 1e9, bestCodec = 1e9;
    long long acmBytes = 0, moduleBytes = 0, codecBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER t0, t1, t2, t3;
        QueryPerformanceCounter(&t0);
        acmBytes = DecodeWithAcm(name, false);
        QueryPerformanceCounter(&t1);
        moduleBytes = DecodeWithModule(decoder, name);
        QueryPerformanceCounter(&t2);
        codecBytes = DecodeWithAcm(name, true);
        QueryPerformanceCounter(&t3);
        if (Seconds(t0, t1) < bestAcm) bestAcm = Seconds(t0, t1);
        if (Seconds(t1, t2) < bestModule) bestModule = Seconds(t1, t2);
        if (Seconds(t2, t3) < bestCodec) bestCodec = Seconds(t2, t3);
    }
    std::printf("MPEG decode of %.1f s of audio (%s), best of %d rounds\n", audioSeconds, name.c_str(), kRounds);
    std::printf("  bare ACM       %8.1f ms  %7.1fx real time  (%lld bytes of PCM)\n", bestAcm * 1000,
                audioSeconds / bestAcm, acmBytes);
    std::printf("  whole file     %8.1f ms  %7.1fx real time  (%lld bytes of PCM, one conversion)\n",
                bestCodec * 1000, audioSeconds / bestCodec, codecBytes);
    std::printf("  IN_MPEG.DLL    %8.1f ms  %7.1fx real time  (%lld bytes of PCM)\n", bestModule * 1000,
                audioSeconds / bestModule, moduleBytes);
    std::printf("  ratio module/ACM: %.2f (goal: at most 1.2; both above 100x real time)\n",
                bestModule / bestAcm);
    if (argc == 4) {
        decoder.record->shutDown();
        const double mpg123Ms = std::atof(argv[2]), ffmpegMs = std::atof(argv[3]);
        std::printf("BENCH|audio: MP3 decode against native mpg123|%.1f ms for %.0f s|%.1f ms mpg123|%.2fx|<= 2x\n",
                    bestModule * 1000, audioSeconds, mpg123Ms, bestModule * 1000 / mpg123Ms);
        std::printf("BENCH|audio: MP3 decode against ffmpeg|%.1f ms for %.0f s|%.1f ms ffmpeg|%.2fx|<= 1.2x\n",
                    bestModule * 1000, audioSeconds, ffmpegMs, bestModule * 1000 / ffmpegMs);
        return 0;
    }
    std::printf("BENCH|audio: IN_MPEG.DLL decode of %.0f s MP3|%.1f ms|%.1f ms bare ACM|%.2fx|<= 1.2x\n", audioSeconds,
                bestModule * 1000, bestAcm * 1000, bestModule / bestAcm);
    std::printf("BENCH|audio: IN_MPEG.DLL decode vs the codec given the whole file at once|%.1f ms|%.1f ms one "
                "conversion|%.2fx|<= 1.2x\n",
                bestModule * 1000, bestCodec * 1000, bestModule / bestCodec);
    std::printf("BENCH|audio: IN_MPEG.DLL decode speed|%.1f ms|%.1f s of audio|%.1fx|> 100x real time\n",
                bestModule * 1000, audioSeconds, audioSeconds / bestModule);
    std::printf("BENCH|audio: bare ACM decode speed|%.1f ms|%.1f s of audio|%.1fx|> 100x real time\n", bestAcm * 1000,
                audioSeconds, audioSeconds / bestAcm);
    ReportHourFileInfo(decoder, head, layout);
    decoder.record->shutDown();
    return 0;
}
