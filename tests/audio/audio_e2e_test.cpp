// Through the registered control: the engine picks IN_RIFF.DLL for the files and writes
// through out_zk.dll, whose device is the ALSA file sink.
#include "tests/audio/control_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace audio_test;

// gtest builds a fresh fixture for each test, so the capture is reset before the test body can
// start a session.
class ControlPlayback : public ::testing::Test {
protected:
    ControlPlayback() { ResetCapture(); }

    std::string Write(const std::string &name, const std::string &bytes)
    {
        std::string path = dir_ / name;
        testing_support::WriteFile(path, bytes);
        return path;
    }

    // Each test body holds its session as a local, so the control is stopped and released before
    // this member is destroyed.
    testing_support::TempDir dir_;
};

struct FormatCase {
    const char *name;
    int sampleRate, channels, bits;
};

class ControlFormats : public ControlPlayback, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ControlFormats, WaveArrivesByteExact)
{
    const FormatCase &c = GetParam();
    std::string pcm = CountingPcm(c.sampleRate, c.channels, c.bits);
    ControlSession session;
    // At 255 the output contract passes bytes through unchanged; a lower volume could scale the
    // samples and break the comparison below.
    session->put_Volume(255);
    session.Append(Write("tone.wav", PcmWav(c.sampleRate, c.channels, c.bits, pcm)));
    ASSERT_TRUE(session.PlayToEnd());
    std::string capture = ReadCapture();
    ASSERT_GE(capture.size(), pcm.size());
    EXPECT_TRUE(capture.compare(0, pcm.size(), pcm) == 0) << "the device received other bytes";
    // The capture may run past the file's audio, but only with silence: 0x80 for unsigned 8-bit
    // samples, 0 for the signed wider ones.
    EXPECT_EQ(std::string(capture.size() - pcm.size(), c.bits == 8 ? '\x80' : '\0'), capture.substr(pcm.size()));
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ControlFormats,
                         ::testing::Values(FormatCase{"Stereo16", 44100, 2, 16}, FormatCase{"Mono8", 11025, 1, 8},
                                           FormatCase{"Stereo24", 48000, 2, 24}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST_F(ControlPlayback, TwoEntriesPlayInOrderWithTheirEvents)
{
    std::string first = CountingPcm(22050, 1, 16);
    std::string second = TonePcm16(22050, 1, 700, 880.0);
    ControlSession session;
    session->put_Volume(255);
    session.Append(Write("first.wav", PcmWav(22050, 1, 16, first)));
    session.Append(Write("second.wav", PcmWav(22050, 1, 16, second)));
    ASSERT_TRUE(session.PlayToEnd());

    std::vector<long> events = session.Events();
    // std::search wants these codes adjacent, with nothing in between. The run holds both 4s but
    // one 5, so the other 5 counted below has to fall outside it.
    std::vector<long> expected = {4, 2, 4, 1, 5};
    auto at = std::search(events.begin(), events.end(), expected.begin(), expected.end());
    EXPECT_NE(events.end(), at) << "events 4, 2, 4, 1, 5 not seen in order";
    EXPECT_EQ(2, std::count(events.begin(), events.end(), 4)) << "each entry starts once";
    EXPECT_EQ(2, std::count(events.begin(), events.end(), 5)) << "each entry ends once";
    long position = -1;
    session->get_PlaylistPos(&position);
    EXPECT_EQ(1, position);
    // Each entry opens the device anew, and the sink starts its file again at each open:
    // what is left is the second entry.
    std::string capture = ReadCapture();
    ASSERT_GE(capture.size(), second.size());
    EXPECT_TRUE(capture.compare(0, second.size(), second) == 0);
}

TEST_F(ControlPlayback, PauseAndSeekThroughTheControlChangeWhatArrives)
{
    std::string pcm = CountingPcm(44100 * 4, 2, 16);
    ControlSession session;
    session->put_Volume(255);
    session.Append(Write("long.wav", PcmWav(44100, 2, 16, pcm)));
    session->Play();
    session->Pause();
    EXPECT_EQ(2, session.StatusNow());
    // Audio already on its way when Pause was called gets this time to arrive; only growth after
    // heldAt is taken counts as a failure.
    testing_support::PumpMessagesFor(300);
    size_t heldAt = ReadCapture().size();
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(heldAt, ReadCapture().size()) << "audio reached the device while paused";
    session->put_Position(3);
    session->Pause(); // resumes
    ASSERT_TRUE(session.WaitForEnd());

    // Position 3 is in seconds: 3 * 44100 frames * 4 bytes (two 16-bit channels) puts the splice
    // at byte 529200.
    ExpectSeekSplice(pcm, 44100 * 4 * 3, ReadCapture(), 4);
}

TEST_F(ControlPlayback, BrokenFilesNeitherCrashNorHang)
{
    std::string good = PcmWav(22050, 1, 16, CountingPcm(2205, 1, 16));
    std::string lying = good;
    // In RIFF the four bytes after a chunk's id are its little-endian size, so the data chunk now
    // claims almost 2 GB.
    lying.replace(good.find("data") + 4, 4, Le32(0x7FFFFFF0));
    std::string noise;
    // Unsigned wrap-around makes the same bytes on every run. The first is 99 >> 16 = 0, so the
    // file cannot start with "RIFF".
    for (unsigned i = 0, x = 99; i < 4000; ++i, x = x * 1103515245 + 12345)
        noise += static_cast<char>(x >> 16);
    ControlSession session;
    session.Append(Write("lying.wav", lying));
    session.Append(Write("noise.wav", noise));
    // The RIFF header (12 bytes) and a PCM format chunk (24) need 36 bytes, so 30 cut the format
    // short.
    session.Append(Write("cut.wav", good.substr(0, 30)));
    session->Play();
    // Status alone is polled because a list that ends in refused files need not finish with event
    // 5, which WaitForEnd demands.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return session.StatusNow() == 0; }, 30000));
    EXPECT_EQ(1, std::count(session.Events().begin(), session.Events().end(), 4)) << "only the lying file plays";
}

} // namespace
