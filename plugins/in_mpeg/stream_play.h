// IN_MPEG's network streams: playing an http:// or https:// address (any path, any
// extension) of any codec the shipped modules decode (MPEG through libmpg123, the others
// through FFmpeg's glue), and what the module reports about it. The stream that plays is a process-wide record of this
// file; the module's play(), stop() and fileInfo() hand addresses over to it.
#pragma once

#include "plugins/common/playback_thread.h"
#include "sdk/tunari_module.h"

// play() for an address: connects (showing the connection window, and dispatching this
// thread's messages while it waits), checks that the answer is audio of a codec played here, and starts
// thread on it. 0 when it plays, -1 when the start failed or was ended by WM_CLOSE or by a
// stop() while it waited; -1 at once when called while another start waits.
int PlayStream(const char* address, const TunariInModule& record, tunari_plugin::PlaybackThread& thread);
// Ends the stream (its socket closes) and stops thread; harmless when none plays. During a
// start it only ends the connection attempt, which play() then reports.
void StopStream(tunari_plugin::PlaybackThread& thread);
// fileInfo() for an address: the title of the stream while it is the one that plays or
// played last (icy-name, then the titles of its metadata), else the address; no length.
void StreamFileInfo(const char* address, char* title, int* lengthMs);
