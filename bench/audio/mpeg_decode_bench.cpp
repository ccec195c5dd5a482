// Decoding an MP3 through IN_MPEG.DLL (its playback thread writing into an output module of
// this program that takes everything at once) against libmpg123 alone decoding the same
// file from memory, in the same run. Goal: within 1.2x, above 100x real time.
// Given the milliseconds native mpg123 and ffmpeg take to decode the same file as whole
// programs (bench/audio/run.sh measures them on a 5-minute VBR file), it reports the module
// against each instead: goals at most 1.5x mpg123 and 1.1x ffmpeg.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_mpeg_decode.exe [file.mp3 [mpg123-ms ffmpeg-ms]]
// (default: mpeg_fixtures\tone60.mp3 beside the program, made by the test fixtures).
#include <windows.h>

#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/in_mpeg/mpeg_layout.h"
#include "sdk/tunari_module.h"

namespace {

// Each measurement is repeated this often and the shortest time kept, so a round slowed by other
// work on the machine does not count.
const int kRounds = 7;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// The folder comes back without its final backslash, so callers add one: C:\b\x.exe gives C:\b.
std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\'));
}

// A file that cannot be opened gives the same empty vector as an empty file; main() and
// DecodeWithAcm() notice it through layout.valid.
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

// ---- Baseline: libmpg123 alone, the whole file from memory through the feed interface
// the module uses, into a buffer of the size the module's playback thread asks for ----
long long DecodeWithLibrary(const std::vector<uint8_t>& file) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) return -1;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long long produced = 0;
    if (mpg123_open_feed(handle) == MPG123_OK && mpg123_feed(handle, file.data(), file.size()) == MPG123_OK) {
        std::vector<unsigned char> pcm(16384);
        for (;;) {
            size_t done = 0;
            int result = mpg123_read(handle, pcm.data(), pcm.size(), &done);
            produced += (long long)done;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
    }
    mpg123_delete(handle);
    return produced;
}

// ---- IN_MPEG.DLL writing into an output that never fills ----
long long gTaken = 0;
int TUNARI_CALL OutOpen(int, int, int, int, int) { gTaken = 0; return 0; }
void TUNARI_CALL OutClose() {}
int TUNARI_CALL OutWrite(const char*, int bytes) { gTaken += bytes; return 0; }
// Reports 1048576 free bytes whatever was written, so the module never finds the output full and
// its own speed sets the pace.
int TUNARI_CALL OutCanWrite() { return 1 << 20; }
// Nothing ever counts as still playing, so a module that waits for its output to drain has nothing
// to wait for.
int TUNARI_CALL OutIsPlaying() { return 0; }
int TUNARI_CALL OutPause(int) { return 0; }
void TUNARI_CALL OutSetVolume(int) {}
void TUNARI_CALL OutSetPan(int) {}
void TUNARI_CALL OutFlush(int) {}
int TUNARI_CALL OutTime() { return 0; }
void TUNARI_CALL NoService() {}
void TUNARI_CALL IgnoreStreamInfo(int, int, int, int) {}

// The module keeps a pointer to the output member after LoadDecoder(), so a Decoder must stay
// where it is and outlive playback; a copy would leave the module using the old one.
struct Decoder {
    HMODULE file = nullptr;
    TunariInModule* record = nullptr;
    TunariOutModule output = {};
    HWND window = nullptr;
};

// False when the DLL, its export or the record is missing. Window, instance and service slots are
// filled before initialise(), the stream callback and output after it, and all of them before the
// first play().
bool LoadDecoder(Decoder& d) {
    d.file = LoadLibraryA((ProgramFolder() + "\\IN_MPEG.DLL").c_str());
    if (!d.file) return false;
    auto get = reinterpret_cast<TunariGetInModuleFn>(
        reinterpret_cast<void*>(GetProcAddress(d.file, TUNARI_IN_EXPORT_NAME)));
    d.record = get ? get() : nullptr;
    if (!d.record) return false;
    // A message-only window of a system class needs no class registration. It belongs to the
    // calling thread, so DecodeWithModule() must run on that same thread to receive its messages.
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

// Starts playback and pumps messages until the module reports the end of the track. GetMessageA()
// returns posted messages only, so the end must arrive as a posted one. stop() falls inside the
// caller's timing.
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
    // Gives an empty string if the file cannot be created. The name is fixed, so a file left by an
    // earlier run is overwritten; the caller deletes it.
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
    // Ends at the limit, on a failed read or at the end of the file. Reads are whole blocks of 256
    // KiB: 16 MiB takes exactly 64, while another limit may be passed by part of a block.
    for (uint64_t done = 0; done < bytes && ReadFile(file, block.data(), DWORD(block.size()), &got, nullptr) && got;)
        done += got;
    CloseHandle(file);
    QueryPerformanceCounter(&t1);
    return Seconds(t0, t1);
}

void ReportHourFileInfo(Decoder& decoder, const std::vector<uint8_t>& file, const MpegLayout& layout) {
    std::string hour = WriteHourWithoutHeader(file, layout);
    if (hour.empty()) return;
    // A minute at 128 kbps is 960000 bytes, so the hour is 57600000 and the bound below applies;
    // at 32 kbps it is 14400000 and the whole file is read.
    uint64_t hourBytes = (layout.audioEnd - layout.audioStart) * kHourCopies;
    // Repeats the limit of the module's scan; if that changes, this must follow, or the ratio
    // compares different amounts of data.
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
    // Fields between the bars are the name, the measured value, what it is compared with, the
    // ratio and the goal.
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
    double bestLibrary = 1e9, bestModule = 1e9;
    long long libraryBytes = 0, moduleBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        libraryBytes = DecodeWithLibrary(head);
        QueryPerformanceCounter(&t1);
        moduleBytes = DecodeWithModule(decoder, name);
        QueryPerformanceCounter(&t2);
        if (Seconds(t0, t1) < bestLibrary) bestLibrary = Seconds(t0, t1);
        if (Seconds(t1, t2) < bestModule) bestModule = Seconds(t1, t2);
    }
    std::printf("MPEG decode of %.1f s of audio (%s), best of %d rounds\n", audioSeconds, name.c_str(), kRounds);
    std::printf("  libmpg123 alone %8.1f ms  %7.1fx real time  (%lld bytes of PCM, the file from memory)\n",
                bestLibrary * 1000, audioSeconds / bestLibrary, libraryBytes);
    std::printf("  IN_MPEG.DLL     %8.1f ms  %7.1fx real time  (%lld bytes of PCM)\n", bestModule * 1000,
                audioSeconds / bestModule, moduleBytes);
    if (argc == 4) {
        decoder.record->shutDown();
        const double mpg123Ms = std::atof(argv[2]), ffmpegMs = std::atof(argv[3]);
        std::printf("BENCH|audio: MP3 decode against native mpg123|%.1f ms for %.0f s VBR|%.1f ms mpg123, whole "
                    "program|%.2fx|<= 1.5x\n",
                    bestModule * 1000, audioSeconds, mpg123Ms, bestModule * 1000 / mpg123Ms);
        std::printf("BENCH|audio: MP3 decode against ffmpeg|%.1f ms for %.0f s VBR|%.1f ms ffmpeg, whole "
                    "program|%.2fx|<= 1.1x\n",
                    bestModule * 1000, audioSeconds, ffmpegMs, bestModule * 1000 / ffmpegMs);
        return 0;
    }
    std::printf("BENCH|audio: IN_MPEG.DLL decode of %.0f s MP3 against libmpg123 alone|%.1f ms|%.1f ms libmpg123 "
                "from memory|%.2fx|<= 1.2x\n",
                audioSeconds, bestModule * 1000, bestLibrary * 1000, bestModule / bestLibrary);
    std::printf("BENCH|audio: IN_MPEG.DLL decode speed|%.1f ms|%.1f s of audio|%.1fx|> 100x real time\n",
                bestModule * 1000, audioSeconds, audioSeconds / bestModule);
    ReportHourFileInfo(decoder, head, layout);
    decoder.record->shutDown();
    return 0;
}
