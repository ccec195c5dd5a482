/*
 * Test decoder and output modules, built from the SDK header only. One DLL of each kind
 * is built; tests copy it under several names (IN_A.DLL, IN_B.DLL, ...) into a Plugins
 * folder, so each copy is a module with state of its own.
 *
 * A test loads a copy by the same full path the host will use (LoadLibraryA), fetches its
 * state with the export below, sets its behaviour before the host loads it, and reads
 * back what the host did: every call the host makes is counted and appended to log as one
 * line, and initialise() records the host's fields as it saw them.
 *
 * What the decoder's play() does is the state's playMode. In every mode but the first, the
 * track plays on a thread of the module's own, made by the first play() and ended by
 * shutDown(); between tracks it waits for the next. stop() ends the track and waits until
 * the thread is idle (except in TEST_PLAY_LATE), delivering the messages sent to the
 * host's thread meanwhile, since the thread may be inside the status callback.
 *
 * In TEST_PLAY_TRACK_FILE, what a track does is written in the track file itself, one
 * "key=value" a line; fileInfo() and headerInfo() read it too:
 *   result=N        what play() returns (default 0)
 *   endms=N         the thread posts the track end (1026) N ms after the start; without this
 *                   line the track never ends on its own
 *   title=T         the title fileInfo() reports (also, while playing, for the null name)
 *   lengthms=N      the length fileInfo() reports
 *   stream=B,S,C    the thread calls the stream-information callback with (B, S, C, 0)
 *   launch=A        the thread calls the launch-address callback with A
 *   status=C,V      the thread calls the status callback (several lines: in order)
 *   header=R|title|artist|album|comment|year|genre|bitrate|srate|stereo|vbr
 *                   what the header-information function answers (R is its result)
 * The thread makes its callbacks in the order stream, launch, status, then waits for endms.
 * With the environment variable TUNARI_TEST_DECODER_TRACK_FILES set, a decoder whose state no
 * test set plays in TEST_PLAY_TRACK_FILE and claims the names ending in .trk.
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
#define TEST_STORM_ADDRESSES 8
#define TEST_STORM_STATUS_CODE 7777

enum TestPlayMode {
    TEST_PLAY_AT_ONCE,    /* play() answers playResult, and posts the track end at once when
                           * postTrackEndOnPlay is set; nothing runs on a thread */
    TEST_PLAY_TRACK_FILE, /* the track file named says what the thread does (see above) */
    TEST_PLAY_STORM,      /* until stop() or stormCalls calls, the thread alternates the
                           * launch-address callback (cycling through stormAddresses) and
                           * the status callback (TEST_STORM_STATUS_CODE, the call's number) */
    TEST_PLAY_LATE,       /* the thread waits for stop(), which does not wait for it, and
                           * posts the track end lateMs after it */
};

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
    int playMode;                 /* a TestPlayMode (default TEST_PLAY_AT_ONCE) */
    int stormCalls;               /* TEST_PLAY_STORM: the callbacks of one play at most */
    const char *stormAddresses[TEST_STORM_ADDRESSES]; /* null ends the list */
    int lateMs;                   /* TEST_PLAY_LATE: the track end's delay after stop() */
    void (*onPlay)(const char *name); /* called on entry to play() */
    void (*onTrackEndPosting)(void);  /* called on the thread just before it posts the track end */
    int quiet;                    /* no log lines (for benchmarks) */
    int provideHeaderInfo;        /* offset 152 set (otherwise null) */
    int headerResult;
    char headerTitle[32], headerArtist[32], headerAlbum[32], headerComment[32];
    char headerYear[8], headerGenre[32];
    int headerBitrate, headerSampleRate, headerStereo, headerVbr;

    /* Counted by the module. */
    volatile LONG initialiseCalls, shutDownCalls, playCalls, stopCalls, pauseCalls, resumeCalls;
    volatile LONG launchCalls, statusCalls; /* callbacks the thread made that came back */
    volatile LONG latePosts;      /* track ends posted after stop() */
    volatile LONG waitTimeouts;   /* the thread was not idle in time and was ended */
    LONGLONG stopTicks;           /* performance-counter ticks spent in stop() */

    /* Filled by initialise(): the host's fields as they were when it was called. */
    HWND windowAtInit;
    HINSTANCE instanceAtInit;
    TunariStreamInfoFn streamInfoAtInit;
    int flagsAtInit;
    void *serviceSlotsAtInit[11];
    TunariLaunchUrlFn launchUrlAtInit;
    TunariStatusFn statusAtInit;
    int lastVolume;
    int lastBalance;
    int lastSeekMs;
    struct TunariOutModule *outputAtPlay; /* offset 148 when play() was called */
    char playedName[TEST_TEXT_SIZE];      /* the name given to the latest play() */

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
