#include "modules/module_host.h"

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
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

// One slot fewer than the table holds, so the loaders leave the last entry null and a walk over
// the table can stop there.
constexpr int kMaxDecoders = kDecoderSlots - 1;
constexpr int kMaxOutputs = kOutputSlots - 1;
constexpr char kProbedOutput[] = "out_zk.dll";
constexpr char kFallbackOutput[] = "out_rb5.dll";

// Holds refused files as well, with a null record and the reason in refusal. Growth may move the
// entries, so nothing that outlives a load may point into one.
std::vector<ModuleFile> moduleFiles;

// Written by decoder threads, read on the control's thread.
std::atomic<int> streamBitrate{0};
std::atomic<int> streamSampleRate{0};
std::atomic<int> streamChannels{0};

// The service stubs. The C calling convention lets the caller pass any arguments.
void TUNARI_CALL ReturnNothing() {}
int TUNARI_CALL ReturnOne() { return 1; }
int TUNARI_CALL ReturnZero() { return 0; }
// The caller removes the arguments in the C convention, so a stub that reads two of them works for
// longer calls too.
int TUNARI_CALL ReturnSecondArgument(int, int second) { return second; }

template <typename Function>
void* SlotValue(Function function) {
    return reinterpret_cast<void*>(function);
}

// Eleven pointers of four bytes each run from offset 96 to 96 + 10 * 4 = 136, the offsets noted
// beside the stubs. The array reference makes the compiler reject a slot array of another length.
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
    // A value of -1 leaves the earlier one in place: (-1, 48000, 2) changes the rate and channels
    // and keeps the bitrate. The three stores are independent, so a reader may see a new rate
    // beside an old channel count.
    if (bitrate != -1) streamBitrate.store(bitrate, std::memory_order_relaxed);
    if (sampleRate != -1) streamSampleRate.store(sampleRate, std::memory_order_relaxed);
    if (channels != -1) streamChannels.store(channels, std::memory_order_relaxed);
}

// An address that cannot be canonicalised is handed on as it came.
void TUNARI_CALL HandOverLaunchAddress(const char* address) {
    static_assert(kLaunchUrlSize == 16384, "the canonical form is built in 16384 bytes");
    char canonical[kLaunchUrlSize];
    // In and out: the call reads the buffer size here and writes the resulting length back.
    DWORD size = sizeof canonical;
    if (!address) address = "";
    if (InternetCanonicalizeUrlA(address, canonical, &size, ICU_ENCODE_SPACES_ONLY)) {
        StoreLaunchUrl(canonical);
    } else {
        StoreLaunchUrl(address);
    }
    // The address is stored before the message is posted, so it is in place when the window
    // handles the event. Posting does not wait for the window, so the calling decoder is not held
    // up.
    if (gEngine.messageWindow) PostMessageA(gEngine.messageWindow, kMsgEngineEvent, kEventLaunchAddress, 0);
}

// "moduleFolder\Plugins\name"; false when it does not fit a path, or when there is no
// module folder (the path would name the Plugins folder at the root of the current drive).
bool FormPluginPath(char (&path)[MAX_PATH], const char* name) {
    if (!gEngine.moduleFolder[0]) return false;
    int length = std::snprintf(path, sizeof path, "%s\\Plugins\\%s", gEngine.moduleFolder, name);
    // snprintf returns the length the whole text would need, so a path that was cut short shows up
    // as a length of at least MAX_PATH.
    return length > 0 && length < static_cast<int>(sizeof path);
}

// By full path only, so that no file of the same name elsewhere on the search path can
// stand in; the module's own imports are looked for beside it first.
HMODULE LoadPluginFile(const char* name) {
    char path[MAX_PATH];
    if (!FormPluginPath(path, name)) return nullptr;
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

constexpr int kHostBits = sizeof(void*) * 8;

// The bitness a file of Plugins was built for, as its PE header names the machine: 32 or 64,
// or 0 when the file says neither (unreadable, not a PE file, another machine).
int PluginFileBits(const char* name) {
    char path[MAX_PATH];
    if (!FormPluginPath(path, name)) return 0;
    OwnedFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return 0;
    IMAGE_DOS_HEADER dos;
    DWORD read = 0;
    if (!ReadFile(file.Get(), &dos, sizeof dos, &read, nullptr) || read != sizeof dos ||
        dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) {
        return 0;
    }
    struct {
        DWORD signature;
        IMAGE_FILE_HEADER header;
    } pe;
    if (SetFilePointer(file.Get(), dos.e_lfanew, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file.Get(), &pe, sizeof pe, &read, nullptr) || read != sizeof pe ||
        pe.signature != IMAGE_NT_SIGNATURE) {
        return 0;
    }
    switch (pe.header.Machine) {
    case IMAGE_FILE_MACHINE_I386: return 32;
    case IMAGE_FILE_MACHINE_AMD64: return 64;
    default: return 0;
    }
}

// A field of a record the host calls through, with its offset and name for the debugger output.
struct RequiredField {
    int offset;
    const char* name;
};

#define TUNARI_FIELD(record, field, name) {static_cast<int>(offsetof(record, field)), name}
// The order decides which field is reported when several are null. A decoder function the host
// starts calling without a null test of its own belongs in this table.
constexpr RequiredField kDecoderFields[] = {
    TUNARI_FIELD(TunariInModule, extensions, "extension list"),
    TUNARI_FIELD(TunariInModule, initialise, "initialise()"),
    TUNARI_FIELD(TunariInModule, shutDown, "shut down()"),
    TUNARI_FIELD(TunariInModule, fileInfo, "file information()"),
    TUNARI_FIELD(TunariInModule, claims, "claims()"),
    TUNARI_FIELD(TunariInModule, play, "play()"),
    TUNARI_FIELD(TunariInModule, pause, "pause()"),
    TUNARI_FIELD(TunariInModule, resume, "resume()"),
    TUNARI_FIELD(TunariInModule, stop, "stop()"),
    TUNARI_FIELD(TunariInModule, trackLength, "track length()"),
    TUNARI_FIELD(TunariInModule, outputTime, "output time()"),
    TUNARI_FIELD(TunariInModule, seek, "seek()"),
    TUNARI_FIELD(TunariInModule, setVolume, "set volume()"),
    TUNARI_FIELD(TunariInModule, setBalance, "set balance()"),
};
constexpr RequiredField kOutputFields[] = {
    TUNARI_FIELD(TunariOutModule, initialise, "initialise()"),
    TUNARI_FIELD(TunariOutModule, shutDown, "shut down()"),
    TUNARI_FIELD(TunariOutModule, open, "open()"),
    TUNARI_FIELD(TunariOutModule, close, "close()"),
};
#undef TUNARI_FIELD

// The first required field the record leaves null, or null when all are set.
template <typename Record, std::size_t Count>
const RequiredField* MissingField(const Record& record, const RequiredField (&fields)[Count]) {
    for (const RequiredField& field : fields) {
        void* pointer;
        // Copying the pointer's bytes from its offset lets one loop test fields of different
        // pointer types.
        std::memcpy(&pointer, reinterpret_cast<const char*>(&record) + field.offset, sizeof pointer);
        if (!pointer) return &field;
    }
    return nullptr;
}

template <typename Record>
Record* CallRecordExport(FARPROC proc) {
    using Getter = Record*(TUNARI_CALL*)(void);
    return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(proc))();
}

// The one place where what the host took for a module file is given back. Each step
// runs once: what is released is cleared.
void ReleaseModuleFile(ModuleFile& m) {
    // The order matters: shutDown() is code inside the module, so it must run before the library
    // is let go, and the record is not touched after that. The initialised flag keeps shutDown()
    // from being called on a module whose initialise() never ran.
    if (m.initialised && m.record) {
        if (m.kind == ModuleKind::kDecoder) {
            static_cast<TunariInModule*>(m.record)->shutDown();
        } else {
            static_cast<TunariOutModule*>(m.record)->shutDown();
        }
    }
    m.initialised = false;
    if (m.nameBlock) {
        // The cast needs no test of kind, since LoadOutput alone sets nameBlock. Clearing the
        // record's pointer first keeps the module from holding a freed name.
        if (m.record) static_cast<TunariOutModule*>(m.record)->fileName = nullptr;
        GlobalFree(m.nameBlock);
        m.nameBlock = nullptr;
    }
    m.record = nullptr;
    m.file.Reset();
}

// The file is left out; a module author sees why in the debugger output.
template <typename... Arguments>
void Refuse(ModuleFile& m, const char* format, Arguments... arguments) {
    // Releasing comes first, so the arguments must not point into the module's memory. The entry
    // itself stays in moduleFiles, where ModuleFiles() shows the refusal.
    ReleaseModuleFile(m);
    std::snprintf(m.refusal, sizeof m.refusal, format, arguments...);
    char line[MAX_PATH + sizeof m.refusal + 4];
    std::snprintf(line, sizeof line, "%s: %s\n", m.fileName, m.refusal);
    OutputDebugStringA(line);
}

void RefuseMissingField(ModuleFile& m, const char* when, const RequiredField& field) {
    Refuse(m, "%s%s (offset %d) is null", when, field.name, field.offset);
}

// Loads the file and asks its export for the record; false when the file was refused.
template <typename Record>
bool OpenModuleFile(ModuleFile& m, const char* exportName) {
    m.file.Reset(LoadPluginFile(m.fileName));
    if (!m.file.Get()) {
        const DWORD error = GetLastError();
        const int bits = PluginFileBits(m.fileName);
        if (bits && bits != kHostBits) {
            Refuse(m, "is a %d-bit DLL; the %d-bit control loads %d-bit modules only", bits, kHostBits, kHostBits);
        } else {
            Refuse(m, "cannot be loaded (error %lu)", error);
        }
        return false;
    }
    FARPROC proc = GetProcAddress(m.file.Get(), exportName);
    if (!proc) {
        Refuse(m, "exports no %s", exportName);
        return false;
    }
    m.record = CallRecordExport<Record>(proc);
    if (!m.record) {
        Refuse(m, "%s returned null", exportName);
        return false;
    }
    return true;
}

// The reference returned is good only until the next entry is added or any are erased; each loader
// uses it for its one file.
ModuleFile& MeetModuleFile(const char* fileName, ModuleKind kind) {
    moduleFiles.emplace_back();
    ModuleFile& m = moduleFiles.back();
    CopyText(m.fileName, sizeof m.fileName, fileName);
    m.kind = kind;
    return m;
}

void FillDecoderHostFields(TunariInModule& m, HMODULE file) {
    m.instance = file;
    FillServiceSlots(m.serviceSlots);
    // Left null through initialise(); LoadDecoder sets it once the record has passed its second
    // check.
    m.streamInfo = nullptr;
    m.flags &= ~TUNARI_IN_CLEARED_AT_LOAD;
    m.window = gEngine.messageWindow;
    // For lower versions these two fields are left as the module had them.
    if (m.version == TUNARI_IN_VERSION_EXTENDED) {
        m.launchUrl = HandOverLaunchAddress;
        m.status = RelayStatus;
    }
}

// Without GMEM_MOVEABLE the block is fixed, so the handle returned is the address itself.
// ReleaseModuleFile frees it with GlobalFree.
char* GlobalCopy(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, size));
    if (block) std::memcpy(block, text, size);
    return block;
}

// Slot is the next free slot of the decoder table; true when the module took it.
bool LoadDecoder(const char* fileName, int slot) {
    ModuleFile& m = MeetModuleFile(fileName, ModuleKind::kDecoder);
    if (!OpenModuleFile<TunariInModule>(m, TUNARI_IN_EXPORT_NAME)) return false;
    TunariInModule& record = *static_cast<TunariInModule*>(m.record);
    // Lower versions are accepted, whereas LoadOutput demands an exact match.
    if (record.version > TUNARI_IN_VERSION_EXTENDED) {
        Refuse(m, "decoder record version %d is above %d", record.version, TUNARI_IN_VERSION_EXTENDED);
        return false;
    }
    if (const RequiredField* missing = MissingField(record, kDecoderFields)) {
        RefuseMissingField(m, "", *missing);
        return false;
    }
    FillDecoderHostFields(record, m.file.Get());
    // The decoder is already in the table while its initialise() runs, so the failure path below
    // has to take it out again.
    gDecoders[slot] = &record;
    m.initialised = true;
    record.initialise();
    // A module may rewrite its record inside initialise(); what the host calls must still be there.
    if (const RequiredField* missing = MissingField(record, kDecoderFields)) {
        // ReleaseModuleFile would otherwise call through the null shutDown pointer. When another
        // field is the missing one, the flag stays set and the module is still shut down.
        if (!record.shutDown) m.initialised = false;
        // Cleared before the refusal lets the library go, so the table does not keep a pointer
        // into it.
        gDecoders[slot] = nullptr;
        RefuseMissingField(m, "after initialise(), ", *missing);
        return false;
    }
    record.streamInfo = StoreStreamInfo;
    return true;
}

bool LoadOutput(const char* fileName, int slot) {
    ModuleFile& m = MeetModuleFile(fileName, ModuleKind::kOutput);
    if (!OpenModuleFile<TunariOutModule>(m, TUNARI_OUT_EXPORT_NAME)) return false;
    TunariOutModule& record = *static_cast<TunariOutModule*>(m.record);
    if (record.version != TUNARI_OUT_VERSION) {
        Refuse(m, "output record version %d is not %d", record.version, TUNARI_OUT_VERSION);
        return false;
    }
    if (const RequiredField* missing = MissingField(record, kOutputFields)) {
        RefuseMissingField(m, "", *missing);
        return false;
    }
    // The record keeps this pointer for as long as the module is loaded. m.fileName would not do,
    // because it lies inside a vector element that moves when moduleFiles grows.
    m.nameBlock = GlobalCopy(m.fileName);
    if (!m.nameBlock) {
        Refuse(m, "no memory for the copy of its file name");
        return false;
    }
    record.instance = m.file.Get();
    record.fileName = m.nameBlock;
    m.initialised = true;
    record.initialise();
    if (const RequiredField* missing = MissingField(record, kOutputFields)) {
        if (!record.shutDown) m.initialised = false;
        RefuseMissingField(m, "after initialise(), ", *missing);
        return false;
    }
    // Unlike a decoder, an output enters its table only after the second check, so a refusal has
    // no slot to clear.
    gOutputs[slot] = &record;
    return true;
}

// Settles which output name decoders are to use. The probed name stands if the trial open returns
// zero or more, or if that module is not loaded at all; only a negative result switches to the
// fallback, which is not itself looked up here.
void ProbePreferredOutput() {
    CopyText(gPreferredOutput, sizeof gPreferredOutput, kProbedOutput);
    TunariOutModule* probed = FindOutputByName(kProbedOutput);
    if (!probed) return;
    probed->window = gEngine.messageWindow;
    const int opened = probed->open(44100, 2, 16, -1, -1);
    if (opened < 0) {
        CopyText(gPreferredOutput, sizeof gPreferredOutput, kFallbackOutput);
        char line[160];
        std::snprintf(line, sizeof line, "%s: open(44100, 2, 16, -1, -1) returned %d, so decoders write through %s\n",
                      kProbedOutput, opened, kFallbackOutput);
        OutputDebugStringA(line);
    }
    // Reached after a failed open as well as a successful one.
    probed->close();
}

// Gives back every module of a kind, in the order they entered their table, and drops
// them from the list.
void UnloadModules(ModuleKind kind) {
    // Releasing goes in list order and finishes before any entry is erased, so the entries that
    // erase removes hold nothing more. Files refused earlier are dropped here too, and entries of
    // the other kind keep their order.
    for (ModuleFile& m : moduleFiles) {
        if (m.kind == kind) ReleaseModuleFile(m);
    }
    moduleFiles.erase(std::remove_if(moduleFiles.begin(), moduleFiles.end(),
                                     [kind](const ModuleFile& m) { return m.kind == kind; }),
                      moduleFiles.end());
}

// The first empty slot of a table, counting no further than limit.
template <typename Record>
int FirstFreeSlot(Record* const* table, int limit) {
    // A full table gives limit itself, and the loaders' loops then end before loading anything.
    int slot = 0;
    while (slot < limit && table[slot]) ++slot;
    return slot;
}

} // namespace

const std::vector<ModuleFile>& ModuleFiles() { return moduleFiles; }

void ForgetModuleTables() {
    std::memset(gDecoders, 0, sizeof gDecoders);
    std::memset(gOutputs, 0, sizeof gOutputs);
    // The entries give up their library handles first, so that clearing the list does not act on
    // them. No shutDown() is called on this path, unlike in UnloadModules.
    for (ModuleFile& m : moduleFiles) m.file.Release();
    moduleFiles.clear();
}

void LoadDecoderModules() {
    char pattern[MAX_PATH];
    if (!FormPluginPath(pattern, "IN_*.DLL")) return;
    int slot = FirstFreeSlot(gDecoders, kMaxDecoders);
    for (FileSearch search(pattern); search.Found() && slot < kMaxDecoders; search.Next()) {
        // A refused file does not use up the slot: if the second of three files is refused, the
        // other two take slots 0 and 1 of an empty table, with no gap.
        if (LoadDecoder(search.Name(), slot)) ++slot;
    }
}

void LoadOutputModules() {
    char pattern[MAX_PATH];
    if (FormPluginPath(pattern, "OUT_*.DLL")) {
        int slot = FirstFreeSlot(gOutputs, kMaxOutputs);
        for (FileSearch search(pattern); search.Found() && slot < kMaxOutputs; search.Next()) {
            if (LoadOutput(search.Name(), slot)) ++slot;
        }
    }
    // Runs after the loop because it looks the module up among those just loaded. It also runs
    // when no plugin path could be formed, so the preferred name is set either way.
    ProbePreferredOutput();
}

void UnloadDecoderModules() {
    UnloadModules(ModuleKind::kDecoder);
    // The table and gCurrentDecoder point at records belonging to the modules just released, so
    // both must be cleared before anyone uses them again.
    std::memset(gDecoders, 0, sizeof gDecoders);
    gCurrentDecoder = nullptr;
}

void UnloadOutputModules() {
    UnloadModules(ModuleKind::kOutput);
    std::memset(gOutputs, 0, sizeof gOutputs);
}

const char* ModuleFileName(const void* record) {
    for (const ModuleFile& m : moduleFiles) {
        if (m.record && m.record == record) return m.fileName;
    }
    return "";
}

TunariOutModule* FindOutputByName(const char* name) {
    for (const ModuleFile& m : moduleFiles) {
        // Testing the record passes over refused files, which stay in the list under their names.
        if (m.kind == ModuleKind::kOutput && m.record && EqualNoCase(m.fileName, name)) {
            return static_cast<TunariOutModule*>(m.record);
        }
    }
    return nullptr;
}

StreamValues CurrentStreamValues() {
    // Three separate loads, not one snapshot: a decoder reporting at the same moment can leave old
    // and new values side by side.
    return {streamBitrate.load(std::memory_order_relaxed), streamSampleRate.load(std::memory_order_relaxed),
            streamChannels.load(std::memory_order_relaxed)};
}
