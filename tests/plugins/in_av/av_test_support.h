// Shared by IN_AV.DLL's tests: where the fixtures made by av_fixtures.sh lie, the formats
// they hold, and the comparison of what arrived with native ffmpeg's decode.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace av_test {

inline std::string Fixture(const std::string &name) { return testing_support::BuiltFile("av_fixtures\\" + name); }

// The frames of the generated 44.1 kHz stereo sweep most fixtures are encoded from.
const size_t kSweepFrames = 58829;

struct FormatCase {
    const char *name;
    const char *file;
    int sampleRate, channels, bits;
    bool lossless;      // bit-exact with ffmpeg's decode; otherwise within minSnrDb of it
    double minSnrDb;
    size_t gaplessFrames; // frames the container's gapless data give (ffmpeg keeps more), 0: ffmpeg's count
};

inline void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

// Drops the silence a device adds after the last sample (it fills its last period).
inline std::string WithoutTrailingSilence(std::string pcm, size_t expectedBytes, size_t frameBytes)
{
    if (pcm.size() > expectedBytes && pcm.find_first_not_of('\0', expectedBytes) == std::string::npos &&
        pcm.size() - expectedBytes <= frameBytes * 48000)
        pcm.resize(expectedBytes);
    return pcm;
}

// 5.1 audio in WAVE's order (FL FR FC LFE BL BR) as ALSA's device takes it (FL FR BL BR FC
// LFE): wine's driver moves the channels so, and the capture holds the device's order.
inline std::string InAlsaOrder51(const std::string &pcm, size_t sampleBytes)
{
    static const size_t kFrom[6] = {0, 1, 4, 5, 2, 3};
    std::string moved(pcm.size(), '\0');
    size_t frameBytes = 6 * sampleBytes;
    for (size_t frame = 0; frame + frameBytes <= pcm.size(); frame += frameBytes)
        for (size_t channel = 0; channel < 6; ++channel)
            moved.replace(frame + channel * sampleBytes, sampleBytes, pcm, frame + kFrom[channel] * sampleBytes,
                          sampleBytes);
    return moved;
}

// Signal-to-noise ratio of 16-bit got against want, in dB (infinite when equal).
inline double SnrDb(const std::string &want, const std::string &got)
{
    const int16_t *a = reinterpret_cast<const int16_t *>(want.data());
    const int16_t *b = reinterpret_cast<const int16_t *>(got.data());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < want.size() / 2 && i < got.size() / 2; ++i) {
        signal += double(a[i]) * a[i];
        noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// What arrived is ffmpeg's decode (cut to the gapless length when the case gives one):
// the same length, no offset, every byte equal for lossless formats and within the SNR
// for lossy ones.
inline void ExpectLikeReference(const FormatCase &c, const std::string &capture)
{
    std::string reference = testing_support::ReadFile(Fixture(std::string(c.file) + ".pcm"));
    ASSERT_FALSE(reference.empty()) << "no reference decode of " << c.file;
    size_t frameBytes = size_t(c.channels) * size_t(c.bits / 8);
    if (c.gaplessFrames)
        reference.resize(c.gaplessFrames * frameBytes);
    if (c.channels == 6)
        reference = InAlsaOrder51(reference, size_t(c.bits / 8));
    std::string pcm = WithoutTrailingSilence(capture, reference.size(), frameBytes);
    ASSERT_EQ(pcm.size() / frameBytes, reference.size() / frameBytes) << "frames lost or added";
    if (c.lossless) {
        size_t at = 0;
        while (at < pcm.size() && pcm[at] == reference[at])
            ++at;
        EXPECT_EQ(at, pcm.size()) << "not bit-exact: the first difference at frame " << at / frameBytes;
    } else {
        double snr = SnrDb(reference, pcm);
        EXPECT_GE(snr, c.minSnrDb) << "SNR against ffmpeg's decode";
        std::printf("%s: SNR against ffmpeg's decode %.1f dB\n", c.name, snr);
    }
}

} // namespace av_test
