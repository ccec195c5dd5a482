/*
 * An output module written from the module contract's text alone, in plain C, with a
 * record of its own (no project header). The host calls initialise, shut down, and open and
 * close for its probe; the write calls from offset 44 on are what this module agrees on with
 * the plain C decoder. What is written is kept in memory instead of reaching a device.
 *
 * initialise() is void, and its last statement calls a function that returns 7.
 *
 * plainOutputLog() returns the log of the calls, one a line (writes are not logged);
 * plainOutputBytes(&count) everything written, in order.
 */
#include <windows.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define PLAIN_CALL __cdecl

typedef struct PlainOutput {
    int version;                                   /*  0 */
    void *own4;                                    /*  4 */
    char *fileName;                                /*  8 */
    HWND window;                                   /* 12 */
    HINSTANCE instance;                            /* 16 */
    void *own20, *own24;                           /* 20, 24 */
    void (PLAIN_CALL *initialise)(void);           /* 28 */
    void (PLAIN_CALL *shutDown)(void);             /* 32 */
    int (PLAIN_CALL *open)(int rate, int channels, int bits, int bufferMs, int prebufferMs); /* 36 */
    void (PLAIN_CALL *close)(void);                /* 40 */
    int (PLAIN_CALL *write)(const char *data, int bytes); /* 44 */
    int (PLAIN_CALL *canWrite)(void);              /* 48 */
    int (PLAIN_CALL *isPlaying)(void);             /* 52 */
} PlainOutput;

_Static_assert(offsetof(PlainOutput, fileName) == 8, "file name at 8");
_Static_assert(offsetof(PlainOutput, instance) == 16, "instance at 16");
_Static_assert(offsetof(PlainOutput, initialise) == 28, "initialise at 28");
_Static_assert(offsetof(PlainOutput, open) == 36, "open at 36");
_Static_assert(offsetof(PlainOutput, close) == 40, "close at 40");

#define KEPT_BYTES (1 << 20)
#define ROOM_BYTES 4096

static PlainOutput record;
static char callLog[4096];
static char kept[KEPT_BYTES];
static volatile LONG keptBytes;

static void Log(const char *text) {
    size_t used = strlen(callLog);
    if (used + strlen(text) + 2 > sizeof callLog) return;
    strcpy(callLog + used, text);
    strcat(callLog, "\n");
}

static volatile int lastLeft;
static __attribute__((noipa)) int Seven(void) {
    lastLeft = 7;
    return 7;
}

static void PLAIN_CALL Initialise(void) {
    char line[300];
    snprintf(line, sizeof line, "initialise() as %.260s", record.fileName ? record.fileName : "(null)");
    Log(line);
    Seven();
}

static void PLAIN_CALL ShutDown(void) { Log("shutDown()"); }

static int PLAIN_CALL Open(int rate, int channels, int bits, int bufferMs, int prebufferMs) {
    char line[80];
    snprintf(line, sizeof line, "open(%d,%d,%d,%d,%d)", rate, channels, bits, bufferMs, prebufferMs);
    Log(line);
    return 0;
}

static void PLAIN_CALL Close(void) { Log("close()"); }

static int PLAIN_CALL CanWrite(void) {
    LONG room = KEPT_BYTES - keptBytes;
    return room < ROOM_BYTES ? (int)room : ROOM_BYTES;
}

static int PLAIN_CALL Write(const char *data, int bytes) {
    if (bytes < 0 || bytes > CanWrite()) return 1;
    memcpy(kept + keptBytes, data, (size_t)bytes);
    InterlockedExchangeAdd(&keptBytes, bytes);
    return 0;
}

static int PLAIN_CALL IsPlaying(void) { return 0; }

__declspec(dllexport) const char *PLAIN_CALL plainOutputLog(void) { return callLog; }

__declspec(dllexport) const char *PLAIN_CALL plainOutputBytes(int *count) {
    *count = (int)keptBytes;
    return kept;
}

__declspec(dllexport) PlainOutput *PLAIN_CALL tunariGetOutModule(void) {
    record.version = 16;
    record.fileName = "plain output";
    record.initialise = Initialise;
    record.shutDown = ShutDown;
    record.open = Open;
    record.close = Close;
    record.write = Write;
    record.canWrite = CanWrite;
    record.isPlaying = IsPlaying;
    return &record;
}
