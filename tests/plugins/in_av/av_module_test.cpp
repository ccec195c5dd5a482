// IN_AV.DLL loaded from a real Plugins folder, writing through out_zk.dll into the ALSA file
// sink: seeking, pause, volume, chained Ogg streams, an output that refuses a format, titles
// and tags, which names each shipped module claims, and damaged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/plugins/audio_harness.h"
#include "tests/plugins/in_av/av_test_support.h"
#include "tests/support/test_support.h"

namespace {

using audio_test::HostWindow;
using audio_test::InModule;
using audio_test::OutModule;
using audio_test::PluginsFolder;
using av_test::Fixture;
using testing_support::ReadFile;

// out_zk.dll as an output that opens only the formats `takes` allows, and counts what each
// open() was given.
struct Refusing {
    static TunariOutModule *real;
    static bool (*takes)(int channels, int bits);
    static TunariOutModule record;
    static int TUNARI_CALL Open(int rate, int channels, int bits, int bufferMs, int prebufferMs)
    {
        opened.push_back(std::to_string(rate) + "/" + std::to_string(channels) + "/" + std::to_string(bits));
        int result = takes(channels, bits) ? real->open(rate, channels, bits, bufferMs, prebufferMs) : -1;
        if (result >= 0)
            written.push_back(0);
        return result;
    }
    static int TUNARI_CALL Write(const char *data, int bytes)
    {
        int result = real->write(data, bytes);
        if (result == 0 && !written.empty())
            written.back() += bytes;
        return result;
    }
    static std::vector<std::string> opened;
    static std::vector<size_t> written; // bytes taken by write() after each successful open()
    static TunariOutModule *Wrap(TunariOutModule *output, bool (*allowed)(int, int))
    {
        real = output;
        takes = allowed;
        record = *output;
        record.open = Open;
        record.write = Write;
        opened.clear();
        written.clear();
        return &record;
    }
};
TunariOutModule *Refusing::real = nullptr;
bool (*Refusing::takes)(int, int) = nullptr;
TunariOutModule Refusing::record = {};
std::vector<std::string> Refusing::opened;
std::vector<size_t> Refusing::written;

class AvModule : public testing::Test {
protected:
    AvModule()
        : folder_({"IN_AV.DLL", "IN_MPEG.DLL", "IN_RIFF.DLL", "out_zk.dll"}),
          output_(folder_, "out_zk.dll", window_.Handle()),
          decoder_(folder_, "IN_AV.DLL", window_.Handle(), output_.Record())
    {
        audio_test::ResetCapture();
        decoder_->setVolume(255);
    }

    std::string PlayToEnd(const std::string &file)
    {
        window_.Reset();
        EXPECT_EQ(decoder_->play(file.c_str()), 0) << file;
        EXPECT_TRUE(window_.WaitForTrackEnded()) << file;
        decoder_->stop();
        return audio_test::ReadCapture();
    }

    std::string FinishAfterResume()
    {
        decoder_->resume();
        EXPECT_TRUE(window_.WaitForTrackEnded());
        decoder_->stop();
        return audio_test::ReadCapture();
    }

    std::string Copy(const std::string &fixture, const std::string &name)
    {
        return folder_.Write(name, ReadFile(Fixture(fixture)));
    }

    PluginsFolder folder_;
    HostWindow window_;
    OutModule output_;
    InModule decoder_;
};

// Lossless: the seek lands on the very sample, paused or playing.
TEST_F(AvModule, SeekInFlacGoesOnFromTheExactSample)
{
    std::string pcm = ReadFile(Fixture("steps.flac.pcm"));
    ASSERT_EQ(decoder_->play(Fixture("steps.flac").c_str()), 0);
    decoder_->pause();
    decoder_->seek(2500);
    EXPECT_EQ(decoder_->outputTime(), 2500);
    testing_support::PumpMessagesFor(200);
    EXPECT_GE(decoder_->outputTime(), 2500);
    audio_test::ExpectSeekSplice(pcm, 44100 * 4 * 25 / 10, FinishAfterResume(), 4);
    EXPECT_EQ(window_.TrackEnded(), 1);

    audio_test::ResetCapture();
    window_.Reset();
    ASSERT_EQ(decoder_->play(Fixture("steps.flac").c_str()), 0);
    decoder_->seek(3000);
    EXPECT_TRUE(window_.WaitForTrackEnded());
    decoder_->stop();
    audio_test::ExpectSeekSplice(pcm, 44100 * 4 * 3, audio_test::ReadCapture(), 4);
}

// Lossy: the audio after the seek is the second tone, and as long as the rest of the file.
TEST_F(AvModule, SeekInLossyFilesGoesOnAtThePosition)
{
    for (const char *file : {"steps.ogg", "steps.m4a"}) {
        audio_test::ResetCapture();
        window_.Reset();
        ASSERT_EQ(decoder_->play(Fixture(file).c_str()), 0);
        decoder_->pause();
        decoder_->seek(3000);
        std::string pcm = FinishAfterResume();
        // The M4A's edit list ends the track at 4 s; ffmpeg's decode goes on into the padding.
        std::string reference = ReadFile(Fixture(std::string(file) + ".pcm")).substr(0, 44100 * 4 * 4);
        std::string tail = reference.substr(44100 * 4 * 3);
        ASSERT_GE(pcm.size(), tail.size()) << file;
        pcm.resize((pcm.find_last_not_of('\0') / 4 + 1) * 4); // the device's last period is filled up
        std::string heard = pcm.substr(pcm.size() - tail.size());
        EXPECT_GE(av_test::SnrDb(tail, heard), 40) << file << ": not the file from 3 s on";
    }
}

TEST_F(AvModule, PauseHoldsTheAudioAndResumeLosesNothing)
{
    ASSERT_EQ(decoder_->play(Fixture("sweep.flac").c_str()), 0);
    decoder_->pause();
    testing_support::PumpMessagesFor(300);
    size_t heldAt = audio_test::ReadCapture().size();
    testing_support::PumpMessagesFor(300);
    EXPECT_EQ(heldAt, audio_test::ReadCapture().size()) << "audio reached the device while paused";
    EXPECT_EQ(window_.TrackEnded(), 0);
    audio_test::ExpectSameAudio(ReadFile(Fixture("sweep.flac.pcm")), FinishAfterResume(), 4);
}

TEST_F(AvModule, VolumeScalesWhatReachesTheDevice)
{
    std::string full = ReadFile(Fixture("sweep.flac.pcm"));
    decoder_->setVolume(128);
    double half = audio_test::Rms16(PlayToEnd(Fixture("sweep.flac")));
    EXPECT_NEAR(audio_test::Rms16(full) * 128 / 255, half, 0.05 * audio_test::Rms16(full));
}

bool AnyFormat(int, int) { return true; }

// Two Vorbis streams in one file, 44.1 kHz stereo then 22.05 kHz mono: the output is opened
// anew for the second, each gets its stream whole, and the track ends once. (The capture
// sink starts its file afresh at each device open, so it holds the second stream.)
TEST_F(AvModule, ChainedOggReopensTheOutputInTheNewFormat)
{
    std::string first = ReadFile(Fixture("sweep.ogg.pcm")), second = ReadFile(Fixture("mono22.ogg.pcm"));
    InModule decoder(folder_, "IN_AV.DLL", window_.Handle(), Refusing::Wrap(output_.Record(), AnyFormat));
    decoder->setVolume(255);
    ASSERT_EQ(decoder->play(Fixture("chained.ogg").c_str()), 0);
    ASSERT_TRUE(window_.WaitForTrackEnded());
    decoder->stop();
    EXPECT_EQ(window_.TrackEnded(), 1);
    EXPECT_EQ(Refusing::opened, (std::vector<std::string>{"44100/2/16", "22050/1/16"}));
    // The first stream to its exact end; the second, whose length the file's last granule
    // gives only in the second's own count, as the library ends it (within a Vorbis block).
    ASSERT_EQ(Refusing::written.size(), 2u);
    EXPECT_EQ(Refusing::written[0], first.size());
    EXPECT_NEAR(double(Refusing::written[1]), double(second.size()), 2048 * 2);
    std::string pcm = audio_test::ReadCapture();
    ASSERT_GE(pcm.size(), second.size());
    EXPECT_GE(av_test::SnrDb(second, pcm.substr(0, second.size())), 60) << "the second stream";
}

bool SixteenBitsOnly(int, int bits) { return bits == 16; }
bool TwoChannelsOnly(int channels, int) { return channels <= 2; }

// An output that refuses 24 bits gets 16 (each sample the top two bytes of the 24-bit one,
// rounded); one that refuses six channels gets them downmixed to two, as ffmpeg mixes them.
TEST_F(AvModule, AnOutputThatRefusesAFormatGetsSixteenBitsOrStereo)
{
    InModule decoder(folder_, "IN_AV.DLL", window_.Handle(), Refusing::Wrap(output_.Record(), SixteenBitsOnly));
    decoder->setVolume(255);
    ASSERT_EQ(decoder->play(Fixture("sweep24.flac").c_str()), 0);
    ASSERT_TRUE(window_.WaitForTrackEnded());
    decoder->stop();
    EXPECT_EQ(Refusing::opened, (std::vector<std::string>{"96000/2/24", "96000/2/16"}));
    std::string wide = ReadFile(Fixture("sweep24.flac.pcm")), narrow;
    for (size_t at = 0; at + 3 <= wide.size(); at += 3)
        narrow.append(wide, at + 1, 2);
    std::string pcm = av_test::WithoutTrailingSilence(audio_test::ReadCapture(), narrow.size(), 4);
    ASSERT_EQ(pcm.size(), narrow.size());
    EXPECT_GE(av_test::SnrDb(narrow, pcm), 90);

    audio_test::ResetCapture();
    window_.Reset();
    InModule stereo(folder_, "IN_AV.DLL", window_.Handle(), Refusing::Wrap(output_.Record(), TwoChannelsOnly));
    stereo->setVolume(255);
    ASSERT_EQ(stereo->play(Fixture("surround.flac").c_str()), 0);
    ASSERT_TRUE(window_.WaitForTrackEnded());
    stereo->stop();
    EXPECT_EQ(Refusing::opened, (std::vector<std::string>{"48000/6/16", "48000/2/16"}));
    std::string mixed = ReadFile(Fixture("surround.flac.stereo.pcm"));
    pcm = av_test::WithoutTrailingSilence(audio_test::ReadCapture(), mixed.size(), 4);
    ASSERT_EQ(pcm.size(), mixed.size());
    EXPECT_GE(av_test::SnrDb(mixed, pcm), 60);
}

// The title rule of our other modules: "artist - title" from the tags, else the base name;
// tag texts come from UTF-8 into the ANSI code page, cut to the host's 31 characters.
TEST_F(AvModule, TitlesAndTagsComeInTheAnsiCodePageCutToTheirBuffers)
{
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int lengthMs = -1;
    decoder_->fileInfo(Fixture("sweep.flac").c_str(), title, &lengthMs);
    EXPECT_STREQ(title, "Flac Artist - Flac Title");
    EXPECT_EQ(lengthMs, 1334);
    // Ogg lengths from the last page's granule (less Opus's pre-skip), M4A's from its edit list.
    for (const char *file : {"sweep.ogg", "sweep.opus", "sweep.m4a", "sweep.wv"}) {
        lengthMs = -1;
        decoder_->fileInfo(Fixture(file).c_str(), title, &lengthMs);
        EXPECT_NEAR(lengthMs, 1334, 1) << file;
    }
    decoder_->fileInfo(Fixture("sweep24.flac").c_str(), title, &lengthMs);
    EXPECT_STREQ(title, "sweep24");
    EXPECT_EQ(lengthMs, 777);
    decoder_->fileInfo(Fixture("long_title.flac").c_str(), title, nullptr);
    EXPECT_STREQ(title, "\xC4rtist - \xDCn\xEF" "c\xF6" "d\xE9 title that runs on well past thirty-one characters");

    char texts[6][TUNARI_HEADER_TEXT_SIZE + 4];
    memset(texts, '#', sizeof texts);
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    ASSERT_NE(decoder_->headerInfo(Fixture("long_title.flac").c_str(), texts[0], texts[1], texts[2], texts[3],
                                   texts[4], texts[5], &bitrate, &rate, &stereo, &vbr), 0);
    EXPECT_STREQ(texts[0], "\xDCn\xEF" "c\xF6" "d\xE9 title that runs on well"); // 31 characters
    EXPECT_EQ(texts[0][TUNARI_HEADER_TEXT_SIZE], '#') << "wrote past the title's 32 bytes";
    EXPECT_STREQ(texts[1], "\xC4rtist");
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(stereo, 0);
    EXPECT_EQ(vbr, 1);
}

// No shipped module opens a file whose extension another one lists, so which module plays a
// name never depends on the folder's order: a .wav holding FLAC is not IN_AV's, a .flac
// holding MPEG frames not IN_MPEG's, an .mp3 holding a WAVE file not IN_RIFF's. A name none
// lists is claimed by what its bytes are.
TEST_F(AvModule, NoModuleClaimsANameAnotherOneLists)
{
    InModule mpeg(folder_, "IN_MPEG.DLL", window_.Handle(), output_.Record());
    InModule riff(folder_, "IN_RIFF.DLL", window_.Handle(), output_.Record());
    std::string flacAsWav = Copy("sweep.flac", "flac_inside.wav");
    std::string wavAsMp3 = Copy("sweep.wav", "wave_inside.mp3");
    std::string wavAsFlac = Copy("sweep.wav", "wave_inside.flac");
    std::string flacAsDat = Copy("sweep.flac", "flac_inside.dat");
    std::string wavAsDat = Copy("sweep.wav", "wave_inside.dat");
    EXPECT_EQ(decoder_->claims(flacAsWav.c_str()), 0);
    EXPECT_EQ(riff->claims(wavAsMp3.c_str()), 0);
    EXPECT_EQ(riff->claims(wavAsFlac.c_str()), 0);
    EXPECT_EQ(mpeg->claims(wavAsFlac.c_str()), 0);
    EXPECT_EQ(mpeg->claims(flacAsWav.c_str()), 0);
    EXPECT_NE(decoder_->claims(flacAsDat.c_str()), 0);
    EXPECT_EQ(decoder_->claims(wavAsDat.c_str()), 0);
    EXPECT_NE(riff->claims(wavAsDat.c_str()), 0);
    for (const char *own : {"sweep.flac", "sweep.ogg", "sweep.opus", "sweep.m4a", "sweep.aac", "sweep.wma",
                            "sweep.aiff", "sweep.au", "sweep.wv", "sweep.caf", "sweep.tta", "sweep.ac3",
                            "sweep.spx", "sweep.mka", "sweep.webm"}) {
        EXPECT_NE(decoder_->claims(Fixture(own).c_str()), 0) << own;
        EXPECT_EQ(mpeg->claims(Fixture(own).c_str()), 0) << own;
        EXPECT_EQ(riff->claims(Fixture(own).c_str()), 0) << own;
    }
}

// ---- Damaged files ----

struct Damaged {
    std::string name, bytes;
};

std::vector<Damaged> DamagedFiles()
{
    std::vector<Damaged> files;
    std::mt19937 random(20270103);
    for (const char *fixture : {"sweep.flac", "sweep.ogg", "sweep.opus", "sweep.m4a", "sweep.aac", "sweep.wma",
                                "sweep.aiff", "sweep.wv", "sweep.caf", "sweep.tta", "sweep.ac3", "sweep.mka",
                                "sweep24.m4a", "chained.ogg"}) {
        std::string bytes = ReadFile(Fixture(fixture));
        files.push_back({std::string("cut_") + fixture, bytes.substr(0, bytes.size() / 3)});
        files.push_back({std::string("header_") + fixture, bytes.substr(0, 200)});
        for (int round = 0; round < 3; ++round) {
            std::string mutated = bytes;
            // Most of the damage where the headers and the first frames lie.
            for (int i = 0; i < 40; ++i) {
                size_t span = i % 2 ? mutated.size() : (mutated.size() < 4096 ? mutated.size() : 4096);
                mutated[random() % span] = char(random());
            }
            files.push_back({"mutated" + std::to_string(round) + "_" + fixture, mutated});
        }
        // Every 32-bit field of the start claiming the largest size there is.
        std::string lying = bytes;
        for (size_t at = 8; at + 4 <= lying.size() && at < 512; at += 24)
            lying.replace(at, 4, "\x7F\xFF\xFF\xFF", 4);
        files.push_back({"lying_" + std::string(fixture), lying});
    }
    return files;
}

// No crash and no hang: every call answers, and what plays ends.
TEST_F(AvModule, DamagedFilesAreRefusedOrPlayToAnEnd)
{
    for (const Damaged &file : DamagedFiles()) {
        SCOPED_TRACE(file.name);
        std::string path = folder_.Write(file.name, file.bytes);
        char title[TUNARI_FILEINFO_TITLE_SIZE];
        int lengthMs = -1;
        decoder_->claims(path.c_str());
        decoder_->fileInfo(path.c_str(), title, &lengthMs);
        char texts[6][TUNARI_HEADER_TEXT_SIZE];
        int numbers[4] = {};
        decoder_->headerInfo(path.c_str(), texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], &numbers[0],
                             &numbers[1], &numbers[2], &numbers[3]);
        window_.Reset();
        if (decoder_->play(path.c_str()) == 0) {
            decoder_->seek(500);
            EXPECT_TRUE(window_.WaitForTrackEnded(30000)) << "no end";
        }
        decoder_->stop();
    }
}

} // namespace
