// Volume and pan as the output record takes them: full volume and centred until set, and
// kept within the record's ranges (values outside are clamped, as the record asks).
#pragma once

namespace tunari_plugin {

struct OutputLevels {
    int volume = 255; // 0 (silent) to 255 (unchanged)
    int pan = 0;      // -128 (left only) to 127 (right only)

    void SetVolume(int value) { volume = Clamp(value, 0, 255); }
    void SetPan(int value) { pan = Clamp(value, -128, 127); }

private:
    static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
};

} // namespace tunari_plugin
