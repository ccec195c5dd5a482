// Every number the hidden window carries: its three messages, the event codes of
// TunariMsgEvent and the status codes of TunariStatus. Each code has this one name wherever
// it is sent, routed or fired; a new code is added here. A decoder module's own status
// codes are passed on unchanged and need no name of the host's.
#pragma once

#include "sdk/tunari_module.h"

// The messages of the hidden window: decoder modules send them, so the contract fixes them.
constexpr UINT kMsgTrackEnded = TUNARI_WM_TRACK_ENDED; // posted at a track end; no arguments
constexpr UINT kMsgEngineEvent = TUNARI_WM_EVENT;      // wParam: event code
constexpr UINT kMsgStatus = TUNARI_WM_STATUS;          // wParam: status code, lParam: value

// TunariMsgEvent codes.
constexpr int kEventStarting = 1;          // Initialize or Play was called, or a track end was handled
constexpr int kEventPositionChanged = 2;   // the position moved, or the playlist's content or order changed
constexpr int kEventLaunchAddress = 3;     // a decoder handed over an address, kept for GetURLToLaunch
constexpr int kEventStarted = 4;           // an entry has started playing
constexpr int kEventTrackEndHandled = 5;   // right after code 1 at a track end
constexpr int kEventStreamRefused = 100;   // the decoder answered the start with -31337
constexpr int kEventNoDecoder = 101;       // no decoder module claims the name
constexpr int kEventStartFailed = 102;     // the start failed otherwise
constexpr int kEventCannotOpenFile = 104;  // a local entry cannot be opened for reading
constexpr int kEventPlaylistYieldedNothing = 105; // a playlist file was read but gave no entry
constexpr int kEventPlaylistEmpty = 106;   // a playlist file is empty or announces no entries

// TunariStatus codes of the playlist fetch, and the decoder status that becomes event 4.
constexpr int kStatusFetchStarting = 200;
constexpr int kStatusFetchOpeningAddress = 201;
constexpr int kStatusFetchHttpStatus = 202; // value: the HTTP status
constexpr int kStatusFetchCreatingFile = 203;
constexpr int kStatusFetchComplete = 204;
constexpr int kStatusFetchCannotCreateFile = 205;
constexpr int kStatusFetchCannotOpenAddress = 206;
constexpr int kStatusStartedPlaying = 210; // a decoder's notice, fired as kEventStarted
