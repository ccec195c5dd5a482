// Shared by the MPEG tests: where the fixtures made by mpeg_fixtures.sh lie, and the
// frequency of a captured tone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

namespace mpeg_test {

inline std::string Fixture(const std::string& name) {
    return testing_support::BuiltFile("mpeg_fixtures\\" + name);
}

inline size_t Frames(const std::string& pcm, int channels) { return pcm.size() / 2 / size_t(channels); }

// Frequency of the first channel of 16-bit PCM over `frames` frames from `fromFrame` (all
// of the rest when 0), from its zero crossings.
inline double ToneHz(const std::string& pcm, int channels, int sampleRate, size_t fromFrame = 0,
                     size_t frames = 0) {
    const int16_t* samples = reinterpret_cast<const int16_t*>(pcm.data());
    size_t total = Frames(pcm, channels);
    if (frames == 0 || fromFrame + frames > total) frames = total > fromFrame ? total - fromFrame : 0;
    int crossings = 0;
    for (size_t i = fromFrame + 1; i < fromFrame + frames; ++i) {
        int16_t a = samples[(i - 1) * size_t(channels)], b = samples[i * size_t(channels)];
        if ((a < 0) != (b < 0)) ++crossings;
    }
    return frames ? crossings / 2.0 * sampleRate / double(frames) : 0.0;
}

} // namespace mpeg_test
