/*
 * What the two plain C modules share, written from the module contract's text alone (no
 * project header): the output record as both see it, with each field at the byte offset
 * the contract's table gives it, the 32-bit one or the 64-bit one as built (the write
 * calls from 44/88 on are this pair's own agreement), a call log, and the function a void
 * initialise() calls last.
 */
#ifndef PLAIN_PAIR_H
#define PLAIN_PAIR_H

#include <windows.h>

#include <stddef.h>
#include <string.h>

#define PLAIN_CALL __cdecl

/* The offset the contract's table gives for the bitness built. */
#ifdef _WIN64
#define PLAIN_AT(offset32, offset64) (offset64)
#else
#define PLAIN_AT(offset32, offset64) (offset32)
#endif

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

_Static_assert(offsetof(PlainOutput, fileName) == PLAIN_AT(8, 16), "file name at 8/16");
_Static_assert(offsetof(PlainOutput, instance) == PLAIN_AT(16, 32), "instance at 16/32");
_Static_assert(offsetof(PlainOutput, initialise) == PLAIN_AT(28, 56), "initialise at 28/56");
_Static_assert(offsetof(PlainOutput, open) == PLAIN_AT(36, 72), "open at 36/72");
_Static_assert(offsetof(PlainOutput, close) == PLAIN_AT(40, 80), "close at 40/80");
_Static_assert(offsetof(PlainOutput, isPlaying) == PLAIN_AT(52, 104), "isPlaying at 52/104");

/* Appends a line to a log of size bytes; a line that does not fit is left out. */
static void LogLine(char *log, size_t size, const char *text) {
    size_t used = strlen(log);
    if (used + strlen(text) + 2 > size) return;
    strcpy(log + used, text);
    strcat(log, "\n");
}

/* Called last in a void initialise(), so EAX holds 7 when the host gets control back;
 * noipa keeps the compiler from dropping the unused result, the volatile store the call. */
static volatile int lastLeftInEax;
static __attribute__((noipa)) int Seven(void) {
    lastLeftInEax = 7;
    return 7;
}

#endif
