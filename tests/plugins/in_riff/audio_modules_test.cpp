// IN_RIFF.DLL, out_zk.dll and out_rb5.dll loaded from a Plugins folder by a small host,
// playing generated WAV files into the ALSA file sink.
#include "tests/plugins/audio_harness.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

namespace {

using namespace audio_test;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// wine's driver hands the device whole periods, so a capture may end in up to one period
// of silence after the audio; everything before must be exactly what was expected.
void ExpectArrivedExactly(const std::string &expected, const std::string &capture, char silence = 0)
{
    // The length is checked first because substr() below throws when the capture is shorter than
    // expected. A failed ASSERT leaves only this helper, so the calling test goes on after it.
    ASSERT_GE(capture.size(), expected.size()) << "audio missing at the device";
    EXPECT_TRUE(capture.compare(0, expected.size(), expected) == 0) << "the device received other bytes";
    std::string tail = capture.substr(expected.size());
    // The tail may have any length but only one value. Silence is 0 for signed samples, while
    // unsigned 8-bit PCM rests at 0x80, so callers playing 8-bit data pass that byte.
    EXPECT_EQ(std::string(tail.size(), silence), tail) << "more than trailing silence after the audio";
}

// Fixture that connects IN_RIFF.DLL to one output module and plays files through the pair. The
// default is out_zk.dll; a derived fixture picks another output through the protected constructor.
class RiffPlayback : public ::testing::Test {
protected:
    RiffPlayback() : RiffPlayback("out_zk.dll") {}
    explicit RiffPlayback(const char *output)
        : folder_({"IN_RIFF.DLL", "out_zk.dll", "out_rb5.dll"}), out_(folder_, output, window_.Handle()),
          riff_(folder_, "IN_RIFF.DLL", window_.Handle(), out_.Record())
    {
        // The capture is emptied before each test so that what it holds belongs to that test.
        // Volume 255 leaves the samples unscaled, which the byte-exact comparisons depend on.
        ResetCapture();
        riff_->setVolume(255);
    }

    std::string Write(const std::string &bytes, const char *name = "track.wav") { return folder_.Write(name, bytes); }

    // Plays the file to its end; returns what reached the device.
    std::string PlayToEnd(const std::string &path)
    {
        // EXPECT is used because ASSERT cannot return from a function that yields a value. A
        // refused play() therefore still runs into the wait below and reports a second failure
        // there.
        EXPECT_EQ(0, riff_->play(path.c_str()));
        EXPECT_TRUE(window_.WaitForTrackEnded()) << "no track-ended message for " << path;
        // stop() must come after the track-ended message: called earlier it cuts the audio short,
        // and no such message follows.
        riff_->stop();
        return ReadCapture();
    }

    // Waits for the track's end after a pause or seek, and returns the capture.
    std::string FinishAfterResume()
    {
        // The caller has paused the module beforehand. Without this resume the track would stay
        // held and the wait below would run out.
        riff_->resume();
        EXPECT_TRUE(window_.WaitForTrackEnded());
        riff_->stop();
        return ReadCapture();
    }

    // Members are built in this order, whatever the order of the initialiser list: the window and
    // folder exist before the output that takes them, and the output before the decoder that
    // receives its record. Destruction runs backwards, so the decoder goes before the output it
    // writes to. Keep the order when adding members.
    HostWindow window_;
    PluginsFolder folder_;
    OutModule out_;
    InModule riff_;
};

struct PcmCase {
    const char *name;
    int sampleRate, channels, bits;
    bool extensible;
};

class PcmPassThrough : public RiffPlayback, public ::testing::WithParamInterface<PcmCase> {};

TEST_P(PcmPassThrough, ArrivesByteExactWithOneTrackEnd)
{
    const PcmCase &c = GetParam();
    // One and a half seconds of frames: 66150 at 44100 Hz, which is 264600 bytes for 16-bit
    // stereo.
    std::string pcm = CountingPcm(c.sampleRate * 3 / 2, c.channels, c.bits);
    std::string format = c.extensible ? ExtensibleFormatBody(1, c.sampleRate, c.channels, c.bits)
                                      : FormatBody(1, c.sampleRate, c.channels, c.bits);
    std::string capture = PlayToEnd(Write(Riff(Chunk("fmt ", format) + Chunk("data", pcm))));
    ExpectArrivedExactly(pcm, capture, c.bits == 8 ? '\x80' : '\0');
    // Messages are pumped a little longer so that a second track-ended message, if one were
    // posted, would be counted below.
    PumpMessagesFor(100);
    EXPECT_EQ(1, window_.TrackEnded());
    StreamInfo info = LastStreamInfo();
    EXPECT_EQ(c.sampleRate, info.sampleRate);
    EXPECT_EQ(c.channels, info.channels);
    // Bitrate is in whole thousands of bits per second, rounded down: 44100 * 2 * 16 / 1000 gives
    // 1411, and 22050 * 1 * 8 / 1000 gives 176.
    EXPECT_EQ(c.sampleRate * c.channels * c.bits / 1000, info.bitrate);
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmPassThrough,
                         ::testing::Values(PcmCase{"Stereo16", 44100, 2, 16, false},
                                           PcmCase{"Mono8", 22050, 1, 8, false},
                                           PcmCase{"Stereo24", 48000, 2, 24, false},
                                           PcmCase{"Mono16At8k", 8000, 1, 16, false},
                                           PcmCase{"ExtensibleStereo16", 44100, 2, 16, true},
                                           PcmCase{"ExtensibleSixChannels16", 48000, 6, 16, true}),
                         [](const ::testing::TestParamInfo<PcmCase> &info) { return std::string(info.param.name); });

// 32-bit integer and IEEE float samples reach the device as 16-bit PCM.
struct WideCase {
    const char *name;
    int formatTag, bits;
    bool extensible;
};

// Each case stores the same 16-bit samples in a wider type and expects the original 16-bit bytes
// back, so the conversion in the module must undo the widening exactly.
class WideSamples : public RiffPlayback, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideSamples, ArriveAsTheSixteenBitSamplesTheyHold)
{
    const WideCase &c = GetParam();
    std::string pcm16 = CountingPcm(44100, 2, 16);
    std::string wide;
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        // The low byte is masked because a signed char of 0x80 or more would otherwise be
        // sign-extended and overwrite the high byte when the two are joined.
        short sample = static_cast<short>((pcm16[i] & 0xFF) | (pcm16[i + 1] << 8));
        if (c.formatTag == 1) {
            // The low half is filled to just under one half step, so truncating and rounding to
            // nearest give the same result. Sample 1 becomes 0x00017FFF; its upper half is 1, and
            // still 1 after adding 0x8000. The largest sample gives 2147450879, which fits a
            // 32-bit long.
            wide += Le32(static_cast<unsigned long>(static_cast<long>(sample) * 65536 + 0x7FFF));
        } else if (c.bits == 32) {
            // Division by a power of two is exact for a 16-bit value in a float, so no rounding
            // error is stored and the test can ask for equality. -32768 becomes -1.0.
            float value = sample / 32768.0f;
            wide.append(reinterpret_cast<const char *>(&value), sizeof value);
        } else {
            double value = sample / 32768.0;
            wide.append(reinterpret_cast<const char *>(&value), sizeof value);
        }
    }
    std::string format = c.extensible ? ExtensibleFormatBody(c.formatTag, 44100, 2, c.bits)
                                      : FormatBody(c.formatTag, 44100, 2, c.bits);
    ExpectArrivedExactly(pcm16, PlayToEnd(Write(Riff(Chunk("fmt ", format) + Chunk("data", wide)))));
}

INSTANTIATE_TEST_SUITE_P(Formats, WideSamples,
                         ::testing::Values(WideCase{"Int32", 1, 32, false}, WideCase{"Float32", 3, 32, false},
                                           WideCase{"Float64", 3, 64, false},
                                           WideCase{"ExtensibleFloat32", 3, 32, true}),
                         [](const ::testing::TestParamInfo<WideCase> &info) { return std::string(info.param.name); });

// ADPCM files made by sox from a 440 Hz tone of one second, decoded through the ACM.
class CompressedWave : public RiffPlayback, public ::testing::WithParamInterface<const char *> {};

// ADPCM loses detail, so the samples are not compared with the source tone. Length and RMS
// loudness stand in for them: a wrong block size shows in the first, garbled decoding in the
// second.
TEST_P(CompressedWave, PlaysWithTheLengthAndLoudnessOfTheTone)
{
    std::string tone = testing_support::ReadFile(std::string(TUNARI_AUDIO_FIXTURES) + "/tone.wav");
    std::string file = std::string(TUNARI_AUDIO_FIXTURES) + "/" + GetParam();
    int lengthMs = -1;
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    riff_->fileInfo(file.c_str(), title, &lengthMs);
    EXPECT_NEAR(1000, lengthMs, 30);
    std::string capture = PlayToEnd(file);
    std::string tonePcm = tone.substr(44); // sox writes a plain 44-byte header
    // The allowance is 4096 bytes, or 2048 samples of 16 bits. It also has to cover any silence
    // the device adds at the end.
    EXPECT_NEAR(static_cast<double>(tonePcm.size()), static_cast<double>(capture.size()), 2048 * 2)
        << "more than a block too long or short";
    EXPECT_NEAR(Rms16(tonePcm), Rms16(capture), 0.05 * Rms16(tonePcm));
}

// A seek lands at the start of the block that holds the position, and the rest plays from there.
TEST_P(CompressedWave, SeekGoesOnFromTheBlockThatHoldsThePosition)
{
    std::string tone = testing_support::ReadFile(std::string(TUNARI_AUDIO_FIXTURES) + "/tone.wav");
    std::string file = std::string(TUNARI_AUDIO_FIXTURES) + "/" + GetParam();
    ASSERT_EQ(0, riff_->play(file.c_str()));
    // The pause comes before the seek so that the position stands still. If playback ran on, the
    // 200 ms of pumping below would carry it past 500 and break the upper bound.
    riff_->pause();
    riff_->seek(500);
    PumpMessagesFor(200);
    int reached = riff_->outputTime();
    EXPECT_LE(reached, 500);
    EXPECT_GT(reached, 450) << "further back than one block of a few hundred samples";
    std::string capture = FinishAfterResume();
    // The expected rest is measured from the position actually reached, not from the 500 asked
    // for. With 480 reached, 520 thousandths of the tone's PCM bytes remain.
    double restBytes = static_cast<double>(tone.size() - 44) * (1000 - reached) / 1000;
    EXPECT_NEAR(restBytes, static_cast<double>(capture.size()), 2048 * 2);
}

INSTANTIATE_TEST_SUITE_P(Acm, CompressedWave, ::testing::Values("ima.wav", "ms.wav"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the extension with its dot is cut off: "ima.wav"
                             // becomes "ima".
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// Files as sox and ffmpeg write them, played to their last whole block and compared with
// ffmpeg's decode of the same file: equal where the platform's codec and ffmpeg agree,
// within a few steps where their arithmetic differs (IMA ADPCM) and for MPEG audio.
struct RealFileCase {
    const char *name;
    const char *file;
    int maxDifference; // in 16-bit steps
    int lengthMs;
};

// Compares against a stored decode that lies next to each file under the same name plus ".s16",
// for example ima.wav.s16. A maxDifference of 0 asks for identical samples.
class RealFile : public RiffPlayback, public ::testing::WithParamInterface<RealFileCase> {};

TEST_P(RealFile, PlaysWhatFfmpegDecodes)
{
    const RealFileCase &c = GetParam();
    std::string file = std::string(TUNARI_AUDIO_FIXTURES) + "\\" + c.file;
    std::string reference = testing_support::ReadFile(file + ".s16");
    int lengthMs = -1;
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    riff_->fileInfo(file.c_str(), title, &lengthMs);
    EXPECT_EQ(c.lengthMs, lengthMs);
    std::string capture = PlayToEnd(file);
    // Besides reporting lost samples, this guards the loop, which indexes the capture by the size
    // of the reference.
    ASSERT_GE(capture.size(), reference.size()) << "samples missing at the end";
    int largest = 0;
    size_t at = 0;
    for (size_t i = 0; i + 1 < reference.size(); i += 2) {
        int got = static_cast<short>((capture[i] & 0xFF) | (capture[i + 1] << 8));
        int want = static_cast<short>((reference[i] & 0xFF) | (reference[i + 1] << 8));
        // Only a strictly larger difference moves the mark, so the earliest of several equal peaks
        // is reported. The index counts interleaved 16-bit samples: in a stereo file, sample 10 is
        // the left channel of frame 5.
        if (abs(got - want) > largest) {
            largest = abs(got - want);
            at = i / 2;
        }
    }
    EXPECT_LE(largest, c.maxDifference) << "sample " << at << " differs from ffmpeg's";
    std::string tail = capture.substr(reference.size());
    EXPECT_EQ(std::string(tail.size(), '\0'), tail) << "more than trailing silence after the audio";
}

INSTANTIATE_TEST_SUITE_P(Files, RealFile,
                         ::testing::Values(RealFileCase{"SoxPcm", "tone.wav", 0, 1000},
                                           RealFileCase{"SoxImaAdpcm", "ima.wav", 32, 1000},
                                           RealFileCase{"SoxImaAdpcmStereo", "ima2.wav", 32, 1009},
                                           RealFileCase{"SoxMsAdpcm", "ms.wav", 0, 1000},
                                           RealFileCase{"SoxMsAdpcmStereo", "ms2.wav", 0, 1009},
                                           RealFileCase{"SoxGsm", "gsm.wav", 0, 1013},
                                           RealFileCase{"FfmpegMp3InRiff", "mp3riff.wav", 2, 1025},
                                           RealFileCase{"FfmpegRf64", "rf64.wav", 0, 1009},
                                           RealFileCase{"Bw64", "bw64.wav", 0, 1009}),
                         [](const ::testing::TestParamInfo<RealFileCase> &info) { return std::string(info.param.name); });

TEST_F(RiffPlayback, SkipsUnknownChunksAndReportsInfoTagsWithinTheHostBuffers)
{
    std::string pcm = CountingPcm(4410, 2, 16);
    std::string longText(100, 'x');
    std::string tags = InfoList({{"INAM", "Morning Tone"}, {"IART", "The Testers"}, {"IPRD", longText},
                                 {"ICMT", "generated"}, {"ICRD", "2024-05-01"}, {"IGNR", "Test"}});
    // "odd" and the 301-byte body have odd lengths, and RIFF aligns chunks to even offsets, so a
    // reader must step over a pad byte to find the next id. The chunk after the data must not be
    // played; its bytes would show up behind the audio in the final comparison.
    std::string path = Write(Riff(Chunk("JUNK", "odd") + Chunk("fmt ", FormatBody(1, 44100, 2, 16)) + tags +
                                  Chunk("bext", std::string(301, 'b')) + Chunk("data", pcm) + Chunk("id3 ", "zz")));
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    int lengthMs = -1;
    riff_->fileInfo(path.c_str(), title, &lengthMs);
    EXPECT_STREQ("The Testers - Morning Tone", title);
    EXPECT_EQ(100, lengthMs);

    // Each field is followed by a canary the module must leave alone.
    char texts[6][TUNARI_HEADER_TEXT_SIZE + 4];
    // Every byte is preset, not just the canaries, so a field left unwritten or without its
    // terminator also fails the string comparisons below.
    memset(texts, '#', sizeof texts);
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    ASSERT_NE(0, riff_->headerInfo(path.c_str(), texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], &bitrate,
                                   &rate, &stereo, &vbr));
    EXPECT_STREQ("Morning Tone", texts[0]);
    EXPECT_STREQ("The Testers", texts[1]);
    // The 100 characters are cut so that text and terminator together fill the field exactly. The
    // byte at index TUNARI_HEADER_TEXT_SIZE is then the first one that does not belong to the
    // module.
    EXPECT_EQ(std::string(TUNARI_HEADER_TEXT_SIZE - 1, 'x'), texts[2]);
    EXPECT_STREQ("generated", texts[3]);
    EXPECT_STREQ("2024-05", texts[4]);
    EXPECT_STREQ("Test", texts[5]);
    EXPECT_EQ('#', texts[2][TUNARI_HEADER_TEXT_SIZE]);
    // The year field has a limit of its own, though its row here is as long as the others. The
    // date is cut to "2024-05", and the byte at that limit must still hold the filler.
    EXPECT_EQ('#', texts[4][TUNARI_HEADER_YEAR_SIZE]);
    EXPECT_EQ(1411, bitrate);
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(1, stereo);
    EXPECT_EQ(0, vbr);

    ExpectArrivedExactly(pcm, PlayToEnd(path));
}

TEST_F(RiffPlayback, ClaimsWaveByExtensionOrContent)
{
    std::string wave = PcmWav(8000, 1, 16, CountingPcm(80, 1, 16));
    // The extension alone is enough, in any letter case, even when the content is no wave. The
    // next two files show the reverse: wave content is enough under a foreign extension or none.
    EXPECT_NE(0, riff_->claims(Write("not a wave", "noise.WAV").c_str()));
    EXPECT_NE(0, riff_->claims(Write(wave, "renamed.bin").c_str()));
    EXPECT_NE(0, riff_->claims(Write(wave, "noextension").c_str()));
    EXPECT_EQ(0, riff_->claims(Write("plain text", "notes.txt").c_str()));
    // A URL is turned down although it ends in .wav, and so is the empty name.
    EXPECT_EQ(0, riff_->claims("http://127.0.0.1/stream.wav"));
    EXPECT_EQ(0, riff_->claims(""));
    const char *list = riff_->extensions;
    EXPECT_STREQ("wav", list);
    // The list holds pairs of strings, extension then description, closed by an empty string.
    // Offset 4 skips "wav" and its terminator.
    EXPECT_STREQ("WAVE audio", list + 4);
    EXPECT_STREQ("", list + 4 + strlen("WAVE audio") + 1);
    EXPECT_EQ(TUNARI_IN_VERSION_EXTENDED, riff_->version);
    EXPECT_EQ(TUNARI_IN_USES_OUTPUT, riff_->flags & TUNARI_IN_USES_OUTPUT);
}

// A wave that claims() read by content (its name has another extension) and that changes
// before the call about it that follows is answered for as it is then.
TEST_F(RiffPlayback, AFileChangedAfterItsClaimIsAnsweredForAsItIsNow)
{
    auto wave = [](const char *title, int frames) {
        return Riff(Chunk("fmt ", FormatBody(1, 44100, 2, 16)) + InfoList({{"INAM", title}}) +
                    Chunk("data", CountingPcm(frames, 2, 16)));
    };
    // The first change doubles the frames, so the file size and the length differ. The second
    // keeps 4410 frames, and its title has 12 characters like the old one, so the size stays equal
    // and size alone cannot reveal the change.
    struct Change {
        const char *name;
        std::string after;
        const char *title;
        int lengthMs;
    } const changes[] = {
        {"AnotherSize", wave("Morning Tone", 8820), "Morning Tone", 200},
        {"SameSizeLaterWrite", wave("Evening Tone", 4410), "Evening Tone", 100},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        for (bool header : {false, true}) {
            // The original is written and claimed anew for each kind of call, because the claim
            // must directly precede the call under test. Sharing one claim would let the first
            // call refresh what the module knows before the second asks.
            std::string path = Write(wave("Morning Tone", 4410), "changing.bin");
            ASSERT_NE(0, riff_->claims(path.c_str()));
            folder_.Rewrite(path, change.after);
            char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
            int lengthMs = -1;
            if (header) {
                char texts[6][TUNARI_HEADER_TEXT_SIZE] = {};
                int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
                ASSERT_NE(0, riff_->headerInfo(path.c_str(), texts[0], texts[1], texts[2], texts[3], texts[4],
                                               texts[5], &bitrate, &rate, &stereo, &vbr));
                EXPECT_STREQ(change.title, texts[0]);
                continue;
            }
            riff_->fileInfo(path.c_str(), title, &lengthMs);
            EXPECT_STREQ(change.title, title);
            EXPECT_EQ(change.lengthMs, lengthMs);
        }
    }
}

// Files that are not what they claim: play() refuses them, or plays what is really there
// and ends cleanly.
struct BrokenCase {
    const char *name;
    std::string bytes;
    bool plays;
    size_t playedBytes;
    int lengthMs; // what fileInfo reports: -1 when the file is not readable as WAVE
};

std::string WithDataSize(std::string file, unsigned long size)
{
    // The size field follows the four-byte id. This takes the first "data" in the file, so it
    // suits files in which that text does not occur earlier, in a tag for instance.
    size_t at = file.find("data");
    return file.replace(at + 4, 4, Le32(size));
}

std::vector<BrokenCase> BrokenCases()
{
    std::string pcm = CountingPcm(4410, 2, 16);
    std::string good = PcmWav(44100, 2, 16, pcm);
    std::string badFormat = good;
    // The format body starts at byte 20: 12 bytes of RIFF header, then 8 of chunk id and size. The
    // channel count lies 2 bytes into it and the block alignment 12.
    badFormat.replace(20 + 2, 2, Le16(0)); // no channels
    std::string zeroAlign = good;
    zeroAlign.replace(20 + 12, 2, Le16(0));
    std::string lyingRiff = good;
    lyingRiff.replace(4, 4, Le32(0x7FFFFFF0));
    std::string lyingFmt = Riff(std::string("fmt ") + Le32(0x10000000) + FormatBody(1, 44100, 2, 16));
    std::string randomBytes;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes on each
    // run, so a failure can be repeated.
    for (unsigned i = 0, x = 12345; i < 5000; ++i, x = x * 1103515245 + 12345)
        randomBytes += static_cast<char>(x >> 16);
    // Lengths follow the bytes present, not the sizes claimed. DataCutMidFrame leaves 17637 of
    // 17640 bytes: 4409 whole frames, or 17636 bytes, are played, and 99.98 ms is reported as 99.
    // UnknownCodec has a readable header, so fileInfo gives 100 although play() refuses it.
    return {
        {"RandomBytes", randomBytes, false, 0, -1},
        {"RiffHeaderOnly", good.substr(0, 12), false, 0, -1},
        {"CutInsideFormat", good.substr(0, 26), false, 0, -1},
        {"NoChannels", badFormat, false, 0, -1},
        {"ZeroBlockAlign", zeroAlign, false, 0, -1},
        {"UnknownCodec", Riff(Chunk("fmt ", FormatBody(0x1234, 44100, 2, 16)) + Chunk("data", pcm)), false, 0, 100},
        {"FormatChunkLongerThanFile", lyingFmt, false, 0, -1},
        {"DataLongerThanFile", WithDataSize(good, 100000000), true, pcm.size(), 100},
        {"DataCutMidFrame", good.substr(0, good.size() - 3), true, pcm.size() - 4, 99},
        {"UnknownDataSize", WithDataSize(good, 0xFFFFFFFF), true, pcm.size(), 100},
        {"RiffSizeLies", lyingRiff, true, pcm.size(), 100},
        {"EmptyData", PcmWav(44100, 2, 16, ""), true, 0, 0},
        {"UnknownSizeDataBeforeFormat",
         Riff(std::string("data") + Le32(0xFFFFFFFF) + pcm + Chunk("fmt ", FormatBody(1, 44100, 2, 16))), true,
         pcm.size(), 100},
        {"UnknownSizeChunkBeforeFormat",
         Riff(std::string("JUNK") + Le32(0xFFFFFFFF) + "junk" + Chunk("fmt ", FormatBody(1, 44100, 2, 16)) +
              Chunk("data", pcm)),
         true, pcm.size(), 100},
    };
}

class BrokenFile : public RiffPlayback, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFile, FailsCleanlyOrPlaysWhatIsThere)
{
    const BrokenCase &c = GetParam();
    std::string path = Write(c.bytes);
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    int lengthMs = -1;
    riff_->fileInfo(path.c_str(), title, &lengthMs);
    // None of these files has a title tag, so the title is the file name without its extension,
    // for unreadable files too. Write() names the file track.wav by default.
    EXPECT_STREQ("track", title);
    EXPECT_EQ(c.lengthMs, lengthMs);
    if (!c.plays) {
        EXPECT_EQ(-1, riff_->play(path.c_str()));
        return;
    }
    // For EmptyData the expected audio is empty, so anything captured must be silence. PlayToEnd()
    // still requires the track-ended message, so a track without audio has to end like any other.
    std::string pcm = CountingPcm(4410, 2, 16).substr(0, c.playedBytes);
    ExpectArrivedExactly(pcm, PlayToEnd(path));
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile, ::testing::ValuesIn(BrokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

TEST_F(RiffPlayback, PauseHoldsTheAudioAndResumeLosesNothing)
{
    std::string pcm = CountingPcm(44100 * 2, 2, 16);
    ASSERT_EQ(0, riff_->play(Write(PcmWav(44100, 2, 16, pcm)).c_str()));
    riff_->pause();
    PumpMessagesFor(300);
    // The first 300 ms let audio already handed over before the pause settle at the device. Only
    // growth after this point counts as a leak.
    size_t heldAt = ReadCapture().size();
    PumpMessagesFor(300);
    EXPECT_EQ(heldAt, ReadCapture().size()) << "audio reached the device while paused";
    EXPECT_LT(heldAt, pcm.size());
    EXPECT_EQ(0, window_.TrackEnded());
    ExpectSameAudio(pcm, FinishAfterResume(), 4);
}

TEST_F(RiffPlayback, SeekWhilePausedContinuesFromTheNewPosition)
{
    std::string pcm = CountingPcm(44100 * 4, 2, 16);
    ASSERT_EQ(0, riff_->play(Write(PcmWav(44100, 2, 16, pcm)).c_str()));
    riff_->pause();
    riff_->seek(2500);
    // The new position is reported at once, while still paused and before any message is pumped.
    EXPECT_EQ(2500, riff_->outputTime());
    PumpMessagesFor(200);
    EXPECT_GE(riff_->outputTime(), 2500);
    // The third argument's counterpart in time is 2.5 s: 44100 * 4 * 25 / 10 is byte 441000, the
    // start of a whole 4-byte frame.
    ExpectSeekSplice(pcm, 44100 * 4 * 25 / 10, FinishAfterResume(), 4);
    EXPECT_EQ(1, window_.TrackEnded());
}

TEST_F(RiffPlayback, SeekWhilePlayingContinuesFromTheNewPosition)
{
    std::string pcm = CountingPcm(44100 * 4, 2, 16);
    ASSERT_EQ(0, riff_->play(Write(PcmWav(44100, 2, 16, pcm)).c_str()));
    riff_->seek(3000);
    EXPECT_TRUE(window_.WaitForTrackEnded());
    riff_->stop();
    ExpectSeekSplice(pcm, 44100 * 4 * 3, ReadCapture(), 4);
}

TEST_F(RiffPlayback, VolumeScalesWhatReachesTheDevice)
{
    std::string tone = TonePcm16(44100, 2, 500, 440.0, 0.8);
    std::string path = Write(PcmWav(44100, 2, 16, tone));
    riff_->setVolume(128);
    double half = Rms16(PlayToEnd(path));
    // The file is played twice in one test, so the first run's audio must be cleared before the
    // silent run is measured.
    ResetCapture();
    riff_->setVolume(0);
    double silent = Rms16(PlayToEnd(path));
    // Volume is linear in the sample values: 128 of 255 leaves about 0.502 of the tone's RMS.
    EXPECT_NEAR(Rms16(tone) * 128 / 255, half, 0.05 * Rms16(tone));
    EXPECT_LT(silent, 0.001);
}

TEST_F(RiffPlayback, StopWithAudioQueuedAndPausedReturnsWithoutTrackEnd)
{
    // Thirty seconds leave plenty unplayed at both stops, the first while paused and the second
    // while running. A track-ended message after either would tell the host to move on although
    // the user stopped.
    std::string pcm = CountingPcm(44100 * 30, 2, 16);
    ASSERT_EQ(0, riff_->play(Write(PcmWav(44100, 2, 16, pcm)).c_str()));
    riff_->pause();
    PumpMessagesFor(100);
    riff_->stop();
    ASSERT_EQ(0, riff_->play(Write(PcmWav(44100, 2, 16, pcm), "second.wav").c_str()));
    PumpMessagesFor(50);
    riff_->stop();
    PumpMessagesFor(200);
    EXPECT_EQ(0, window_.TrackEnded());
    EXPECT_EQ(0, out_->isPlaying());
    EXPECT_EQ(30000, riff_->trackLength()) << "the length of what played last";
    EXPECT_EQ(-1, riff_->play(Write("not a wave", "broken.wav").c_str()));
    EXPECT_EQ(-1, riff_->trackLength()) << "a failed start leaves no length";
}

TEST_F(RiffPlayback, FileInfoOfTheEmptyNameDescribesWhatIsPlaying)
{
    std::string pcm = CountingPcm(44100 * 2, 2, 16);
    std::string path = Write(PcmWav(44100, 2, 16, pcm, InfoList({{"INAM", "Now"}})), "now.wav");
    ASSERT_EQ(0, riff_->play(path.c_str()));
    riff_->pause();
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    int lengthMs = -1;
    riff_->fileInfo(nullptr, title, &lengthMs);
    EXPECT_STREQ("Now", title);
    EXPECT_EQ(2000, lengthMs);
    EXPECT_EQ(2000, riff_->trackLength());
    // The empty name means the same as a null one, and the length pointer may be null when only
    // the title is wanted.
    riff_->fileInfo("", title, nullptr);
    EXPECT_STREQ("Now", title);
    riff_->stop();
    lengthMs = -1;
    riff_->fileInfo("", title, &lengthMs);
    // After stop() the current title is gone, unlike trackLength(), which keeps the length of what
    // played last.
    EXPECT_STREQ("", title);
    EXPECT_EQ(-1, lengthMs);
}

TEST_F(RiffPlayback, PlayFailsWithoutAnOutput)
{
    // The record's output pointer is cleared after construction, so play() has to look at it when
    // it starts and refuse a valid file.
    riff_->output = nullptr;
    EXPECT_EQ(-1, riff_->play(Write(PcmWav(8000, 1, 16, CountingPcm(800, 1, 16))).c_str()));
}

// The output record's contract, the same for both output modules.
class OutputContract : public ::testing::TestWithParam<const char *> {
protected:
    OutputContract() : folder_({GetParam()}), out_(folder_, GetParam(), window_.Handle()) { ResetCapture(); }

    HostWindow window_;
    PluginsFolder folder_;
    OutModule out_;
};

TEST_P(OutputContract, TakesWholeFramesUpToItsRoomAndDrains)
{
    EXPECT_EQ(0, out_->canWrite());
    EXPECT_EQ(0, out_->isPlaying());
    EXPECT_LT(out_->open(44100, 2, 3, -1, -1), 0);
    ASSERT_GE(out_->open(44100, 2, 16, -1, -1), 0);
    int room = out_->canWrite();
    ASSERT_GT(room, 0);
    EXPECT_EQ(0, room % 4);
    // One frame more than the room, so the oversized write below reads only bytes that exist.
    std::string pcm = CountingPcm(room / 4 + 1, 2, 16);
    EXPECT_EQ(1, out_->write(pcm.data(), room + 4)) << "took more than canWrite() offered";
    // Six bytes are one and a half frames of 16-bit stereo. write() returns 1 for a refusal and 0
    // when it took the data.
    EXPECT_EQ(1, out_->write(pcm.data(), 6)) << "took a part frame";
    EXPECT_EQ(0, out_->write(pcm.data(), 4410 * 4));
    EXPECT_EQ(100, out_->writtenTime());
    EXPECT_NE(0, out_->isPlaying());
    // pause() returns the state before the call: 0 on the first pause, then 1 on the resume.
    EXPECT_EQ(0, out_->pause(1));
    EXPECT_EQ(1, out_->pause(0));
    EXPECT_TRUE(PumpMessagesUntil([this] { return out_->isPlaying() == 0; }, 10000)) << "never drained";
    EXPECT_EQ(100, out_->outputTime());

    // flush() sets both clocks to the given time. Writing another 4410 frames, 100 ms at 44100 Hz,
    // then brings the output time to 5100.
    out_->flush(5000);
    EXPECT_EQ(5000, out_->outputTime());
    EXPECT_EQ(5000, out_->writtenTime());
    EXPECT_EQ(0, out_->write(pcm.data(), 4410 * 4));
    EXPECT_TRUE(PumpMessagesUntil([this] { return out_->isPlaying() == 0; }, 10000));
    EXPECT_EQ(5100, out_->outputTime());
    out_->close();
    // A second close() must do no harm. A closed output then offers no room and refuses writes, as
    // it offered none before open().
    out_->close();
    EXPECT_EQ(0, out_->canWrite());
    EXPECT_EQ(1, out_->write(pcm.data(), 4));
}

TEST_P(OutputContract, ClosesAtOnceWithAudioQueuedAndPaused)
{
    ASSERT_GE(out_->open(22050, 1, 16, -1, -1), 0);
    std::string pcm = CountingPcm(22050 * 10, 1, 16);
    int written = 0;
    // Fills the output until it offers no room, or until the next offer would go past the end of
    // the ten seconds of samples. Each write takes exactly the room just offered.
    for (int room; (room = out_->canWrite()) > 0 && written + room <= static_cast<int>(pcm.size()); written += room)
        ASSERT_EQ(0, out_->write(pcm.data() + written, room));
    EXPECT_GT(written, 0);
    // pause() gives back the former state, 0 here, hence the sum of 1.
    EXPECT_EQ(1, out_->pause(1) + 1);
    EXPECT_NE(0, out_->isPlaying()) << "paused audio counts as still playing";
    out_->close();
    EXPECT_EQ(0, out_->isPlaying());
    EXPECT_GE(out_->open(44100, 2, 16, -1, -1), 0) << "the device is usable again";
    out_->close();
}

// A decoder stopped early flushes, then closes: nothing of what it had queued is heard.
TEST_P(OutputContract, ClosesAtOnceAfterAFlush)
{
    ASSERT_GE(out_->open(44100, 2, 16, -1, -1), 0);
    std::string pcm = CountingPcm(44100, 2, 16);
    int room = out_->canWrite();
    ASSERT_GT(room, 0);
    ASSERT_EQ(0, out_->write(pcm.data(), room));
    out_->flush(0);
    out_->close();
    EXPECT_EQ(0, out_->isPlaying());
    // A little may have been played before the flush, so the bound is half of what was queued and
    // not zero.
    EXPECT_LT(ReadCapture().size(), static_cast<size_t>(room) / 2) << "the flushed audio was played out";
}

INSTANTIATE_TEST_SUITE_P(Modules, OutputContract, ::testing::Values("out_zk.dll", "out_rb5.dll"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// A decoder late with its second chunk, as one is on a busy machine, is still heard without
// a gap: the stream starts only once enough is queued to ride that out.
TEST(WaveOutStart, ADecoderLateAfterItsFirstChunkLeavesNoGap)
{
    HostWindow window;
    PluginsFolder folder({"out_zk.dll"});
    OutModule out(folder, "out_zk.dll", window.Handle());
    ResetCapture();
    ASSERT_GE(out->open(44100, 2, 16, -1, -1), 0);
    std::string pcm = CountingPcm(44100 / 5, 2, 16);
    const int chunkBytes = 1764 * 4; // the playback thread's 40 ms
    ASSERT_EQ(0, out->write(pcm.data(), chunkBytes));
    // The first chunk holds only 40 ms. Had the stream started with it, the device would run dry
    // during these 150 ms and the exact comparison at the end would find silence in the middle.
    PumpMessagesFor(150);
    for (size_t at = chunkBytes; at < pcm.size();) {
        int room = out->canWrite();
        int part = static_cast<int>(pcm.size() - at) < room ? static_cast<int>(pcm.size() - at) : room;
        // A part of zero would never advance the loop, so a full buffer ends the test here instead
        // of hanging it. At most 200 ms of audio are queued in all.
        ASSERT_GT(part, 0) << "no room with less than the buffer queued";
        ASSERT_EQ(0, out->write(pcm.data() + at, part));
        at += static_cast<size_t>(part);
    }
    EXPECT_TRUE(PumpMessagesUntil([&] { return out->isPlaying() == 0; }, 10000)) << "never drained";
    out->close();
    ExpectArrivedExactly(pcm, ReadCapture());
}

class DirectSoundPlayback : public RiffPlayback {
protected:
    DirectSoundPlayback() : RiffPlayback("out_rb5.dll") {}
};

// DirectSound mixes to the device's own format, so only length and content are checked.
TEST_F(DirectSoundPlayback, PlaysTheWholeToneThroughDirectSound)
{
    std::string tone = TonePcm16(44100, 2, 1000, 440.0, 0.5);
    std::string capture = PlayToEnd(Write(PcmWav(44100, 2, 16, tone)));
    ASSERT_FALSE(capture.empty());
    size_t audible = 0;
    // Counts non-zero bytes instead of comparing samples. A tone at half scale has few zero bytes,
    // so a capture that is mainly silence falls below the half asked for.
    for (char byte : capture)
        audible += byte != 0;
    EXPECT_GT(audible, capture.size() / 2) << "mostly silence";
    EXPECT_EQ(1, window_.TrackEnded());
}

} // namespace
