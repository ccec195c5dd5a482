#include "playback/playback.h"

#include <cstring>

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/notices.h"
#include "core/owned_handle.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "playlist/entries.h"
#include "playlist/store.h"

namespace {

constexpr int kStarted = 0;
constexpr int kSkipThisEntry = -1;
constexpr int kStreamRefused = -31337;
constexpr int kNotCounting = -2;

constexpr char kStreamConnectionWindowTitle[] = "MPEG HTTP/Echovane streaming...";

// A start or a stop is running: events fire synchronously, so a handler may call in again.
bool busy = false;
// How many more starts may fail with -1 before playback stops.
int skipCounter = kNotCounting;
// The skip notice StartCurrentEntry posted has not reached the window yet.
bool skipNoticePending = false;

void SetPlayingPriority() {
    static const DWORD kClasses[] = {IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS,
                                     REALTIME_PRIORITY_CLASS};
    if (gSettings.priority > 3) gSettings.priority = 1;
    SetPriorityClass(GetCurrentProcess(), kClasses[gSettings.priority]);
}

bool OpensAsFile(const char* name) {
    OwnedFile file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

// Track ends queued so far belong to a track that is over (its decoder stopped), or to a
// skip that a new start or a stop has overtaken. Only posted messages are taken out, so no
// sent notice of a decoder's thread is delivered in here.
void DropQueuedTrackEnds() {
    skipNoticePending = false;
    if (!gEngine.messageWindow) return;
    MSG message;
    while (PeekMessageA(&message, gEngine.messageWindow, kMsgTrackEnded, kMsgTrackEnded,
                        PM_REMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE)) {
    }
}

// The connection window of a decoder of this process. Another program with a control of its
// own (a second player, a browser) may be connecting at the same time: its window has the
// same title, and closing it would end that program's start.
HWND OwnStreamConnectionWindow() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, nullptr, kStreamConnectionWindowTitle)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) return window;
    }
    return nullptr;
}

void StopAfterFailedStart() {
    StopPlayback(true);
    skipCounter = kNotCounting;
}

// The start is over with result r (not 0): report it, then skip on or stay stopped.
void HandleFailedStart(int r) {
    if (r == kStreamRefused) {
        PostEngineEvent(kEventStreamRefused);
        StopAfterFailedStart();
        return;
    }
    if (r != 1 && r != 2) PostEngineEvent(kEventStartFailed);
    if (r != kSkipThisEntry) {
        StopAfterFailedStart();
        return;
    }
    // Only reaching 0 stops: a counter that a start refused with 104 left at 0 passes -1
    // to -2, and the next start takes it afresh from the entry count.
    if (--skipCounter == 0) {
        StopAfterFailedStart();
    } else if (gEngine.messageWindow) {
        skipNoticePending = PostMessageA(gEngine.messageWindow, kMsgTrackEnded, 0, 0) != FALSE;
    }
}

} // namespace

int PlayThroughDecoder(const char* name) {
    gCurrentDecoder = SelectDecoderForPlay(name);
    TunariInModule* decoder = gCurrentDecoder;
    if (!decoder) return kSkipThisEntry;
    decoder->setVolume(gSettings.volume);
    decoder->setBalance(0);
    return decoder->play(name);
}

void StartCurrentEntry() {
    const bool stopsFirst = gEngine.playing != 0;
    if (stopsFirst) StopPlayback(true);
    if (busy) return;
    busy = true;
    // The stop that has just run dropped the queued track ends as its last step.
    if (!stopsFirst) DropQueuedTrackEnds();
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    if (skipCounter == kNotCounting) skipCounter = EntryCount();
    if (!std::strstr(gEngine.currentFile, "://") && !OpensAsFile(gEngine.currentFile)) {
        busy = false;
        PostEngineEvent(kEventCannotOpenFile);
        return;
    }
    const int r = PlayThroughDecoder(gEngine.currentFile);
    if (r != kStarted) {
        HandleFailedStart(r);
        busy = false;
        return;
    }
    skipCounter = kNotCounting;
    SetPlayingPriority();
    RefreshCurrentFromPlaying();
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    gEngine.playing = 1;
    gEngine.paused = 0;
    busy = false;
    PostEngineEvent(kEventStarted);
}

void StopPlayback(bool refresh) {
    const bool duringStart = busy;
    if (duringStart) {
        // A start is running, for example a decoder still connecting to a stream: closing
        // its connection window is what ends the attempt.
        HWND connecting = OwnStreamConnectionWindow();
        if (!connecting) return;
        SendMessageA(connecting, WM_CLOSE, 0, 0);
    }
    busy = true;
    if (gEngine.playing) {
        gEngine.paused = 0;
        gEngine.playing = 0;
        if (gCurrentDecoder) gCurrentDecoder->stop();
    }
    if (refresh) CompleteCurrentItem(gEngine.currentFile, gEngine.currentTitle);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    DropQueuedTrackEnds();
    // The start that was running still is: it keeps its guard until it ends.
    busy = duringStart;
}

bool TakeTrackEndNotice() {
    if (skipNoticePending) {
        skipNoticePending = false;
        return true;
    }
    return gEngine.playing == 1;
}

void PausePlayback() {
    if (gEngine.playing != 1 || gEngine.paused != 0) return;
    gEngine.paused = 1;
    if (gCurrentDecoder) gCurrentDecoder->pause();
}

void ResumePlayback() {
    if (gEngine.playing != 1 || gEngine.paused != 1) return;
    if (gCurrentDecoder) gCurrentDecoder->resume();
    gEngine.paused = 0;
}

int OutputTime() {
    if (!gCurrentDecoder) return 0;
    return gCurrentDecoder->outputTime();
}

void SeekOutputTime(int ms) {
    if (gCurrentDecoder) gCurrentDecoder->seek(ms);
}

int TrackLength() {
    if (!gCurrentDecoder) return -1;
    const int seconds = gCurrentDecoder->trackLength() / 1000;
    return seconds >= 1 || seconds == -1 ? seconds : 1;
}

void SetDecoderVolume(int value) {
    if (gCurrentDecoder) gCurrentDecoder->setVolume(value);
}
