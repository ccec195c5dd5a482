/* What both test modules do alike: the bounded call log, the value left in EAX and the
 * pointer left null. */
#ifndef TUNARI_TEST_MODULE_COMMON_H
#define TUNARI_TEST_MODULE_COMMON_H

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
    if (room < 2) return;
    va_start(args, format);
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

/* Called last in a void initialise(): a module written to the contract may leave any
 * value in EAX, and the host must not read it. The volatile store keeps the call. */
static volatile int lastLeftInEax;
static __attribute__((noipa)) int LeaveInEax(int value) {
    lastLeftInEax = value;
    return value;
}

/* Clears the pointer field at offset of a record of size bytes (offset 0: nothing). */
static void ClearPointerAt(void *record, size_t size, int offset) {
    if (offset > 0 && (size_t)offset + sizeof(void *) <= size) memset((char *)record + offset, 0, sizeof(void *));
}

#endif
