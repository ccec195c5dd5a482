#include "engine/lifecycle.h"

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/names.h"
#include "core/text.h"
#include "engine/engine_client.h"
#include "engine/events.h"
#include "modules/module_host.h"
#include "playback/playback.h"
#include "playlist/entries.h"
#include "playlist/ordering.h"
#include "playlist/store.h"

namespace {

constexpr char kWindowClassName[] = "TunariCOM Hidden Window";
constexpr UINT kTimerPeriodMs = 256;

// moduleFolder: the module's own file name cut just before its last "\" or "/". A name
// that does not fit the buffer comes back cut off inside, and the folder before the cut is
// another one, whose Plugins would be loaded and beside which the download file would be
// written: then there is no module folder and no download file at all.
void ComputeModuleFolder() {
    char path[kPathSize] = {};
    const DWORD length = GetModuleFileNameA(gModuleInstance, path, sizeof path);
    if (length == 0 || length >= sizeof path) path[0] = '\0';
    if (const char* separator = FindLastOf(path, "\\/", nullptr)) path[separator - path] = '\0';
    CopyText(gEngine.moduleFolder, sizeof gEngine.moduleFolder, path);
    CopyText(gEngine.downloadFile, sizeof gEngine.downloadFile, gEngine.moduleFolder);
    if (gEngine.downloadFile[0]) AppendText(gEngine.downloadFile, sizeof gEngine.downloadFile, "tmp");
}

// A second registration in the process fails, and the class already there serves.
void RegisterWindowClass() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = EngineWindowProc;
    windowClass.hInstance = gModuleInstance;
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassA(&windowClass);
}

void CreateMessageWindow() {
    gEngine.messageWindow = CreateWindowExA(0, kWindowClassName, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                            gModuleInstance, nullptr);
}

void DestroyMessageWindow() {
    HWND window = gEngine.messageWindow;
    gEngine.messageWindow = nullptr;
    if (!window || !IsWindow(window)) return;
    // A window of another thread cannot be destroyed from here; then at least its
    // procedure must stop pointing into this module.
    if (!DestroyWindow(window)) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    }
}

void CALLBACK EngineTimerProc(HWND, UINT, UINT_PTR, DWORD) {}

} // namespace

HRESULT Initialize(EngineClient* control) {
    gEngine.eventSource = control;
    FireMsgEvent(control, kEventStarting);
    ForgetModuleTables();
    gEngine.paused = 0;
    gEngine.playing = 0;
    ComputeModuleFolder();
    RegisterWindowClass();
    CreateMessageWindow();
    LoadDecoderModules();
    LoadOutputModules();
    return S_OK;
}

HRESULT Deinitialize(EngineClient* control) {
    StopPlayback(false);
    EndEngineTimer();
    if (control) control->ClearPlaylistThroughInterface();
    UnloadDecoderModules();
    UnloadOutputModules();
    DeleteFileA(gEngine.downloadFile);
    DestroyMessageWindow();
    return S_OK;
}

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgTrackEnded:
        // A stale notice (a decoder's, arriving when nothing plays, or one sent to a window
        // an earlier Initialize left behind) fires nothing, not even codes 1 and 5: a
        // container would take them for the end of a track that it stopped itself.
        if (window != gEngine.messageWindow || !TakeTrackEndNotice()) return 0;
        HandleEndOfTrack();
        EndEngineTimer();
        FireMsgEvent(gEngine.eventSource, kEventStarting);
        FireMsgEvent(gEngine.eventSource, kEventTrackEndHandled);
        return 0;
    case kMsgEngineEvent:
        FireMsgEvent(gEngine.eventSource, static_cast<int>(wParam));
        return 0;
    case kMsgStatus:
        if (static_cast<int>(wParam) == kStatusStartedPlaying) {
            FireMsgEvent(gEngine.eventSource, kEventStarted);
        } else {
            FireStatus(gEngine.eventSource, static_cast<int>(wParam), static_cast<int>(lParam));
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void HandleEndOfTrack() {
    if (EntryCount() == 0 || !MoveToNextEntry()) {
        StopPlayback(true);
        return;
    }
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    StartCurrentEntry();
}

void StartEngineTimer() {
    EndEngineTimer();
    gEngine.timerId = SetTimer(nullptr, 0, kTimerPeriodMs, EngineTimerProc);
}

void EndEngineTimer() {
    if (gEngine.timerId == 0) return;
    KillTimer(nullptr, gEngine.timerId);
    gEngine.timerId = 0;
}

void ShutdownEngineForUnload() {
    EndEngineTimer();
    DestroyMessageWindow();
    UnregisterClassA(kWindowClassName, gModuleInstance);
    gEngine.eventSource = nullptr;
}
