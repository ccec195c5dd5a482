// The device format our output modules open for the PCM layout of the output record's
// open(): plain WAVE_FORMAT_PCM where every device takes it (1 or 2 channels of 8, 16 or
// 24 bits), WAVE_FORMAT_EXTENSIBLE with the usual speaker mask otherwise.
#pragma once

#include <windows.h>
#include <mmreg.h>

namespace tunari_plugin {

// False when the layout is outside the output record's contract (1-8 channels; 8, 16, 24
// or 32 bits; a positive rate).
bool MakeDeviceFormat(int sampleRate, int channels, int bitsPerSample, WAVEFORMATEXTENSIBLE *format);

} // namespace tunari_plugin
