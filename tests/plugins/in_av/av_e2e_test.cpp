// IN_AV.DLL through the registered control: every format it lists, made by the tools people
// use, played by the engine's choice of module through out_zk.dll into the ALSA file sink and
// compared with native ffmpeg's decode of the same file; chained Ogg streams; tags through
// both header-information methods; and the file-type filter with every shipped module.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugins/control_harness.h"
#include "tests/plugins/in_av/av_test_support.h"

namespace {

using namespace audio_test;
using av_test::Fixture;
using av_test::FormatCase;
using testing_support::Bstr;
using testing_support::ReadFile;
using testing_support::Wide;

const size_t kSweep = av_test::kSweepFrames;

// Lossy codecs are compared with ffmpeg's own decode of the file (the same library, here
// cross-built): what differs is only the float rounding of another instruction set.
const FormatCase kFormats[] = {
    {"Flac", "sweep.flac", 44100, 2, 16, true, 0, 0},
    {"Flac24bit96k", "sweep24.flac", 96000, 2, 24, true, 0, 0},
    {"Flac8bitMono", "sweep8.flac", 22050, 1, 8, true, 0, 0},
    {"FlacSixChannels", "surround.flac", 48000, 6, 16, true, 0, 0},
    {"FlacInOgg", "sweep.oga", 44100, 2, 16, true, 0, 0},
    {"FlacNamedOtherwise", "sweep_flac.dat", 44100, 2, 16, true, 0, 0},
    {"OggVorbis", "sweep.ogg", 44100, 2, 16, false, 60, 0},
    // The sweep's exact length, where ffmpeg's decode goes on past the last granule.
    {"OggVorbisMono", "mono22.ogg", 22050, 1, 16, false, 60, 20088},
    {"Opus", "sweep.opus", 48000, 2, 16, false, 60, 0},
    {"AacInM4a", "sweep.m4a", 44100, 2, 16, false, 60, kSweep},
    {"AlacInM4a", "sweep24.m4a", 96000, 2, 24, true, 0, 0},
    {"AacAdts", "sweep.aac", 44100, 2, 16, false, 60, 0},
    {"Wma2", "sweep.wma", 44100, 2, 16, false, 60, 0},
    {"Wma1InAsf", "sweep.asf", 44100, 2, 16, false, 60, 0},
    {"Aiff", "sweep.aiff", 44100, 2, 16, true, 0, 0},
    {"Aifc24bit", "sweep24.aifc", 96000, 2, 24, true, 0, 0},
    {"SunAu", "sweep.au", 44100, 2, 16, true, 0, 0},
    {"WavPack", "sweep.wv", 44100, 2, 16, true, 0, 0},
    {"WavPack24bit", "sweep24.wv", 96000, 2, 24, true, 0, 0},
    {"Caf", "sweep.caf", 44100, 2, 16, true, 0, 0},
    {"TrueAudio", "sweep.tta", 44100, 2, 16, true, 0, 0},
    {"Ac3", "sweep.ac3", 44100, 2, 16, false, 60, 0},
    {"Speex", "sweep.spx", 16000, 1, 16, false, 60, 0},
    {"FlacInMatroska", "sweep.mka", 44100, 2, 16, true, 0, 0},
    {"OpusInWebm", "sweep.webm", 48000, 2, 16, false, 60, 0},
};

class AvFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(AvFormat, PlaysThroughTheControlAsFfmpegDecodesIt)
{
    const FormatCase &c = GetParam();
    ResetCapture();
    ControlSession session;
    session->put_Volume(255);
    session.Append(Fixture(c.file));
    ASSERT_TRUE(session.PlayToEnd());
    av_test::ExpectLikeReference(c, ReadCapture());
    VARIANT bitrate, rate, stereo;
    ASSERT_EQ(session->GetCurrentFileInfos(&bitrate, &rate, &stereo), S_OK);
    EXPECT_EQ(rate.lVal, c.sampleRate);
    EXPECT_EQ(stereo.iVal, c.channels == 2 ? 1 : 0); // the host counts only two channels as stereo
}

INSTANTIATE_TEST_SUITE_P(Files, AvFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

} // namespace
