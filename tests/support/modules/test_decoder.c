/* A decoder module whose answers a test chooses, which logs every call of the host and plays
 * in the mode the test sets (test_modules.h). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/support/modules/test_modules.h"
#include "tests/support/modules/test_module_common.h"

static TestDecoderState state = {
    .version = TUNARI_IN_VERSION_EXTENDED,
    .infoLengthMs = -1,
    .trackLengthMs = -1,
};

#define LOG(...) TestLog(state.log, state.quiet, __VA_ARGS__)
#define SHOWN(name) ((name) ? (name) : "(null)")

/* Bounds every wait for the thread, so that a deadlock shows as a count, not a hang. */
#define WAIT_LIMIT_MS 20000
#define TRACK_FILE_SIZE 8192
#define TRACK_STATUSES 16
#define HEADER_FIELDS 11

/* An empty suffix matches nothing, so a decoder claims no names until a test sets claimSuffix. For
   "song.MP3" and ".mp3", n is 8 and s is 4, so the comparison starts at offset 4 and succeeds. */
static int EndsWithNoCase(const char *name, const char *suffix) {
    size_t n, s;
    if (!name || !*suffix) return 0;
    n = strlen(name);
    s = strlen(suffix);
    return n >= s && _stricmp(name + n - s, suffix) == 0;
}

/* Truncates to size - 1 characters and always terminates. The target must have room for all size
   bytes, since strncpy pads short texts with zeros. */
static void CopyField(char *to, const char *from, size_t size) {
    strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

/* A track file as read (test_modules.h tells its lines). */
typedef struct TestTrack {
    int result;
    int endMs;
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    int lengthMs;
    int hasStream;
    int stream[3];
    char launch[TEST_TEXT_SIZE];
    int statusCount;
    int statuses[TRACK_STATUSES][2];
    char header[TEST_TEXT_SIZE]; /* the text after "header=", empty when absent */
} TestTrack;

static void ReadWholeFile(const char *name, char *text, DWORD size) {
    DWORD used = 0, got = 0;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    text[0] = '\0';
    if (file == INVALID_HANDLE_VALUE) return;
    while (used < size - 1 && ReadFile(file, text + used, size - 1 - used, &got, NULL) && got > 0) used += got;
    text[used] = '\0';
    CloseHandle(file);
}

static void ReadTrackLine(TestTrack *track, const char *key, const char *value) {
    int code, statusValue;
    if (strcmp(key, "result") == 0) track->result = atoi(value);
    if (strcmp(key, "endms") == 0) track->endMs = atoi(value);
    if (strcmp(key, "title") == 0) CopyField(track->title, value, sizeof track->title);
    if (strcmp(key, "lengthms") == 0) track->lengthMs = atoi(value);
    if (strcmp(key, "launch") == 0) CopyField(track->launch, value, sizeof track->launch);
    if (strcmp(key, "header") == 0) CopyField(track->header, value, sizeof track->header);
    if (strcmp(key, "stream") == 0) {
        track->hasStream = sscanf(value, "%d,%d,%d", &track->stream[0], &track->stream[1], &track->stream[2]) == 3;
    }
    if (strcmp(key, "status") == 0 && track->statusCount < TRACK_STATUSES &&
        sscanf(value, "%d,%d", &code, &statusValue) == 2) {
        track->statuses[track->statusCount][0] = code;
        track->statuses[track->statusCount][1] = statusValue;
        ++track->statusCount;
    }
}

static void ReadTrackFile(const char *name, TestTrack *track) {
    char text[TRACK_FILE_SIZE];
    char *line, *next;
    memset(track, 0, sizeof *track);
    track->endMs = -1;
    track->lengthMs = -1;
    ReadWholeFile(name, text, sizeof text);
    for (line = text; *line; line = next) {
        char *end = strchr(line, '\n'), *equals;
        size_t length;
        next = end ? end + 1 : line + strlen(line);
        if (end) *end = '\0';
        length = strlen(line);
        if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
        equals = strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        ReadTrackLine(track, line, equals + 1);
    }
}

/* The track being played, its thread, and the events between the thread and the host's. */
static TestTrack playing;
static HANDLE playThread, wakeThread, stopRequested, threadIdle;
static volatile LONG threadEnding;

static void PostTrackEnd(void) {
    if (state.onTrackEndPosting) state.onTrackEndPosting();
    PostMessageA(state.record.window, TUNARI_WM_TRACK_ENDED, 0, 0);
}

static void PlayTrackFile(void) {
    int i;
    if (playing.hasStream && state.record.streamInfo) {
        state.record.streamInfo(playing.stream[0], playing.stream[1], playing.stream[2], 0);
    }
    if (playing.launch[0] && state.record.launchUrl) {
        state.record.launchUrl(playing.launch);
        InterlockedIncrement(&state.launchCalls);
    }
    for (i = 0; i < playing.statusCount && state.record.status; ++i) {
        state.record.status(playing.statuses[i][0], playing.statuses[i][1]);
        InterlockedIncrement(&state.statusCalls);
    }
    if (playing.endMs < 0) return;
    if (WaitForSingleObject(stopRequested, (DWORD)playing.endMs) == WAIT_OBJECT_0) return;
    PostTrackEnd();
}

static void Storm(void) {
    int slots = 0, call;
    while (slots < TEST_STORM_ADDRESSES && state.stormAddresses[slots]) ++slots;
    for (call = 0; call < state.stormCalls; ++call) {
        if (WaitForSingleObject(stopRequested, 0) == WAIT_OBJECT_0) return;
        if (call % 2 == 0 && slots > 0) {
            state.record.launchUrl(state.stormAddresses[(call / 2) % slots]);
            InterlockedIncrement(&state.launchCalls);
        } else {
            state.record.status(TEST_STORM_STATUS_CODE, call);
            InterlockedIncrement(&state.statusCalls);
        }
    }
}

static void PostTrackEndAfterStop(void) {
    if (WaitForSingleObject(stopRequested, WAIT_LIMIT_MS) != WAIT_OBJECT_0) return;
    Sleep((DWORD)state.lateMs);
    if (PostMessageA(state.record.window, TUNARI_WM_TRACK_ENDED, 0, 0)) InterlockedIncrement(&state.latePosts);
}

static DWORD WINAPI PlayThread(void *unused) {
    (void)unused;
    for (;;) {
        WaitForSingleObject(wakeThread, INFINITE);
        if (threadEnding) return 0;
        if (state.playMode == TEST_PLAY_TRACK_FILE) PlayTrackFile();
        if (state.playMode == TEST_PLAY_STORM) Storm();
        if (state.playMode == TEST_PLAY_LATE) PostTrackEndAfterStop();
        SetEvent(threadIdle);
    }
}

/* Waits for handle while delivering the messages other threads send to this one: the play
 * thread may be inside the status callback, which waits for the host's thread. */
static int WaitDelivering(HANDLE handle) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= WAIT_LIMIT_MS) return 0;
        if (MsgWaitForMultipleObjects(1, &handle, FALSE, WAIT_LIMIT_MS - elapsed, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
            return 1;
        }
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

static void ForgetThread(void) {
    HANDLE *handles[] = {&playThread, &wakeThread, &stopRequested, &threadIdle};
    size_t i;
    for (i = 0; i < sizeof handles / sizeof handles[0]; ++i) {
        CloseHandle(*handles[i]);
        *handles[i] = NULL;
    }
}

static void GiveUpOnThread(void) {
    InterlockedIncrement(&state.waitTimeouts);
    TerminateThread(playThread, 1);
    ForgetThread();
}

/* Ends the track being played, and waits until the thread is idle. */
static void EndTrack(void) {
    if (!playThread) return;
    SetEvent(stopRequested);
    if (!WaitDelivering(threadIdle)) GiveUpOnThread();
}

static void EndThread(void) {
    EndTrack();
    if (!playThread) return;
    threadEnding = 1;
    SetEvent(wakeThread);
    if (!WaitDelivering(playThread)) {
        GiveUpOnThread();
        return;
    }
    ForgetThread();
}

static void StartOnThread(void) {
    if (!playThread) {
        threadEnding = 0;
        wakeThread = CreateEventA(NULL, FALSE, FALSE, NULL);
        stopRequested = CreateEventA(NULL, TRUE, FALSE, NULL);
        threadIdle = CreateEventA(NULL, TRUE, TRUE, NULL);
        playThread = CreateThread(NULL, 0, PlayThread, NULL, 0, NULL);
    }
    ResetEvent(stopRequested);
    ResetEvent(threadIdle);
    SetEvent(wakeThread);
}

static void TUNARI_CALL Initialise(void) {
    InterlockedIncrement(&state.initialiseCalls);
    state.windowAtInit = state.record.window;
    state.instanceAtInit = state.record.instance;
    state.streamInfoAtInit = state.record.streamInfo;
    state.flagsAtInit = state.record.flags;
    memcpy(state.serviceSlotsAtInit, state.record.serviceSlots, sizeof state.serviceSlotsAtInit);
    state.launchUrlAtInit = state.record.launchUrl;
    state.statusAtInit = state.record.status;
    LOG("initialise()");
    ClearPointerAt(&state.record, sizeof state.record, state.nullFunctionOffsetAtInit);
    LeaveInEax(state.leftByInitialise);
}

static void TUNARI_CALL ShutDown(void) {
    LOG("shutDown()");
    EndThread();
    InterlockedIncrement(&state.shutDownCalls);
}

static void TUNARI_CALL FileInfo(const char *name, char *title, int *lengthMs) {
    if (lengthMs) {
        LOG("fileInfo(%s,%d)", SHOWN(name), *lengthMs);
    } else {
        LOG("fileInfo(%s,null)", SHOWN(name));
    }
    if (state.playMode == TEST_PLAY_TRACK_FILE) {
        TestTrack asked;
        const TestTrack *track = &playing;
        if (name && *name) {
            ReadTrackFile(name, &asked);
            track = &asked;
        }
        CopyField(title, track->title, TUNARI_FILEINFO_TITLE_SIZE);
        if (lengthMs) *lengthMs = track->lengthMs;
        return;
    }
    CopyField(title, state.infoTitle, TUNARI_FILEINFO_TITLE_SIZE);
    if (lengthMs && state.infoLengthMs != -1) *lengthMs = state.infoLengthMs;
}

static int TUNARI_CALL Claims(const char *name) {
    LOG("claims(%s)", SHOWN(name));
    return EndsWithNoCase(name, state.claimSuffix);
}

static int TUNARI_CALL Play(const char *name) {
    if (state.onPlay) state.onPlay(name);
    LOG("play(%s)", SHOWN(name));
    InterlockedIncrement(&state.playCalls);
    CopyField(state.playedName, SHOWN(name), sizeof state.playedName);
    state.outputAtPlay = state.record.output;
    EndTrack();
    if (state.playMode == TEST_PLAY_AT_ONCE) {
        if (state.postTrackEndOnPlay && state.record.window) PostTrackEnd();
        return state.playResult;
    }
    if (state.playMode == TEST_PLAY_TRACK_FILE) {
        TestTrack asked;
        ReadTrackFile(name, &asked);
        if (asked.result != 0) return asked.result;
        playing = asked;
    } else if (state.playResult != 0) {
        return state.playResult;
    }
    StartOnThread();
    return 0;
}

static void TUNARI_CALL Pause(void) {
    LOG("pause()");
    InterlockedIncrement(&state.pauseCalls);
}

static void TUNARI_CALL Resume(void) {
    LOG("resume()");
    InterlockedIncrement(&state.resumeCalls);
}

static void TUNARI_CALL Stop(void) {
    LARGE_INTEGER start, end;
    LOG("stop()");
    InterlockedIncrement(&state.stopCalls);
    QueryPerformanceCounter(&start);
    if (state.playMode == TEST_PLAY_LATE) {
        if (stopRequested) SetEvent(stopRequested); /* the thread lives on past stop() */
    } else {
        EndTrack();
    }
    QueryPerformanceCounter(&end);
    state.stopTicks += end.QuadPart - start.QuadPart;
}

static int TUNARI_CALL TrackLength(void) {
    LOG("trackLength()");
    return state.trackLengthMs;
}

static int TUNARI_CALL OutputTime(void) {
    LOG("outputTime()");
    return state.outputTimeMs;
}

static void TUNARI_CALL Seek(int ms) {
    LOG("seek(%d)", ms);
    state.lastSeekMs = ms;
}

static void TUNARI_CALL SetVolume(int volume) {
    LOG("setVolume(%d)", volume);
    state.lastVolume = volume;
}

static void TUNARI_CALL SetBalance(int balance) {
    LOG("setBalance(%d)", balance);
    state.lastBalance = balance;
}

/* The header line of a track file: each text written bounded, each number only when given. */
static int HeaderOfTrackFile(const char *name, char *texts[6], int *numbers[4]) {
    static const char none[] = "";
    TestTrack track;
    const char *fields[HEADER_FIELDS];
    char *at;
    int count = 0, i;
    ReadTrackFile(name, &track);
    if (!track.header[0]) return 0;
    for (at = track.header; count < HEADER_FIELDS; ++count) {
        char *bar = strchr(at, '|');
        fields[count] = at;
        if (!bar) break;
        *bar = '\0';
        at = bar + 1;
    }
    for (i = count + 1; i < HEADER_FIELDS; ++i) fields[i] = none;
    for (i = 0; i < 6; ++i) {
        CopyField(texts[i], fields[1 + i], i == 4 ? TUNARI_HEADER_YEAR_SIZE : TUNARI_HEADER_TEXT_SIZE);
    }
    for (i = 0; i < 4; ++i) {
        if (*fields[7 + i]) *numbers[i] = atoi(fields[7 + i]);
    }
    return atoi(fields[0]);
}

static int TUNARI_CALL HeaderInfo(const char *name, char *title, char *artist, char *album, char *comment,
                                  char *year, char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr) {
    LOG("headerInfo(%s)", SHOWN(name));
    if (state.playMode == TEST_PLAY_TRACK_FILE) {
        char *texts[6] = {title, artist, album, comment, year, genre};
        int *numbers[4] = {bitrate, sampleRate, stereo, vbr};
        return HeaderOfTrackFile(name, texts, numbers);
    }
    if (!state.headerResult) return 0;
    CopyField(title, state.headerTitle, TUNARI_HEADER_TEXT_SIZE);
    CopyField(artist, state.headerArtist, TUNARI_HEADER_TEXT_SIZE);
    CopyField(album, state.headerAlbum, TUNARI_HEADER_TEXT_SIZE);
    CopyField(comment, state.headerComment, TUNARI_HEADER_TEXT_SIZE);
    CopyField(year, state.headerYear, TUNARI_HEADER_YEAR_SIZE);
    CopyField(genre, state.headerGenre, TUNARI_HEADER_TEXT_SIZE);
    *bitrate = state.headerBitrate;
    *sampleRate = state.headerSampleRate;
    *stereo = state.headerStereo;
    *vbr = state.headerVbr;
    return state.headerResult;
}

__declspec(dllexport) TestDecoderState *TUNARI_CALL testDecoderState(void) { return &state; }

__declspec(dllexport) TunariInModule *TUNARI_CALL tunariGetInModule2(void) {
    TunariInModule *m = &state.record;
    /* A host that gives no test the state before it loads the module (a script through the
     * registered control) asks for track files ending in .trk through the environment. */
    if (getenv("TUNARI_TEST_DECODER_TRACK_FILES") && state.playMode == TEST_PLAY_AT_ONCE && !state.claimSuffix[0]) {
        state.playMode = TEST_PLAY_TRACK_FILE;
        CopyField(state.claimSuffix, ".trk", sizeof state.claimSuffix);
    }
    LOG("tunariGetInModule2()");
    if (state.returnNullRecord) return NULL;
    memset(m, 0, sizeof *m);
    m->version = state.version;
    m->extensions = state.extensions;
    m->flags = state.flags | TUNARI_IN_CLEARED_AT_LOAD; /* so a test sees the host clear them */
    m->initialise = Initialise;
    m->shutDown = ShutDown;
    m->fileInfo = FileInfo;
    m->claims = Claims;
    m->play = Play;
    m->pause = Pause;
    m->resume = Resume;
    m->stop = Stop;
    m->trackLength = TrackLength;
    m->outputTime = OutputTime;
    m->seek = Seek;
    m->setVolume = SetVolume;
    m->setBalance = SetBalance;
    m->headerInfo = state.provideHeaderInfo ? HeaderInfo : NULL;
    m->launchUrl = TEST_UNTOUCHED_LAUNCH;
    m->status = TEST_UNTOUCHED_STATUS;
    ClearPointerAt(m, sizeof *m, state.nullFunctionOffset);
    return m;
}
