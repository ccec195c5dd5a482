// The four numbers of a decoder's header-information answer, written the same way by each of
// our decoder modules: the host may pass a null pointer for any it does not want.
#pragma once

namespace tunari_plugin {

inline void WriteHeaderNumbers(int *bitrate, int *sampleRate, int *stereo, int *vbr, int bitrateKbps, int rate,
                               int channels, bool isVbr)
{
    if (bitrate)
        *bitrate = bitrateKbps;
    if (sampleRate)
        *sampleRate = rate;
    if (stereo)
        *stereo = channels >= 2 ? 1 : 0;
    if (vbr)
        *vbr = isVbr ? 1 : 0;
}

} // namespace tunari_plugin
