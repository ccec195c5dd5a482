// Through the registered control: the engine picks IN_RIFF.DLL for the files and writes
// through out_zk.dll, whose device is the ALSA file sink.
#include "tests/plugins/control_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace audio_test;

// The capture is the parts one after the other, then at most the device's trailing silence.
void ExpectJoined(const std::vector<std::string> &parts, const std::string &capture)
{
    // The expected audio is built as one string, so the seam between two parts is checked like any
    // other byte.
    std::string joined;
    for (const std::string &part : parts)
        joined += part;
    // This check has to come first, because the loop below indexes capture up to joined.size(). On
    // failure it leaves just this helper, and the calling test goes on.
    ASSERT_GE(capture.size(), joined.size()) << "audio missing at the device";
    size_t differs = 0;
    // Counting the matching prefix gives the first differing byte for the message. If the count
    // reaches joined.size(), all the parts arrived intact.
    while (differs < joined.size() && capture[differs] == joined[differs])
        ++differs;
    EXPECT_EQ(joined.size(), differs) << "the capture differs from the entries from byte " << differs;
    // The tail is compared with zeros of its own length. When nothing follows the audio, both
    // sides are empty and the check passes.
    EXPECT_EQ(std::string(capture.size() - joined.size(), '\0'), capture.substr(joined.size()))
        << "more than trailing silence after the audio";
}

// Base of the tests that play through the control. A test writes its WAV files with Write(),
// appends the returned paths to a ControlSession, plays, and then reads the capture.
class ControlPlayback : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no test compares its audio with what an
    // earlier one left in the capture.
    ControlPlayback() { ResetCapture(); }

    std::string Write(const std::string &name, const std::string &bytes)
    {
        std::string path = dir_ / name;
        testing_support::WriteFile(path, bytes);
        return path;
    }

    // The directory outlives the ControlSession, which is a local of the test body and is gone
    // before the fixture's members are destroyed. Files that are still open in the player
    // therefore keep their folder.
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
    // The first argument counts frames, so passing the sample rate gives one second. Stereo16 is
    // 44100 frames of 4 bytes, 176400 bytes in all.
    std::string pcm = CountingPcm(c.sampleRate, c.channels, c.bits);
    ControlSession session;
    // 255 is full volume. A lower value would scale the samples and the byte comparison could not
    // hold.
    session->put_Volume(255);
    session.Append(Write("tone.wav", PcmWav(c.sampleRate, c.channels, c.bits, pcm)));
    ASSERT_TRUE(session.PlayToEnd());
    std::string capture = ReadCapture();
    ASSERT_GE(capture.size(), pcm.size());
    // Comparing inside EXPECT_TRUE keeps a whole second of binary audio out of the failure
    // message.
    EXPECT_TRUE(capture.compare(0, pcm.size(), pcm) == 0) << "the device received other bytes";
    // 8-bit WAV samples are unsigned with their middle at 0x80, so trailing silence is 0x80 there
    // and zero for the signed 16-bit and 24-bit formats.
    EXPECT_EQ(std::string(capture.size() - pcm.size(), c.bits == 8 ? '\x80' : '\0'), capture.substr(pcm.size()));
}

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
    std::vector<long> expected = {4, 2, 4, 1, 5};
    // std::search wants the five events as one unbroken run, whatever comes before or after it.
    // The counts below then place both 4s inside the run and one of the two 5s outside it.
    auto at = std::search(events.begin(), events.end(), expected.begin(), expected.end());
    EXPECT_NE(events.end(), at) << "events 4, 2, 4, 1, 5 not seen in order";
    EXPECT_EQ(2, std::count(events.begin(), events.end(), 4)) << "each entry starts once";
    EXPECT_EQ(2, std::count(events.begin(), events.end(), 5)) << "each entry ends once";
    long position = -1;
    session->get_PlaylistPos(&position);
    // Positions count from zero, so 1 is the second entry. The starting value of -1 makes a call
    // that stores nothing fail here.
    EXPECT_EQ(1, position);
    // Same format: the device stream goes on from the first entry into the second.
    ExpectJoined({first, second}, ReadCapture());
}

// Entries of one format follow each other on one device stream with nothing lost or put
// between them; another format opens the device anew (the sink then starts its file again).
struct JoinCase {
    const char *name;
    int secondRate; // the first entry is 22050 Hz
    // A frame is 4 bytes here, and the whole tone is 1.5 s or 33075 frames. 16537 is therefore
    // about the middle, and 1103 leaves a first entry of only about 50 ms.
    size_t cutFrame; // where the tone is split
};

class GaplessJoin : public ControlPlayback, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(GaplessJoin, CaptureHoldsExactlyWhatTheEntriesHold)
{
    const JoinCase &c = GetParam();
    std::string tone = TonePcm16(22050, 2, 1500, 441.0, 0.6);
    std::string first = tone.substr(0, c.cutFrame * 4);
    // At the same rate the second entry is the rest of the tone, so both joined give the tone back
    // and a lost or added frame at the cut shows up. At another rate it is a separate tone of 400
    // ms.
    std::string second = c.secondRate == 22050 ? tone.substr(c.cutFrame * 4) : TonePcm16(c.secondRate, 2, 400, 300.0);
    ControlSession session;
    session->put_Volume(255);
    session.Append(Write("first.wav", PcmWav(22050, 2, 16, first)));
    session.Append(Write("second.wav", PcmWav(c.secondRate, 2, 16, second)));
    ASSERT_TRUE(session.PlayToEnd());
    std::vector<long> events = session.Events();
    std::vector<long> expected = {4, 2, 4, 1, 5};
    EXPECT_NE(events.end(), std::search(events.begin(), events.end(), expected.begin(), expected.end()));
    // After a change of rate the sink's file holds the second entry alone, so the first cannot be
    // looked for in it.
    if (c.secondRate == 22050)
        ExpectJoined({first, second}, ReadCapture());
    else
        ExpectJoined({second}, ReadCapture());
}

INSTANTIATE_TEST_SUITE_P(Entries, GaplessJoin,
                         ::testing::Values(JoinCase{"HalvesOfOneTone", 22050, 16537},
                                           JoinCase{"ShortFirstEntry", 22050, 1103},
                                           JoinCase{"AnotherRateReopens", 44100, 16537}),
                         [](const ::testing::TestParamInfo<JoinCase> &info) { return std::string(info.param.name); });

TEST_F(ControlPlayback, PauseAndSeekThroughTheControlChangeWhatArrives)
{
    std::string pcm = CountingPcm(44100 * 4, 2, 16);
    ControlSession session;
    session->put_Volume(255);
    session.Append(Write("long.wav", PcmWav(44100, 2, 16, pcm)));
    session->Play();
    session->Pause();
    EXPECT_EQ(2, session.StatusNow());
    // Audio already handed on may still arrive just after the pause. The size is taken once that
    // has settled, and a further 200 ms must add nothing.
    testing_support::PumpMessagesFor(300);
    size_t heldAt = ReadCapture().size();
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(heldAt, ReadCapture().size()) << "audio reached the device while paused";
    // The position is in seconds. 3 s is byte 44100 * 4 * 3 = 529200 of the 705600 in the file,
    // which is the offset given to ExpectSeekSplice below together with the frame size of 4.
    session->put_Position(3);
    session->Pause(); // resumes
    ASSERT_TRUE(session.WaitForEnd());

    ExpectSeekSplice(pcm, 44100 * 4 * 3, ReadCapture(), 4);
}

// Length reads the seconds of what played last, after its end as after a Stop, as it does
// for an MP3.
TEST_F(ControlPlayback, LengthIsTheLastFilesAfterItsEndAndAfterAStop)
{
    ControlSession session;
    session.Append(Write("three.wav", PcmWav(22050, 1, 16, CountingPcm(22050 * 3, 1, 16))));
    ASSERT_TRUE(session.PlayToEnd());
    long length = 0;
    ASSERT_EQ(S_OK, session->get_Length(&length));
    EXPECT_EQ(3, length) << "after the track's end";
    session->Play();
    EXPECT_EQ(1, session.StatusNow());
    session->Stop();
    length = 0;
    ASSERT_EQ(S_OK, session->get_Length(&length));
    EXPECT_EQ(3, length) << "after a Stop";
}

// Headers changed as a hostile page could offer them: a byte rate that would size huge
// buffers, a data chunk of unknown size before the format. Each entry starts or fails to
// start; the container goes on and the last, good entry plays.
TEST_F(ControlPlayback, HostileHeadersGiveAFailedStartAtWorst)
{
    // The first 8 skips the chunk's id and size, the second skips format tag, channels and sample
    // rate, which leads to the byte rate. Four bytes replace four, so all later offsets stay
    // valid, and the file is a copy of the caller's.
    auto withByteRate = [](std::string file, unsigned long rate) {
        return file.replace(file.find("fmt ") + 8 + 8, 4, Le32(rate));
    };
    std::string fixtures = std::string(TUNARI_AUDIO_FIXTURES) + "\\";
    std::string ima = testing_support::ReadFile(fixtures + "ima.wav");
    std::string ms = testing_support::ReadFile(fixtures + "ms.wav");
    std::string gsm = testing_support::ReadFile(fixtures + "gsm.wav");
    std::string pcm = CountingPcm(2205, 1, 16);
    ControlSession session;
    session->put_Volume(255);
    session.Append(Write("ima.wav", withByteRate(ima, 0xFFFFFFFF)));
    session.Append(Write("ms.wav", withByteRate(ms, 0xFFFFFFFF)));
    session.Append(Write("gsm.wav", withByteRate(gsm, 0x7FFFFFFF)));
    session.Append(Write("gsm2.wav", withByteRate(gsm, 0xFFFFFFFF)));
    session.Append(Write("late_format.wav", Riff(std::string("data") + Le32(0xFFFFFFFF) + pcm +
                                                 Chunk("fmt ", FormatBody(1, 22050, 1, 16)))));
    session.Append(Write("good.wav", PcmWav(22050, 1, 16, pcm)));
    ASSERT_TRUE(session.PlayToEnd());
    const std::vector<long> &events = session.Events();
    // Event 4 reports a start and 102 a failed start. Their sum must equal the six entries, so an
    // entry skipped without any event is noticed.
    long starts = std::count(events.begin(), events.end(), 4);
    long failures = std::count(events.begin(), events.end(), 102);
    EXPECT_EQ(6, starts + failures) << "each entry starts or fails to start";
    EXPECT_GE(starts, 2) << "the file with its format after the data and the good file play";
    long position = -1;
    session->get_PlaylistPos(&position);
    // Searching instead of comparing from the start allows for audio from earlier entries that did
    // play ahead of these two.
    EXPECT_EQ(5, position);
    // Both are of one format: one follows the other on the device.
    EXPECT_NE(std::string::npos, ReadCapture().find(pcm + pcm)) << "the last two entries did not arrive whole";
}

TEST_F(ControlPlayback, BrokenFilesNeitherCrashNorHang)
{
    std::string good = PcmWav(22050, 1, 16, CountingPcm(2205, 1, 16));
    std::string lying = good;
    // The size field follows the four letters of the chunk id. It now promises almost 2 GB, while
    // the file holds 4410 bytes of samples.
    lying.replace(good.find("data") + 4, 4, Le32(0x7FFFFFF0));
    std::string noise;
    // A fixed seed gives the same noise on each run, and unsigned arithmetic wraps without
    // undefined behaviour. The upper bits are used because the low bits of such a generator repeat
    // quickly.
    for (unsigned i = 0, x = 99; i < 4000; ++i, x = x * 1103515245 + 12345)
        noise += static_cast<char>(x >> 16);
    ControlSession session;
    session.Append(Write("lying.wav", lying));
    session.Append(Write("noise.wav", noise));
    // 30 bytes are the 12 of the RIFF header, the 8 of the chunk header and 10 of the 16 format
    // bytes.
    session.Append(Write("cut.wav", good.substr(0, 30)));
    session->Play();
    // Status 0 means stopped. The limit of 30 seconds turns a hang into a failed test.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return session.StatusNow() == 0; }, 30000));
    EXPECT_EQ(1, std::count(session.Events().begin(), session.Events().end(), 4)) << "only the lying file plays";
}

} // namespace
