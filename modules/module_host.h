// The loaded decoder and output modules: discovery in moduleFolder\Plugins, loading, the
// host's fields and callbacks, and unloading.
//
// The host keeps one record per module file it has met (ModuleFile): what it took for the
// file is owned there and released in one place. The decoder and output tables are views
// of that list, in the order the modules entered them.
#pragma once

#include <vector>

#include "core/owned_handle.h"
#include "sdk/tunari_module.h"

constexpr int kDecoderSlots = 512; // at most 511 used: a null always ends the list
constexpr int kOutputSlots = 32;   // at most 31 used

extern TunariInModule* gDecoders[kDecoderSlots];
extern TunariOutModule* gOutputs[kOutputSlots];
extern char gPreferredOutput[128];
// The decoder chosen by the last start attempt, or null.
extern TunariInModule* gCurrentDecoder;

enum class ModuleKind { kDecoder, kOutput };

struct ModuleFile {
    char fileName[MAX_PATH] = {}; // as the directory search returned it
    ModuleKind kind = ModuleKind::kDecoder;
    OwnedModule file;             // the host's own load; empty once refused or unloaded
    void* record = nullptr;       // the module's record while it is in its table
    char* nameBlock = nullptr;    // an output's GlobalAlloc copy of fileName, at offset 8
    bool initialised = false;     // initialise() was called, so shutDown() is due
    char refusal[160] = {};       // why the host skipped the file; empty when it was taken
};

// Every module file met since the tables were last emptied, in the order met.
const std::vector<ModuleFile>& ModuleFiles();

// Empties both tables and the list without unloading anything (Initialize does this first:
// the earlier loads are never undone).
void ForgetModuleTables();
// A module file is loaded by its full path only. A file that is not taken into a table
// (built for the other bitness, no export, null record, wrong version, a null function the
// host calls) is unloaded again at once, and the reason is written to the debugger output
// as "file name: reason".
void LoadDecoderModules();
void LoadOutputModules();
void UnloadDecoderModules();
void UnloadOutputModules();

// The file name of the module whose record is in a table, or "" for another record.
const char* ModuleFileName(const void* record);

// The first loaded output module whose file name equals name without regard to case, or null.
TunariOutModule* FindOutputByName(const char* name);

// The stream values the decoders report through the stream-information callback.
struct StreamValues {
    int bitrate;
    int sampleRate;
    int channels;
};
StreamValues CurrentStreamValues();
