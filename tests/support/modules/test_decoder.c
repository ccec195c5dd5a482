/* A decoder module whose answers a test chooses and which logs every call of the host. */
#include <stdio.h>
#include <string.h>

#include "tests/support/modules/test_modules.h"
#include "tests/support/modules/test_module_common.h"

/* Fields not named here start at zero. The two -1 values are given explicitly because 0 would be a
   real length. */
static TestDecoderState state = {
    .version = TUNARI_IN_VERSION_EXTENDED,
    .infoLengthMs = -1,
    .trackLengthMs = -1,
};

#define LOG(...) TestLog(state.log, state.quiet, __VA_ARGS__)
/* Gives %s a printable text when the host passes a null name. */
#define SHOWN(name) ((name) ? (name) : "(null)")

/* An empty suffix matches nothing, so a decoder claims no names until a test sets claimSuffix. For
   "song.MP3" and ".mp3", n is 8 and s is 4, so the comparison starts at offset 4 and succeeds. */
static int EndsWithNoCase(const char *name, const char *suffix) {
    size_t n, s;
    if (!name || !*suffix) return 0;
    n = strlen(name);
    s = strlen(suffix);
    return n >= s && _stricmp(name + n - s, suffix) == 0;
}

/* Copies the host's fields first, because ClearPointerAt may then wipe one of them in the record.
   LeaveInEax stays last so that no later call replaces the value it leaves in the register. */
static void TUNARI_CALL Initialise(void) {
    state.initialised = 1;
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

static void TUNARI_CALL ShutDown(void) { LOG("shutDown()"); }

static void TUNARI_CALL FileInfo(const char *name, char *title, int *lengthMs) {
    if (lengthMs) {
        /* Logs the length as the host passed it in, before it may be overwritten below. */
        LOG("fileInfo(%s,%d)", SHOWN(name), *lengthMs);
    } else {
        LOG("fileInfo(%s,null)", SHOWN(name));
    }
    /* strncpy fills the unused rest with zeros, so the host's title buffer must hold all
       TEST_TEXT_SIZE bytes even for a short title. */
    strncpy(title, state.infoTitle, TEST_TEXT_SIZE - 1);
    title[TEST_TEXT_SIZE - 1] = '\0';
    /* With infoLengthMs at -1 the host's own value stays in place, which lets a test see what the
       host does when a module reports no length. */
    if (lengthMs && state.infoLengthMs != -1) *lengthMs = state.infoLengthMs;
}

static int TUNARI_CALL Claims(const char *name) {
    LOG("claims(%s)", SHOWN(name));
    return EndsWithNoCase(name, state.claimSuffix);
}

static int TUNARI_CALL Play(const char *name) {
    LOG("play(%s)", SHOWN(name));
    state.outputAtPlay = state.record.output;
    /* Posted rather than sent, so play() returns without waiting for the window to handle the
       track end. */
    if (state.postTrackEndOnPlay && state.record.window) PostMessageA(state.record.window, TUNARI_WM_TRACK_ENDED, 0, 0);
    return state.playResult;
}

static void TUNARI_CALL Pause(void) { LOG("pause()"); }
static void TUNARI_CALL Resume(void) { LOG("resume()"); }
static void TUNARI_CALL Stop(void) { LOG("stop()"); }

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

static void TUNARI_CALL SetBalance(int balance) { LOG("setBalance(%d)", balance); }

/* Truncates to size - 1 characters and always terminates. The target must have room for all size
   bytes, since strncpy pads short texts with zeros. */
static void CopyField(char *to, const char *from, size_t size) {
    strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

static int TUNARI_CALL HeaderInfo(const char *name, char *title, char *artist, char *album, char *comment,
                                  char *year, char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr) {
    LOG("headerInfo(%s)", SHOWN(name));
    /* A zero result leaves all the host's buffers and numbers as they were. */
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

/* Rebuilds the record on each call. The test's settings lie outside the record, so they survive
   the memset and can be made before the host loads the module. The call is logged first, so a null
   answer leaves a trace too. */
__declspec(dllexport) TunariInModule *TUNARI_CALL tunariGetInModule2(void) {
    TunariInModule *m = &state.record;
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
    /* Left null unless the test asks for it, which gives the host a decoder without this optional
       function. */
    m->headerInfo = state.provideHeaderInfo ? HeaderInfo : NULL;
    /* Initialise copies these two fields, so a sentinel still found in launchUrlAtInit or
       statusAtInit means the host did not write that field. */
    m->launchUrl = TEST_UNTOUCHED_LAUNCH;
    m->status = TEST_UNTOUCHED_STATUS;
    /* Must follow the assignments above, which would otherwise set the chosen pointer again. */
    ClearPointerAt(m, sizeof *m, state.nullFunctionOffset);
    return m;
}
