/*
 * Validates a PCM layout and turns it into the wave format structure a device is opened with.
 * MakeDeviceFormat() checks the ranges first, fills the fields common to both forms, and returns
 * early when the plain form is enough. Otherwise it adds the extensible part, taking the speaker
 * mask from SpeakerMask(), which relies on the channel range checked before.
 */
#include "plugins/common/wave_format.h"

#include <string.h>

namespace tunari_plugin {
namespace {

// KSDATAFORMAT_SUBTYPE_PCM, spelled out so that no GUID library is needed.
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

DWORD SpeakerMask(int channels)
{
    const DWORD kFivePointOne = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
                                SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    // Indexed directly by channel count, so entry 0 is a filler and each mask from 1 to 8 has as
    // many bits set as there are channels.
    static const DWORD kMasks[] = {0,
                                   SPEAKER_FRONT_CENTER,
                                   SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT,
                                   SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER,
                                   SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT,
                                   SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
                                       SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT,
                                   kFivePointOne,
                                   kFivePointOne | SPEAKER_BACK_CENTER,
                                   kFivePointOne | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT};
    return kMasks[channels];
}

} // namespace

bool MakeDeviceFormat(int sampleRate, int channels, int bitsPerSample, WAVEFORMATEXTENSIBLE *format)
{
    bool knownBits = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    // Everything is checked before the first write, so a refused layout leaves *format untouched.
    if (!format || sampleRate <= 0 || sampleRate > 384000 || channels < 1 || channels > 8 || !knownBits)
        return false;
    memset(format, 0, sizeof *format);
    WAVEFORMATEX &base = format->Format;
    base.wFormatTag = WAVE_FORMAT_PCM;
    base.nChannels = static_cast<WORD>(channels);
    base.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    base.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    // One frame across all channels: 2 channels of 24 bits give 2 * 24 / 8 = 6 bytes.
    base.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    base.nAvgBytesPerSec = base.nSamplesPerSec * base.nBlockAlign;
    // The plain form keeps cbSize at the 0 set by memset.
    if (channels <= 2 && bitsPerSample <= 24)
        return true;
    base.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    base.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format->Samples.wValidBitsPerSample = static_cast<WORD>(bitsPerSample);
    format->dwChannelMask = SpeakerMask(channels);
    format->SubFormat = kSubtypePcm;
    return true;
}

} // namespace tunari_plugin
