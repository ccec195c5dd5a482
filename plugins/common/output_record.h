// The output record our output modules hand the host, filled in one place. A module
// supplies its device code; the record adds what both modules do alike: initialise has
// nothing to do, shutDown closes the device, open checks the layout, makes the device
// format, chooses the buffer length and starts at full volume, centred, and setVolume and
// setPan keep the levels within the record's ranges. Every call is serialised by one lock
// and no exception leaves it. A device that can be asked whether it takes a format opens
// only at the first call that needs it, so the host's probe (open, then close) is cheap.
//
// Track changes without a gap: close() with audio queued and not paused leaves the device
// playing that tail and closes it for real as soon as it has played out; an open() of the
// same format and buffer length before then continues the same device stream, so the next
// track follows the last sample of the one before. An open() of another format waits for
// the tail (at most the buffer length), then closes and opens anew.
#pragma once

#include "sdk/tunari_module.h"
#include "plugins/common/output_levels.h"

#include <windows.h>
#include <mmreg.h>

namespace tunari_plugin {

struct OutputDevice {
    // Opens the device for format with a buffer of bufferMs (100-10000); window is the one
    // the host filled into the record (may be null). False when the device cannot be
    // opened; nothing stays open then.
    bool (*open)(const WAVEFORMATEXTENSIBLE &format, int bufferMs, HWND window);
    // Whether the device takes format, asked without opening it; null when the device
    // cannot tell (it is then opened in open()).
    bool (*takes)(const WAVEFORMATEXTENSIBLE &format);
    // Applies the levels to the open device; does nothing when it is not open.
    void (*applyLevels)(const OutputLevels &levels);
    // Starts a new clock at the end of what is queued: what the next write() holds is
    // heard at time 0 and written time starts again from 0. The queued audio keeps playing.
    void (*continueStream)();
    // The record's functions of the same names, called only while the device is open.
    decltype(TunariOutModule::close) close;
    decltype(TunariOutModule::write) write;
    decltype(TunariOutModule::canWrite) canWrite;
    decltype(TunariOutModule::isPlaying) isPlaying;
    decltype(TunariOutModule::pause) pause;
    decltype(TunariOutModule::flush) flush;
    decltype(TunariOutModule::outputTime) outputTime;
    decltype(TunariOutModule::writtenTime) writtenTime;
};

// The module's one record, filled from device on the first call; every call returns it.
TunariOutModule *OutputRecord(const OutputDevice &device);

// The clock of one open(): it counts bytes heard or written as time, from 0 at open() or
// from the position the last flush(ms) set. Bytes heard before the clock started count
// as none.
struct OutputClock {
    int bytesPerSecond = 0;
    int baseMs = 0;

    int MsAfter(long long bytes) const { return baseMs + static_cast<int>((bytes > 0 ? bytes : 0) * 1000 / bytesPerSecond); }
};

} // namespace tunari_plugin
