// The loaded decoder and output modules: discovery in moduleFolder\Plugins, loading, the
// host's fields and callbacks, and unloading.
#pragma once

#include "sdk/tunari_module.h"

constexpr int kDecoderSlots = 512; // at most 511 used: a null always ends the list
constexpr int kOutputSlots = 32;   // at most 31 used

extern TunariInModule* gDecoders[kDecoderSlots];
extern TunariOutModule* gOutputs[kOutputSlots];
extern char gPreferredOutput[128];
// The decoder chosen by the last start attempt, or null.
extern TunariInModule* gCurrentDecoder;

// Empties both tables without unloading anything (Initialize does this first).
void ForgetModuleTables();
// A module file is loaded by its full path only. A file that is not taken into a table
// (no export, null record, wrong version, a null function the host calls, or initialise()
// failing) is unloaded again at once.
void LoadDecoderModules();
void LoadOutputModules();
void UnloadDecoderModules();
void UnloadOutputModules();

// The first loaded output module whose file name equals name without regard to case, or null.
TunariOutModule* FindOutputByName(const char* name);

// The stream values the decoders report through the stream-information callback.
struct StreamValues {
    int bitrate;
    int sampleRate;
    int channels;
};
StreamValues CurrentStreamValues();
