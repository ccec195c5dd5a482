// Shared by the MPEG tests: where the fixtures made by mpeg_fixtures.sh lie, the
// frequency of a captured tone, and the comparison with a reference decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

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

// Every sample within `lsb` of the reference decode, and exactly as many of them; the
// device may add silence after the last one (it fills its last period).
inline void ExpectNearReference(const std::string& reference, std::string pcm, int lsb, int frameBytes) {
    if (pcm.size() > reference.size() &&
        pcm.find_first_not_of('\0', reference.size()) == std::string::npos &&
        pcm.size() - reference.size() <= size_t(frameBytes) * 4410)
        pcm.resize(reference.size());
    ASSERT_EQ(pcm.size(), reference.size()) << "samples lost or added";
    const int16_t* want = reinterpret_cast<const int16_t*>(reference.data());
    const int16_t* got = reinterpret_cast<const int16_t*>(pcm.data());
    size_t worstAt = 0, beyond = 0;
    int worst = 0;
    for (size_t i = 0; i < reference.size() / 2; ++i) {
        int difference = std::abs(int(want[i]) - int(got[i]));
        if (difference > lsb) ++beyond;
        if (difference > worst) { worst = difference; worstAt = i; }
    }
    EXPECT_LE(worst, lsb) << "sample " << worstAt << "; " << beyond << " samples further off";
}

} // namespace mpeg_test
