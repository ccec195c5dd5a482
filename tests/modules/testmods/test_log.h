/* Bounded appending of one log line; shared by both test modules. */
#ifndef TUNARI_TEST_LOG_H
#define TUNARI_TEST_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static void TestLog(char *log, int quiet, const char *format, ...) {
    size_t used, room;
    va_list args;
    int written;
    if (quiet) return;
    used = strlen(log);
    room = TEST_LOG_SIZE - used;
    /* Needs room for at least the line feed and the NUL. */
    if (room < 2) return;
    va_start(args, format);
    /* The size passed is one short, so even a cut line leaves a byte for the line feed: with 10
       bytes of room, 8 characters fit. */
    written = vsnprintf(log + used, room - 1, format, args);
    va_end(args);
    if (written < 0) {
        log[used] = '\0';
        return;
    }
    used = strlen(log);
    log[used] = '\n';
    log[used + 1] = '\0';
}

#endif
