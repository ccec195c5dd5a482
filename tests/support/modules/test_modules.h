/*
 * Test decoder and output modules, built from the SDK header only. One DLL of each kind
 * is built; tests copy it under several names (IN_A.DLL, IN_B.DLL, ...) into a Plugins
 * folder, so each copy is a module with state of its own.
 *
 * A test loads a copy by the same full path the host will use (LoadLibraryA), fetches its
 * state with the export below, sets its behaviour before the host loads it, and reads
 * back what the host did: every call the host makes is appended to log as one line, and
 * initialise() records the host's fields as it saw them.
 */
#ifndef TUNARI_TEST_MODULES_H
#define TUNARI_TEST_MODULES_H

#include <stdint.h>

#include "sdk/tunari_module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_LOG_SIZE 65536
#define TEST_TEXT_SIZE 2048

typedef struct TestDecoderState {
    /* Behaviour, read when the host calls the module. */
    int version;                  /* record version reported (default 257) */
    int flags;                    /* record flags (default 0) */
    int returnNullRecord;         /* tunariGetInModule2 returns null */
    int nullFunctionOffset;       /* a record offset whose pointer stays null (0: none) */
    int nullFunctionOffsetAtInit; /* a record offset whose pointer initialise() clears (0: none) */
    char extensions[512];         /* the list as NUL-separated texts, ended by an empty text */
    char claimSuffix[64];         /* claims names ending in this, case ignored ("" none) */
    int leftByInitialise;         /* the value initialise() leaves in EAX (default 0) */
    char infoTitle[TEST_TEXT_SIZE]; /* what fileInfo writes as title */
    int infoLengthMs;             /* written by fileInfo unless -1 (default -1) */
    int playResult;               /* default 0 */
    int postTrackEndOnPlay;       /* play() posts TUNARI_WM_TRACK_ENDED to its window */
    int trackLengthMs;            /* default -1 */
    int outputTimeMs;             /* default 0 */
    int quiet;                    /* no log lines (for benchmarks) */
    int provideHeaderInfo;        /* offset 152 set (otherwise null) */
    int headerResult;
    char headerTitle[32], headerArtist[32], headerAlbum[32], headerComment[32];
    char headerYear[8], headerGenre[32];
    int headerBitrate, headerSampleRate, headerStereo, headerVbr;

    /* Filled by initialise(): the host's fields as they were when it was called. */
    int initialised;
    HWND windowAtInit;
    HINSTANCE instanceAtInit;
    TunariStreamInfoFn streamInfoAtInit;
    int flagsAtInit;
    void *serviceSlotsAtInit[11];
    TunariLaunchUrlFn launchUrlAtInit;
    TunariStatusFn statusAtInit;
    int lastVolume;
    int lastSeekMs;
    struct TunariOutModule *outputAtPlay; /* offset 148 when play() was called */

    TunariInModule record;
    char log[TEST_LOG_SIZE];
} TestDecoderState;

typedef struct TestOutputState {
    int version;                  /* default 16 */
    int returnNullRecord;
    int nullFunctionOffset;
    int leftByInitialise;         /* the value initialise() leaves in EAX (default 0) */
    int openResult;               /* default 0; below 0 means the device cannot be opened */
    char ownFileName[64];         /* what the module itself puts at offset 8 */

    int initialised;
    char *fileNameAtInit;
    HINSTANCE instanceAtInit;
    HWND windowAtOpen;

    TunariOutModule record;
    char log[TEST_LOG_SIZE];
} TestOutputState;

typedef TestDecoderState *(TUNARI_CALL *TestDecoderStateFn)(void);
typedef TestOutputState *(TUNARI_CALL *TestOutputStateFn)(void);
#define TEST_DECODER_STATE_EXPORT "testDecoderState"
#define TEST_OUTPUT_STATE_EXPORT "testOutputState"

/* Sentinels the modules put at 156 and 160, so a test sees whether the host wrote them. */
#define TEST_UNTOUCHED_LAUNCH ((TunariLaunchUrlFn)(uintptr_t)0x5EED0156)
#define TEST_UNTOUCHED_STATUS ((TunariStatusFn)(uintptr_t)0x5EED0160)

#ifdef __cplusplus
}
#endif

#endif
