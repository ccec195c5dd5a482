// The engine with the modules we ship (IN_AV.DLL, IN_MPEG.DLL, IN_RIFF.DLL, out_zk.dll, out_rb5.dll)
// in a real Plugins folder beside a stand-in control file, each figure against a baseline
// measured in the same run:
//  1. Initialize in a fresh process (this program started anew for each sample, median of
//     several) against the same program with an empty Plugins folder that then makes the
//     platform's first waveOut format query (winmm loaded, 44.1 kHz stereo 16-bit asked of
//     the mapper): a host pays that query's driver loading before its first sound anyway, and
//     our output module's probe makes such a query (of the first device); goal <= 1.2x. Also Initialize repeated
//     inside one process (Deinitialize between, which unloads the modules) against an empty
//     Plugins folder, the goal bounding the time itself;
//  2. AppendM3UToPlaylist of 10,000 and 100,000 real MP3 files (links to one file made by
//     lame), and of 10,000 real WAV, FLAC, M4A and Ogg files, each list alone, against a bare
//     loop of the calls each entry needs of the platform: full path, attributes, one open and
//     a 64-byte read;
//  3. a name of 100,000 characters through AppendFileToPlaylist, SavePlaylist (M3U and
//     PLS) and the header information calls; the goal bounds the time itself.
// Run by hand: wine shipped_bench.exe (from the build's bin folder). One fresh-process sample:
// wine shipped_bench.exe --initialize-once FOLDER modules|query (prints its milliseconds).
#include <windows.h>
#include <mmsystem.h>
#include <oaidl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "engine/engine_client.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"
#include "playlist/store.h"
#include "tests/support/com_test_support.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Bstr;
using testing_support::BuiltFile;
using testing_support::TempDir;
using testing_support::Variant;

constexpr const char* kShippedModules[] = {"IN_AV.DLL", "IN_MPEG.DLL", "IN_RIFF.DLL", "out_zk.dll", "out_rb5.dll"};
constexpr int kFilesPerFolder = 1000;

double MillisecondsOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

class QuietControl : public EngineClient {
public:
    int EventSinkSlotCount() override { return 0; }
    void CallEventSink(int, const EngineEvent&) override {}
    void PlayThroughInterface() override { scripting::Play(this); }
    void ClearPlaylistThroughInterface() override { scripting::ClearPlaylist(); }
};

// A control file (the engine's test anchor) with a Plugins folder beside it.
struct Installation {
    explicit Installation(bool withModules) {
        folder.MakeDir("Plugins");
        testing_support::CopyFileTo(BuiltFile("engine_test_anchor.dll"), folder / "ctl.dll");
        if (withModules) {
            for (const char* module : kShippedModules) {
                testing_support::CopyFileTo(BuiltFile(module), folder / (std::string("Plugins\\") + module));
            }
        }
        control = testing_support::LoadedModule(folder / "ctl.dll");
    }
    TempDir folder;
    testing_support::LoadedModule control{BuiltFile("engine_test_anchor.dll")};
};

double MedianInitialize(const Installation& installation, QuietControl& control) {
    gModuleInstance = installation.control.Handle();
    std::vector<double> samples;
    for (int run = 0; run < 25; ++run) {
        samples.push_back(MillisecondsOf([&] { Initialize(&control); }));
        Deinitialize(&control);
    }
    return Median(samples);
}

constexpr const char* kInitializeOnce = "--initialize-once";
constexpr int kFreshProcessSamples = 9;

// One sample in this fresh process: Initialize with the control file of folder, and with
// "query" after it the platform's first waveOut format query; the milliseconds on stdout.
int InitializeOnce(const std::string& folder, const std::string& mode) {
    QuietControl control;
    testing_support::LoadedModule anchor(folder + "\\ctl.dll");
    gModuleInstance = anchor.Handle();
    double took = MillisecondsOf([&] {
        Initialize(&control);
        if (mode != "query") return;
        HMODULE winmm = LoadLibraryA("winmm.dll");
        using OpenFn = MMRESULT(WINAPI*)(HWAVEOUT*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD);
        auto open = winmm ? reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(winmm, "waveOutOpen")))
                          : nullptr;
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        if (open) open(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
    });
    std::printf("%.3f\n", took);
    Deinitialize(&control);
    return 0;
}

// Starts this program for one fresh-process sample; its milliseconds, or -1.
double FreshProcessSample(const Installation& installation, const char* mode) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command = std::string("\"") + program + "\" " + kInitializeOnce + " \"" +
                          installation.folder.Path() + "\" " + mode;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    bool started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(readEnd);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0 && !output.empty() ? std::atof(output.c_str()) : -1;
}

void BenchInitialize(QuietControl& control) {
    Installation shipped(true);
    Installation empty(false);

    // Turn about, so that the machine's other work falls on both alike.
    std::vector<double> fresh, baseline;
    for (int sample = 0; sample < kFreshProcessSamples; ++sample) {
        fresh.push_back(FreshProcessSample(shipped, "modules"));
        baseline.push_back(FreshProcessSample(empty, "query"));
    }
    double freshModules = Median(fresh), freshBaseline = Median(baseline);
    std::printf("Initialize in a fresh process: shipped modules %.2f ms, empty Plugins folder plus the first waveOut "
                "format query %.2f ms (medians of %d)\n", freshModules, freshBaseline, kFreshProcessSamples);
    if (freshModules > 0 && freshBaseline > 0)
        std::printf("BENCH|engine: Initialize with the shipped modules in a fresh process|%.2f ms|%.2f ms empty "
                    "Plugins folder plus the first waveOut format query|%.2fx|<= 1.2x\n",
                    freshModules, freshBaseline, freshModules / freshBaseline);

    double withModules = MedianInitialize(shipped, control);
    double withNone = MedianInitialize(empty, control);
    // The same with every module file held loaded by this program: what is left is the
    // engine's own work and the modules' initialise and probe, without the platform's loading.
    std::vector<testing_support::LoadedModule> held;
    for (const char* module : kShippedModules) held.emplace_back(shipped.folder / (std::string("Plugins\\") + module));
    double withModulesHeld = MedianInitialize(shipped, control);
    held.clear();
    std::printf("Initialize repeated in one process: shipped modules %.2f ms (%.2f ms when their files are already "
                "loaded), empty Plugins %.2f ms (medians of 25)\n", withModules, withModulesHeld, withNone);
    std::printf("BENCH|engine: Initialize with the shipped modules|%.2f ms|%.2f ms with an empty Plugins folder|"
                "%.2fms|<= 10ms\n", withModules, withNone, withModules);
    std::printf("BENCH|engine: Initialize with the shipped modules already loaded by the process|%.2f ms|%.2f ms with "
                "an empty Plugins folder|%.2fms|-\n", withModulesHeld, withNone, withModulesHeld);
}

std::string SongName(int index, const std::string& extension) {
    char name[32];
    std::snprintf(name, sizeof name, "d%03d\\song%06d.", index / kFilesPerFolder, index);
    return name + extension;
}

// What reading the entry needs of the platform: the full path, its attributes, and one look
// at the file's start.
void BareEntryLoop(const std::vector<std::string>& names) {
    char path[kPathSize];
    char start[64];
    for (const std::string& name : names) {
        GetFullPathNameA(name.c_str(), kPathSize - 1, path, nullptr);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) continue;
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        ReadFile(file, start, sizeof start, &got, nullptr);
        CloseHandle(file);
    }
}

// Lists of links to one real file, each list alone; the growth figure for two sizes.
void BenchRealFiles(const std::string& file, const char* format, const std::vector<int>& sizes) {
    TempDir songs;
    const int largest = sizes.back();
    std::string extension = file.substr(file.rfind('.') + 1);
    std::printf("linking %d files to %s...\n", largest, file.c_str());
    for (int index = 0; index < largest; ++index) {
        if (index % kFilesPerFolder == 0) songs.MakeDir(SongName(index, extension).substr(0, 4));
        std::string path = songs / SongName(index, extension);
        if (!CreateHardLinkA(path.c_str(), file.c_str(), nullptr)) CopyFileA(file.c_str(), path.c_str(), FALSE);
    }
    std::vector<double> times;
    for (int size : sizes) {
        std::vector<std::string> names;
        std::string content;
        for (int index = 0; index < size; ++index) {
            names.push_back(SongName(index, extension));
            content += names.back() + "\r\n";
        }
        std::string playlist = songs / ("list" + std::to_string(size) + ".m3u");
        testing_support::WriteFile(playlist, content);
        Bstr playlistName(testing_support::Wide(playlist).c_str());
        SetCurrentDirectoryA(songs.Path().c_str());

        // Alternating rounds, best of each: the file cache is warm for both. The largest
        // playlist is read once: it takes about a minute.
        double bare = 1e300, appended = 1e300;
        for (int round = 0; round < (size > 10000 ? 1 : 3); ++round) {
            bare = std::min(bare, MillisecondsOf([&] { BareEntryLoop(names); }));
            scripting::ClearPlaylist();
            appended = std::min(appended, MillisecondsOf([&] { scripting::AppendM3UToPlaylist(playlistName); }));
        }
        if (EntryCount() != size) std::printf("  unexpected: %d entries read\n", EntryCount());
        times.push_back(appended);
        std::printf("AppendM3UToPlaylist %6d real %s files %9.1f ms, platform calls only %9.1f ms, ratio %.2f\n",
                    size, format, appended, bare, appended / bare);
        std::printf("BENCH|engine: AppendM3UToPlaylist, %d real %s files|%.1f ms|%.1f ms bare full path, "
                    "attributes, open and 64-byte read|%.2fx|<= 1.3x\n", size, format, appended, bare, appended / bare);
    }
    if (times.size() == 2)
        std::printf("BENCH|engine: AppendM3UToPlaylist growth, 100,000 against 10,000 real files|%.1f ms|%.1f ms|"
                    "%.2fx|<= 11x\n", times[1], times[0], times[1] / times[0]);
    scripting::ClearPlaylist();
    SetCurrentDirectoryA("C:\\");
}

// Every member that takes or reports a name, with one of 100,000 characters.
void BenchLongName(const TempDir& folder) {
    std::wstring longName = testing_support::Wide(folder.Path()) + L"\\" + std::wstring(100000 - 4, L'a') + L".mp3";
    Bstr name(longName.c_str());
    Bstr m3u((longName.substr(0, longName.size() - 4) + L".m3u").c_str());
    Bstr pls((longName.substr(0, longName.size() - 4) + L".pls").c_str());
    std::vector<double> samples;
    for (int run = 0; run < 5; ++run) {
        scripting::ClearPlaylist();
        samples.push_back(MillisecondsOf([&] {
            scripting::AppendFileToPlaylist(name);
            scripting::SavePlaylist(m3u);
            scripting::SavePlaylist(pls);
            Variant isInfos, title, artist, album, comment, year, genre, bitrate, rate, stereo, vbr;
            scripting::GetFileHeaderInfos(name, &isInfos, &title, &artist, &album, &comment, &year, &genre, &bitrate,
                                             &rate, &stereo, &vbr);
            Variant isInfos2, title2, artist2, album2, comment2, year2, genre2, bitrate2, rate2, stereo2, vbr2;
            scripting::GetPlaylistItemHeaderInfos(0, &isInfos2, &title2, &artist2, &album2, &comment2, &year2,
                                                     &genre2, &bitrate2, &rate2, &stereo2, &vbr2);
        }));
    }
    scripting::ClearPlaylist();
    double took = Median(samples);
    std::printf("a 100,000-character name through AppendFileToPlaylist, SavePlaylist and the header calls: %.2f ms\n",
                took);
    std::printf("BENCH|engine: a 100,000-character name through the append, save and header members|%.2f ms|"
                "50 ms bound|%.2fms|< 50ms\n", took, took);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 4 && std::string(argv[1]) == kInitializeOnce) return InitializeOnce(argv[2], argv[3]);
    std::string mp3 = argc > 1 ? argv[1] : testing_support::BinDir() + "\\mpeg_fixtures\\tagged.mp3";
    QuietControl control;
    BenchInitialize(control);

    // The rest runs with the shipped modules loaded, as a page would use them.
    Installation shipped(true);
    gModuleInstance = shipped.control.Handle();
    Initialize(&control);
    BenchLongName(shipped.folder);
    BenchRealFiles(mp3, "MP3", {10000, 100000});
    const std::string av = testing_support::BinDir() + "\\av_fixtures\\";
    const std::pair<const char*, const char*> others[] = {
        {"sweep.wav", "WAV"}, {"sweep.flac", "FLAC"}, {"sweep.m4a", "M4A"}, {"sweep.ogg", "Ogg"}};
    for (const auto& [file, format] : others) BenchRealFiles(av + file, format, {10000});
    Deinitialize(&control);
    ShutdownEngineForUnload();
    return 0;
}
