/*
 * IN_TONE.DLL: a complete small decoder module for TunariX, in plain C, built from sdk/
 * alone (sdk/README.md gives the command). It plays sine tones, 44.1 kHz stereo 16-bit:
 *
 *   tone://440        440 Hz for one second (a name the module claims)
 *   beep.tone         a file of its own type holding "frequency milliseconds", e.g. "880 250"
 *
 * Sample n of a tone of f Hz is lrint(sin(2 pi f n / 44100) * 0.5 * 32767), in both channels.
 * The tone is generated on a thread of the module's own and written through the output
 * module the host attached (offset 148). The thread first reports the frequency through the
 * host's status callback (TunariStatus(TONE_STATUS_PLAYING, hz) in the container), then
 * writes. Once the output holds the whole tone it posts TUNARI_WM_TRACK_ENDED and ends,
 * leaving the tail to the output: the host can start the next entry while the tail still
 * plays, so entries follow each other without a gap.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tunari_module.h"

#define TONE_RATE 44100
#define TONE_CHANNELS 2
#define TONE_FRAME_BYTES 4
#define TONE_CHUNK_FRAMES 1024
#define TONE_ADDRESS "tone://"
#define TONE_DEFAULT_MS 1000
/* The status code the tone thread reports when it starts, with the frequency as value.
 * Codes 200 to 206 are the host's own; a decoder's other codes reach the container. */
#define TONE_STATUS_PLAYING 400

typedef struct Tone {
    double hz;
    int ms;
} Tone;

static TunariInModule record;

/* Playback state. Calls into the output come from two threads (the host's and the tone
 * thread), so every one of them is made under outputLock. */
static CRITICAL_SECTION outputLock;
static HANDLE thread;
static volatile LONG stopping;
static Tone playing;
static int playingFrames;
static int nextFrame;     /* under outputLock */
static int written;       /* under outputLock: the whole tone went to the output */
static int volume = 255;  /* under outputLock */

/* "tone://440", or a file holding "880 250"; 0 when the name is neither. */
static int ReadTone(const char *name, Tone *tone) {
    char text[64] = {0};
    size_t length = name ? strlen(name) : 0;
    FILE *file;
    tone->ms = TONE_DEFAULT_MS;
    if (length > strlen(TONE_ADDRESS) && _strnicmp(name, TONE_ADDRESS, strlen(TONE_ADDRESS)) == 0) {
        tone->hz = atof(name + strlen(TONE_ADDRESS));
    } else {
        file = length ? fopen(name, "rb") : NULL;
        if (!file) return 0;
        fread(text, 1, sizeof text - 1, file);
        fclose(file);
        if (sscanf(text, "%lf %d", &tone->hz, &tone->ms) != 2) return 0;
    }
    return tone->hz > 0 && tone->hz < TONE_RATE / 2 && tone->ms > 0 && tone->ms <= 3600000;
}

static void TUNARI_CALL Initialise(void) { InitializeCriticalSection(&outputLock); }

/* Waits for the thread while delivering the messages sent to this thread: the tone thread
 * may be inside the status callback, which sends to the host's window (on this thread) and
 * waits for the delivery. A plain WaitForSingleObject would wait for ever then. */
static void WaitDeliveringSentMessages(HANDLE handle) {
    MSG message;
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1)
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

static void TUNARI_CALL Stop(void) {
    if (!thread) return;
    InterlockedExchange(&stopping, 1);
    WaitDeliveringSentMessages(thread);
    CloseHandle(thread);
    thread = NULL;
    EnterCriticalSection(&outputLock);
    /* Stopped early, what is queued is not heard any more; after the whole tone, close()
     * lets the output play the tail. */
    if (!written) record.output->flush(0);
    record.output->close();
    LeaveCriticalSection(&outputLock);
}

static void TUNARI_CALL ShutDown(void) {
    Stop();
    DeleteCriticalSection(&outputLock);
}

static void TUNARI_CALL FileInfo(const char *name, char *title, int *lengthMs) {
    Tone tone = playing;
    if ((name && *name && !ReadTone(name, &tone)) || tone.hz <= 0) return;
    snprintf(title, TUNARI_FILEINFO_TITLE_SIZE, "Tone %g Hz", tone.hz);
    if (lengthMs) *lengthMs = tone.ms;
}

static int TUNARI_CALL Claims(const char *name) {
    return name && _strnicmp(name, TONE_ADDRESS, strlen(TONE_ADDRESS)) == 0;
}

/* Writes as much of the tone as the output has room for, at most a chunk. The result:
 * 1 when frames were written, 0 when there was no room, -1 once the whole tone is written. */
static int WriteChunk(void) {
    short samples[TONE_CHUNK_FRAMES * TONE_CHANNELS];
    int frames, room, i, result = 0;
    EnterCriticalSection(&outputLock);
    frames = playingFrames - nextFrame;
    room = record.output->canWrite() / TONE_FRAME_BYTES;
    if (frames > room) frames = room;
    if (frames > TONE_CHUNK_FRAMES) frames = TONE_CHUNK_FRAMES;
    if (frames > 0) {
        for (i = 0; i < frames; ++i) {
            double phase = 2 * M_PI * playing.hz * (nextFrame + i) / TONE_RATE;
            short value = (short)lrint(sin(phase) * 0.5 * 32767);
            samples[2 * i] = value;
            samples[2 * i + 1] = value;
        }
        if (record.output->write((const char *)samples, frames * TONE_FRAME_BYTES) == 0) {
            nextFrame += frames;
            result = 1;
        }
    } else if (nextFrame >= playingFrames) {
        /* Asking isPlaying() hands the output its last, partly filled block. */
        record.output->isPlaying();
        written = 1;
        result = -1;
    }
    LeaveCriticalSection(&outputLock);
    return result;
}

/* The status callback is called without holding outputLock: it waits until the host's
 * thread has delivered the event, and the container's handler may call back into us. */
static DWORD WINAPI PlayTone(void *unused) {
    int result = 0;
    (void)unused;
    if (record.version == TUNARI_IN_VERSION_EXTENDED && record.status)
        record.status(TONE_STATUS_PLAYING, (int)playing.hz);
    while (!stopping && (result = WriteChunk()) >= 0) {
        if (result == 0) Sleep(10);
    }
    if (result < 0) PostMessageA(record.window, TUNARI_WM_TRACK_ENDED, 0, 0);
    return 0;
}

static int TUNARI_CALL Play(const char *name) {
    Tone tone;
    int opened;
    if (!ReadTone(name, &tone) || !record.output) return -1;
    Stop();
    EnterCriticalSection(&outputLock);
    opened = record.output->open(TONE_RATE, TONE_CHANNELS, 16, -1, -1);
    if (opened >= 0) {
        record.output->setVolume(volume);
        record.output->setPan(0);
    }
    playing = tone;
    playingFrames = (int)((long long)tone.ms * TONE_RATE / 1000);
    nextFrame = 0;
    written = 0;
    LeaveCriticalSection(&outputLock);
    if (opened < 0) return -1;
    if (record.streamInfo) record.streamInfo(TONE_RATE * TONE_FRAME_BYTES * 8 / 1000, TONE_RATE, TONE_CHANNELS, 0);
    InterlockedExchange(&stopping, 0);
    thread = CreateThread(NULL, 0, PlayTone, NULL, 0, NULL);
    if (!thread) {
        EnterCriticalSection(&outputLock);
        record.output->close();
        LeaveCriticalSection(&outputLock);
        return -1;
    }
    return 0;
}

static void PauseOutput(int paused) {
    if (!thread) return;
    EnterCriticalSection(&outputLock);
    record.output->pause(paused);
    LeaveCriticalSection(&outputLock);
}

static void TUNARI_CALL Pause(void) { PauseOutput(1); }
static void TUNARI_CALL Resume(void) { PauseOutput(0); }

static int TUNARI_CALL TrackLength(void) { return playing.ms; }

static int TUNARI_CALL OutputTime(void) {
    int ms = 0;
    if (!thread) return 0;
    EnterCriticalSection(&outputLock);
    ms = record.output->outputTime();
    LeaveCriticalSection(&outputLock);
    return ms;
}

/* A seek after the whole tone went to the output changes nothing: the track has ended. */
static void TUNARI_CALL Seek(int ms) {
    if (!thread || ms < 0 || ms > playing.ms) return;
    EnterCriticalSection(&outputLock);
    if (!written) {
        nextFrame = (int)((long long)ms * TONE_RATE / 1000);
        record.output->flush(ms);
    }
    LeaveCriticalSection(&outputLock);
}

static void TUNARI_CALL SetVolume(int value) {
    EnterCriticalSection(&outputLock);
    volume = value;
    if (thread) record.output->setVolume(value);
    LeaveCriticalSection(&outputLock);
}

static void TUNARI_CALL SetBalance(int balance) {
    if (!thread) return;
    EnterCriticalSection(&outputLock);
    record.output->setPan(balance);
    LeaveCriticalSection(&outputLock);
}

__declspec(dllexport) TunariInModule *TUNARI_CALL tunariGetInModule2(void) {
    record.version = TUNARI_IN_VERSION_EXTENDED;
    record.extensions = "tone\0Tones (frequency and milliseconds)\0";
    record.flags = TUNARI_IN_USES_OUTPUT;
    record.initialise = Initialise;
    record.shutDown = ShutDown;
    record.fileInfo = FileInfo;
    record.claims = Claims;
    record.play = Play;
    record.pause = Pause;
    record.resume = Resume;
    record.stop = Stop;
    record.trackLength = TrackLength;
    record.outputTime = OutputTime;
    record.seek = Seek;
    record.setVolume = SetVolume;
    record.setBalance = SetBalance;
    return &record;
}
