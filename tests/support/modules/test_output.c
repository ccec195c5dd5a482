/* An output module whose probe result a test chooses and which logs every call. */
#include <string.h>

#include "tests/support/modules/test_modules.h"
#include "tests/support/modules/test_module_common.h"

static TestOutputState state = {
    .version = TUNARI_OUT_VERSION,
    .ownFileName = "module's own name",
};

/* TestOutputState has no quiet setting, so logging is always on here. */
#define LOG(...) TestLog(state.log, 0, __VA_ARGS__)

static void TUNARI_CALL Initialise(void) {
    state.initialised = 1;
    state.fileNameAtInit = state.record.fileName;
    state.instanceAtInit = state.record.instance;
    LOG("initialise()");
    LeaveInEax(state.leftByInitialise);
}

static void TUNARI_CALL ShutDown(void) { LOG("shutDown()"); }

static int TUNARI_CALL Open(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) {
    LOG("open(%d,%d,%d,%d,%d)", sampleRate, channels, bits, bufferMs, prebufferMs);
    /* The window is read when the device is opened, not in Initialise, so the test learns what the
       host had set by this point. */
    state.windowAtOpen = state.record.window;
    return state.openResult;
}

static void TUNARI_CALL Close(void) { LOG("close()"); }

__declspec(dllexport) TestOutputState *TUNARI_CALL testOutputState(void) { return &state; }

/* The memset clears just the record, so the version, results and name chosen by the test stay in
   force. */
__declspec(dllexport) TunariOutModule *TUNARI_CALL tunariGetOutModule(void) {
    TunariOutModule *m = &state.record;
    LOG("tunariGetOutModule()");
    if (state.returnNullRecord) return NULL;
    memset(m, 0, sizeof *m);
    m->version = state.version;
    /* If fileNameAtInit still points at ownFileName, the host left the field alone before calling
       initialise(). */
    m->fileName = state.ownFileName;
    m->initialise = Initialise;
    m->shutDown = ShutDown;
    m->open = Open;
    m->close = Close;
    /* Comes last so that the assignments above cannot restore the pointer. */
    ClearPointerAt(m, sizeof *m, state.nullFunctionOffset);
    return m;
}
