// Times the module host with 100 copies of the test decoder in a real Plugins folder:
// 1. loading them as Initialize does (search, load by full path, record checks, host
//    fields, initialise) and unloading them, against a bare loop of LoadLibraryA +
//    GetProcAddress + call of the export (+ FreeLibrary) over the same files;
// 2. FindDecoder for a name nobody claims or lists, so that the default-extension retry
//    runs, against one claims() call per module.
// Prints ratios (best of a few runs each). Run by hand under wine.
#include <windows.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/text.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "tests/support/modules/test_modules.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kModules = 100;
constexpr int kLoadRuns = 7;
constexpr int kFindCalls = 20000;

template <typename Work>
double BestMilliseconds(int runs, Work work) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void BareLoadLoop(const std::vector<std::string>& paths) {
    std::vector<HMODULE> loaded;
    for (const std::string& path : paths) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) continue;
        auto get = ExportOf<TunariGetInModuleFn>(module, TUNARI_IN_EXPORT_NAME);
        if (get && get()) loaded.push_back(module);
    }
    for (HMODULE module : loaded) FreeLibrary(module);
}

void HostLoad() {
    LoadDecoderModules();
    UnloadDecoderModules();
}

// Every loaded test decoder: silent, claiming nothing; the last one lists "mp3".
void PrepareForFind() {
    for (int slot = 0; gDecoders[slot]; ++slot) {
        TestDecoderState* state = ExportOf<TestDecoderStateFn>(gDecoders[slot]->instance, TEST_DECODER_STATE_EXPORT)();
        state->quiet = 1;
        state->claimSuffix[0] = '\0';
        static const char wave[] = "wav;aif\0Wave\0";
        static const char mpeg[] = "mp3;mp2\0MPEG audio\0";
        if (gDecoders[slot + 1]) {
            std::memcpy(state->extensions, wave, sizeof wave);
        } else {
            std::memcpy(state->extensions, mpeg, sizeof mpeg);
        }
    }
}

} // namespace

int main() {
    testing_support::TempDir folder;
    std::string plugins = folder.MakeDir("Plugins");
    std::vector<std::string> paths;
    for (int i = 0; i < kModules; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "IN_%03d.DLL", i);
        paths.push_back(plugins + "\\" + name);
        testing_support::CopyFileTo(testing_support::BuiltFile("tunari_test_decoder.dll"), paths.back());
    }
    CopyText(gEngine.moduleFolder, sizeof gEngine.moduleFolder, folder.Path().c_str());

    // Warm both paths once (file cache, loader), then alternate measurements.
    BareLoadLoop(paths);
    HostLoad();
    double bare = BestMilliseconds(kLoadRuns, [&] { BareLoadLoop(paths); });
    double host = BestMilliseconds(kLoadRuns, HostLoad);
    bare = std::min(bare, BestMilliseconds(kLoadRuns, [&] { BareLoadLoop(paths); }));
    host = std::min(host, BestMilliseconds(kLoadRuns, HostLoad));
    std::printf("load %d decoders: host %.2f ms, bare LoadLibraryA+GetProcAddress+call %.2f ms, ratio %.3f\n",
                kModules, host, bare, host / bare);
    std::printf("BENCH|modules: load %d decoders|%.2f ms|%.2f ms bare LoadLibraryA loop|%.2fx|<= 1.2x\n", kModules,
                host, bare, host / bare);

    LoadDecoderModules();
    PrepareForFind();
    TunariInModule* found = FindDecoder("C:\\music\\track.xyz");
    if (!found || found != gDecoders[kModules - 1]) {
        std::printf("unexpected selection\n");
        return 1;
    }
    volatile int sink = 0;
    double claimsOnce = BestMilliseconds(5, [&] {
        for (int call = 0; call < kFindCalls; ++call) {
            for (int slot = 0; gDecoders[slot]; ++slot) sink = sink + gDecoders[slot]->claims("C:\\music\\track.xyz");
        }
    });
    double find = BestMilliseconds(5, [&] {
        for (int call = 0; call < kFindCalls; ++call) sink = sink + (FindDecoder("C:\\music\\track.xyz") != nullptr);
    });
    std::printf("FindDecoder with the retry, %d modules: %.3f us per call, one claims() per module %.3f us, "
                "ratio %.3f\n",
                kModules, find * 1000 / kFindCalls, claimsOnce * 1000 / kFindCalls, find / claimsOnce);
    std::printf("BENCH|modules: FindDecoder with retry, %d modules|%.3f us/call|%.3f us one claims() each|%.2fx|-\n",
                kModules, find * 1000 / kFindCalls, claimsOnce * 1000 / kFindCalls, find / claimsOnce);
    UnloadDecoderModules();
    return 0;
}
