#include "modules/module_host.h"

#include <wininet.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/notices.h"
#include "core/text.h"
#include "core/file_search.h"

TunariInModule* gDecoders[kDecoderSlots];
TunariOutModule* gOutputs[kOutputSlots];
char gPreferredOutput[128] = "out_lyre.dll";
TunariInModule* gCurrentDecoder;

namespace {

constexpr int kMaxDecoders = kDecoderSlots - 1;
constexpr int kMaxOutputs = kOutputSlots - 1;
constexpr char kProbedOutput[] = "out_zk.dll";
constexpr char kFallbackOutput[] = "out_rb5.dll";

// What the host itself took for each table slot, so that unloading releases exactly that,
// whatever a module later wrote into its record.
HMODULE decoderFiles[kDecoderSlots];
struct LoadedOutput {
    HMODULE file;
    char* name; // GlobalAlloc block, also stored at offset 8 of the record
};
LoadedOutput outputFiles[kOutputSlots];

// Written by decoder threads, read on the control's thread.
std::atomic<int> streamBitrate{0};
std::atomic<int> streamSampleRate{0};
std::atomic<int> streamChannels{0};

// The service stubs. The C calling convention lets the caller pass any arguments.
void TUNARI_CALL ReturnNothing() {}
int TUNARI_CALL ReturnOne() { return 1; }
int TUNARI_CALL ReturnZero() { return 0; }
int TUNARI_CALL ReturnSecondArgument(int, int second) { return second; }

template <typename Function>
void* SlotValue(Function function) {
    return reinterpret_cast<void*>(function);
}

void FillServiceSlots(void* (&slots)[11]) {
    void* const stubs[11] = {
        SlotValue(ReturnNothing), SlotValue(ReturnNothing), SlotValue(ReturnNothing), // 96..104
        SlotValue(ReturnOne),                                                        // 108
        SlotValue(ReturnZero),                                                       // 112
        SlotValue(ReturnNothing),                                                    // 116
        SlotValue(ReturnZero), SlotValue(ReturnZero),                                // 120, 124
        SlotValue(ReturnNothing),                                                    // 128
        SlotValue(ReturnZero),                                                       // 132
        SlotValue(ReturnSecondArgument),                                             // 136
    };
    std::memcpy(slots, stubs, sizeof stubs);
}

void TUNARI_CALL StoreStreamInfo(int bitrate, int sampleRate, int channels, int) {
    if (bitrate != -1) streamBitrate.store(bitrate, std::memory_order_relaxed);
    if (sampleRate != -1) streamSampleRate.store(sampleRate, std::memory_order_relaxed);
    if (channels != -1) streamChannels.store(channels, std::memory_order_relaxed);
}

// An address that cannot be canonicalised is handed on as it came.
void TUNARI_CALL HandOverLaunchAddress(const char* address) {
    static_assert(kLaunchUrlSize == 16384, "the canonical form is built in 16384 bytes");
    char canonical[kLaunchUrlSize];
    DWORD size = sizeof canonical;
    if (!address) address = "";
    if (InternetCanonicalizeUrlA(address, canonical, &size, ICU_ENCODE_SPACES_ONLY)) {
        StoreLaunchUrl(canonical);
    } else {
        StoreLaunchUrl(address);
    }
    if (gEngine.messageWindow) PostMessageA(gEngine.messageWindow, kMsgEngineEvent, kEventLaunchAddress, 0);
}

// "moduleFolder\Plugins\name"; false when it does not fit a path, or when there is no
// module folder (the path would name the Plugins folder at the root of the current drive).
bool FormPluginPath(char (&path)[MAX_PATH], const char* name) {
    if (!gEngine.moduleFolder[0]) return false;
    int length = std::snprintf(path, sizeof path, "%s\\Plugins\\%s", gEngine.moduleFolder, name);
    return length > 0 && length < static_cast<int>(sizeof path);
}

// By full path only, so that no file of the same name elsewhere on the search path can
// stand in; the module's own imports are looked for beside it first.
HMODULE LoadPluginFile(const char* name) {
    char path[MAX_PATH];
    if (!FormPluginPath(path, name)) return nullptr;
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Record>
Record* RecordOf(HMODULE file, const char* exportName) {
    using Getter = Record*(TUNARI_CALL*)(void);
    FARPROC proc = GetProcAddress(file, exportName);
    if (!proc) return nullptr;
    return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(proc))();
}

bool AcceptableDecoder(const TunariInModule* m) {
    return m && m->version <= TUNARI_IN_VERSION_EXTENDED && m->extensions && m->initialise && m->shutDown &&
           m->fileInfo && m->claims && m->play && m->pause && m->resume && m->stop && m->trackLength &&
           m->outputTime && m->seek && m->setVolume && m->setBalance;
}

bool AcceptableOutput(const TunariOutModule* m) {
    return m && m->version == TUNARI_OUT_VERSION && m->initialise && m->shutDown && m->open && m->close;
}

void FillDecoderHostFields(TunariInModule& m, HMODULE file) {
    m.instance = file;
    FillServiceSlots(m.serviceSlots);
    m.streamInfo = nullptr;
    m.flags &= ~TUNARI_IN_CLEARED_AT_LOAD;
    m.window = gEngine.messageWindow;
    if (m.version == TUNARI_IN_VERSION_EXTENDED) {
        m.launchUrl = HandOverLaunchAddress;
        m.status = RelayStatus;
    }
}

char* GlobalCopy(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, size));
    if (block) std::memcpy(block, text, size);
    return block;
}

template <typename Record, int Slots>
int FirstFreeSlot(Record* (&table)[Slots]) {
    int slot = 0;
    while (slot < Slots && table[slot]) ++slot;
    return slot;
}

// True when the decoder was taken into the table at slot.
bool LoadDecoder(const char* name, int slot) {
    HMODULE file = LoadPluginFile(name);
    if (!file) return false;
    TunariInModule* m = RecordOf<TunariInModule>(file, TUNARI_IN_EXPORT_NAME);
    if (!AcceptableDecoder(m)) {
        FreeLibrary(file);
        return false;
    }
    FillDecoderHostFields(*m, file);
    gDecoders[slot] = m;
    decoderFiles[slot] = file;
    const bool ready = m->initialise() == 0;
    // A module may rewrite its record inside initialise(); what the host calls must still be there.
    const bool stillAcceptable = AcceptableDecoder(m);
    if (!ready || !stillAcceptable) {
        if (ready && m->shutDown) m->shutDown();
        gDecoders[slot] = nullptr;
        decoderFiles[slot] = nullptr;
        FreeLibrary(file);
        return false;
    }
    m->streamInfo = StoreStreamInfo;
    return true;
}

bool LoadOutput(const char* name, int slot) {
    HMODULE file = LoadPluginFile(name);
    if (!file) return false;
    TunariOutModule* m = RecordOf<TunariOutModule>(file, TUNARI_OUT_EXPORT_NAME);
    char* nameCopy = AcceptableOutput(m) ? GlobalCopy(name) : nullptr;
    if (!nameCopy) {
        FreeLibrary(file);
        return false;
    }
    m->instance = file;
    m->fileName = nameCopy;
    const bool ready = m->initialise() == 0;
    const bool stillAcceptable = AcceptableOutput(m);
    if (!ready || !stillAcceptable) {
        if (ready && m->shutDown) m->shutDown();
        GlobalFree(nameCopy);
        FreeLibrary(file);
        return false;
    }
    gOutputs[slot] = m;
    outputFiles[slot] = {file, nameCopy};
    return true;
}

void ProbePreferredOutput() {
    CopyText(gPreferredOutput, sizeof gPreferredOutput, kProbedOutput);
    TunariOutModule* probed = FindOutputByName(kProbedOutput);
    if (!probed) return;
    probed->window = gEngine.messageWindow;
    if (probed->open(44100, 2, 16, -1, -1) < 0) CopyText(gPreferredOutput, sizeof gPreferredOutput, kFallbackOutput);
    probed->close();
}

} // namespace

void ForgetModuleTables() {
    std::memset(gDecoders, 0, sizeof gDecoders);
    std::memset(decoderFiles, 0, sizeof decoderFiles);
    std::memset(gOutputs, 0, sizeof gOutputs);
    std::memset(outputFiles, 0, sizeof outputFiles);
}

void LoadDecoderModules() {
    char pattern[MAX_PATH];
    if (!FormPluginPath(pattern, "IN_*.DLL")) return;
    int slot = FirstFreeSlot(gDecoders);
    for (FileSearch search(pattern); search.Found() && slot < kMaxDecoders; search.Next()) {
        if (LoadDecoder(search.Name(), slot)) ++slot;
    }
}

void LoadOutputModules() {
    char pattern[MAX_PATH];
    if (FormPluginPath(pattern, "OUT_*.DLL")) {
        int slot = FirstFreeSlot(gOutputs);
        for (FileSearch search(pattern); search.Found() && slot < kMaxOutputs; search.Next()) {
            if (LoadOutput(search.Name(), slot)) ++slot;
        }
    }
    ProbePreferredOutput();
}

void UnloadDecoderModules() {
    for (int slot = 0; slot < kDecoderSlots && gDecoders[slot]; ++slot) {
        gDecoders[slot]->shutDown();
        FreeLibrary(decoderFiles[slot]);
        gDecoders[slot] = nullptr;
        decoderFiles[slot] = nullptr;
    }
    gCurrentDecoder = nullptr;
}

void UnloadOutputModules() {
    for (int slot = 0; slot < kOutputSlots && gOutputs[slot]; ++slot) {
        gOutputs[slot]->shutDown();
        GlobalFree(outputFiles[slot].name);
        gOutputs[slot]->fileName = nullptr;
        FreeLibrary(outputFiles[slot].file);
        gOutputs[slot] = nullptr;
        outputFiles[slot] = {};
    }
}

TunariOutModule* FindOutputByName(const char* name) {
    for (int slot = 0; slot < kOutputSlots && gOutputs[slot]; ++slot) {
        if (EqualNoCase(outputFiles[slot].name, name)) return gOutputs[slot];
    }
    return nullptr;
}

StreamValues CurrentStreamValues() {
    return {streamBitrate.load(std::memory_order_relaxed), streamSampleRate.load(std::memory_order_relaxed),
            streamChannels.load(std::memory_order_relaxed)};
}
