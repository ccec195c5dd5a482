/*
 * A decoder module written from the module contract's text alone, in plain C, with a
 * record of its own (no project header): each field at the byte offset the contract's
 * table gives it (the 32-bit or the 64-bit table, as built). It plays "plain://FRAMES"
 * (claimed) and files ending in ".plc" (found through its extension list; 1000 frames) as
 * 44.1 kHz stereo 16-bit frames counting up, written from a thread of its own through the
 * output record the host hands it.
 *
 * initialise() is void, and its last statement calls a function that returns 7, so EAX
 * holds 7 when the host gets control back. The status callback is declared void: the
 * contract's table gives it no result.
 *
 * plainDecoderLog() returns the log of what the host did, one call a line.
 */
#include "plain_pair.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct PlainDecoder {
    int version;                                   /*   0 */
    void *own4;                                    /*   4 */
    HWND window;                                   /*   8 */
    HINSTANCE instance;                            /*  12 */
    const char *extensions;                        /*  16 */
    void *own20;                                   /*  20 */
    int flags;                                     /*  24 */
    void *own28, *own32;                           /*  28, 32 */
    void (PLAIN_CALL *initialise)(void);           /*  36 */
    void (PLAIN_CALL *shutDown)(void);             /*  40 */
    void (PLAIN_CALL *fileInformation)(const char *name, char *title, int *length); /* 44 */
    void *own48;                                   /*  48 */
    int (PLAIN_CALL *claims)(const char *name);    /*  52 */
    int (PLAIN_CALL *play)(const char *name);      /*  56 */
    void (PLAIN_CALL *pause)(void);                /*  60 */
    void (PLAIN_CALL *resume)(void);               /*  64 */
    void *own68;                                   /*  68 */
    void (PLAIN_CALL *stop)(void);                 /*  72 */
    int (PLAIN_CALL *trackLength)(void);           /*  76 */
    int (PLAIN_CALL *outputTime)(void);            /*  80 */
    void (PLAIN_CALL *seek)(int ms);               /*  84 */
    void (PLAIN_CALL *setVolume)(int value);       /*  88 */
    void (PLAIN_CALL *setBalance)(int value);      /*  92 */
    void *serviceSlots[11];                        /*  96 to 136 */
    void *own140;                                  /* 140 */
    void (PLAIN_CALL *streamInformation)(int bitrate, int rate, int channels, int fourth); /* 144 */
    PlainOutput *output;                           /* 148 */
    void *headerInformation;                       /* 152 */
    void (PLAIN_CALL *launchAddress)(const char *address); /* 156 */
    void (PLAIN_CALL *status)(int code, int value); /* 160 */
} PlainDecoder;

_Static_assert(offsetof(PlainDecoder, extensions) == PLAIN_AT(16, 32), "extension list at 16/32");
_Static_assert(offsetof(PlainDecoder, flags) == PLAIN_AT(24, 48), "flags at 24/48");
_Static_assert(offsetof(PlainDecoder, initialise) == PLAIN_AT(36, 72), "initialise at 36/72");
_Static_assert(offsetof(PlainDecoder, claims) == PLAIN_AT(52, 104), "claims at 52/104");
_Static_assert(offsetof(PlainDecoder, stop) == PLAIN_AT(72, 144), "stop at 72/144");
_Static_assert(offsetof(PlainDecoder, setBalance) == PLAIN_AT(92, 184), "set balance at 92/184");
_Static_assert(offsetof(PlainDecoder, streamInformation) == PLAIN_AT(144, 288), "stream information at 144/288");
_Static_assert(offsetof(PlainDecoder, status) == PLAIN_AT(160, 320), "status at 160/320");

#define FRAME_BYTES 4
#define FILE_FRAMES 1000
#define CHUNK_FRAMES 256

static PlainDecoder record;
static char callLog[8192];
static HANDLE thread;
static volatile LONG stopping;
static int framesToPlay;

static void Log(const char *text) { LogLine(callLog, sizeof callLog, text); }

static void PLAIN_CALL Initialise(void) {
    Log("initialise()");
    Seven();
}

static void PLAIN_CALL ShutDown(void) { Log("shutDown()"); }

static int IsPlainAddress(const char *name) { return name && strncmp(name, "plain://", 8) == 0; }

static void PLAIN_CALL FileInformation(const char *name, char *title, int *length) {
    (void)name;
    strcpy(title, "Plain C frames");
    if (length) *length = 1000;
}

static int PLAIN_CALL Claims(const char *name) {
    char line[300];
    snprintf(line, sizeof line, "claims(%.260s)", name ? name : "(null)");
    Log(line);
    return IsPlainAddress(name);
}

/* Frame f, channel c holds the 16-bit value 2f + c, so every sample differs. */
static DWORD WINAPI PlayFrames(void *unused) {
    short chunk[CHUNK_FRAMES * 2];
    int frame = 0;
    (void)unused;
    if (record.streamInformation) record.streamInformation(1411, 44100, 2, 0);
    if (record.status) record.status(7, 99);
    while (frame < framesToPlay && !stopping) {
        int frames = framesToPlay - frame < CHUNK_FRAMES ? framesToPlay - frame : CHUNK_FRAMES;
        int i;
        if (record.output->canWrite() < frames * FRAME_BYTES) {
            Sleep(1);
            continue;
        }
        for (i = 0; i < frames; ++i) {
            chunk[2 * i] = (short)(2 * (frame + i));
            chunk[2 * i + 1] = (short)(2 * (frame + i) + 1);
        }
        if (record.output->write((const char *)chunk, frames * FRAME_BYTES) != 0) break;
        frame += frames;
    }
    while (!stopping && record.output->isPlaying()) Sleep(1);
    if (!stopping) PostMessageA(record.window, 1026, 0, 0);
    return 0;
}

static void PLAIN_CALL Stop(void) {
    Log("stop()");
    if (!thread) return;
    InterlockedExchange(&stopping, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = NULL;
    record.output->close();
}

static int PLAIN_CALL Play(const char *name) {
    char line[300];
    snprintf(line, sizeof line, "play(%.260s) output %s", name, record.output ? record.output->fileName : "none");
    Log(line);
    if (!record.output || record.output->open(44100, 2, 16, -1, -1) < 0) return -1;
    framesToPlay = IsPlainAddress(name) ? atoi(name + 8) : FILE_FRAMES;
    InterlockedExchange(&stopping, 0);
    thread = CreateThread(NULL, 0, PlayFrames, NULL, 0, NULL);
    if (!thread) {
        record.output->close();
        return -1;
    }
    return 0;
}

static void PLAIN_CALL Nothing(void) {}
static int PLAIN_CALL TrackLength(void) { return framesToPlay * 1000 / 44100; }
static int PLAIN_CALL OutputTime(void) { return 0; }
static void PLAIN_CALL Seek(int ms) { (void)ms; }

static void PLAIN_CALL SetVolume(int value) {
    char line[40];
    snprintf(line, sizeof line, "setVolume(%d)", value);
    Log(line);
}

static void PLAIN_CALL SetBalance(int value) {
    char line[40];
    snprintf(line, sizeof line, "setBalance(%d)", value);
    Log(line);
}

__declspec(dllexport) const char *PLAIN_CALL plainDecoderLog(void) { return callLog; }

__declspec(dllexport) PlainDecoder *PLAIN_CALL tunariGetInModule2(void) {
    record.version = 257;
    record.extensions = "plc\0Plain C frames\0";
    record.flags = 1;
    record.initialise = Initialise;
    record.shutDown = ShutDown;
    record.fileInformation = FileInformation;
    record.claims = Claims;
    record.play = Play;
    record.pause = Nothing;
    record.resume = Nothing;
    record.stop = Stop;
    record.trackLength = TrackLength;
    record.outputTime = OutputTime;
    record.seek = Seek;
    record.setVolume = SetVolume;
    record.setBalance = SetBalance;
    return &record;
}
