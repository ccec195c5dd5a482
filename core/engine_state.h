// The engine's process-wide records: its state and its built-in settings. Any layer may
// include this header; it pulls in nothing of the engine's logic.
#pragma once

#include <windows.h>

struct EngineClient;

constexpr int kPathSize = 260;
constexpr int kTransitTitleSize = 2048;
constexpr int kLaunchUrlSize = 16384;
constexpr int kProxyAddressSize = 1024;
constexpr int kLaunchProgramSize = 260;

struct EngineState {
    EngineClient* eventSource = nullptr; // not counted; forgotten when that control goes
    HWND messageWindow = nullptr;
    UINT_PTR timerId = 0;
    int playing = 0;
    int paused = 0;
    unsigned char shuffle = 0;
    unsigned char repeat = 0;
    char currentFile[kPathSize] = {};
    char currentTitle[kTransitTitleSize] = {};
    char moduleFolder[kPathSize] = {};
    char downloadFile[kPathSize + 3] = {};
    char proxyAddress[kProxyAddressSize] = {};
    char launchProgram[kLaunchProgramSize] = {};
};

struct HostSettings {
    char defaultExtension[32] = "mp3";
    unsigned char volume = 200;
    unsigned char titleCleanup = 3;  // bit 0: "%20" to a space; bit 1: "_" to a space
    unsigned char readInfoOnAdd = 1; // 1: ask the decoder for title and length at once
    unsigned char priority = 1;      // process priority class index while playing
};

extern EngineState gEngine;
extern HostSettings gSettings;
// The control module's own instance, stored by its entry point.
extern HINSTANCE gModuleInstance;

// launchUrl is written on a decoder's thread and read on the control's thread, so it
// lives behind a lock: a reader always sees a whole address.
void StoreLaunchUrl(const char* address);
void CopyLaunchUrl(char* buffer, int size);
