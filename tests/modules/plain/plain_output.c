/*
 * An output module written from the module contract's text alone, in plain C, with a
 * record of its own (no project header). The host calls initialise, shut down, and open and
 * close for its probe; the write calls from offset 44 on are what this module agrees on with
 * the plain C decoder. What is written is kept in memory instead of reaching a device.
 *
 * initialise() is void, and its last statement calls a function that returns 7
 * (plain_pair.h).
 *
 * plainOutputLog() returns the log of the calls, one a line (writes are not logged);
 * plainOutputBytes(&count) everything written, in order.
 */
#include "plain_pair.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define KEPT_BYTES (1 << 20)
#define ROOM_BYTES 4096

static PlainOutput record;
static char callLog[4096];
static char kept[KEPT_BYTES];
static volatile LONG keptBytes;

static void Log(const char *text) { LogLine(callLog, sizeof callLog, text); }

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
