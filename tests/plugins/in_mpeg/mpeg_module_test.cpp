// IN_MPEG.DLL loaded from a real Plugins folder, writing through out_zk.dll into the ALSA
// file sink: what arrives for MP3 and MP2 files made by lame and twolame from known tones,
// seeking, tags, and damaged files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/audio_harness.h"
#include "tests/plugins/in_mpeg/mpeg_test_support.h"
#include "tests/support/test_support.h"

namespace {

using audio_test::HostWindow;
using audio_test::InModule;
using audio_test::OutModule;
using audio_test::PluginsFolder;
using testing_support::ReadFile;

using mpeg_test::ExpectNearReference;
using mpeg_test::Fixture;
using mpeg_test::Frames;
using mpeg_test::ToneHz;

class MpegModule : public testing::Test {
protected:
    MpegModule()
        : folder_({"IN_MPEG.DLL", "out_zk.dll"}),
          output_(folder_, "out_zk.dll", window_.Handle()),
          decoder_(folder_, "IN_MPEG.DLL", window_.Handle(), output_.Record()) {}

    // Plays a file to its end and returns what reached the device.
    std::string PlayToEnd(const std::string& file) {
        audio_test::ResetCapture();
        window_.Reset();
        EXPECT_EQ(decoder_->play(file.c_str()), 0) << file;
        EXPECT_TRUE(window_.WaitForTrackEnded()) << file;
        decoder_->stop();
        return audio_test::ReadCapture();
    }

    std::string Copy(const std::string& fixture, const std::string& name) {
        return folder_.Write(name, ReadFile(Fixture(fixture)));
    }

    PluginsFolder folder_;
    HostWindow window_;
    OutModule output_;
    InModule decoder_;
};

struct ToneCase {
    const char* name;
    const char* file;
    int sampleRate, channels, ms;
    double hz;
    int frameSamples;
    int bitrate; // kbit/s reported at the start, 0: whatever the average is
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class MpegTone : public MpegModule, public testing::WithParamInterface<ToneCase> {};

TEST_P(MpegTone, ArrivesWithItsLengthAndFrequency) {
    const ToneCase& c = GetParam();
    std::string file = Fixture(c.file);
    if (!testing_support::FileExists(file)) GTEST_SKIP() << "no " << c.file << " (encoder missing)";
    std::string pcm = PlayToEnd(file);
    long expected = long(c.sampleRate) * c.ms / 1000;
    EXPECT_NEAR(double(Frames(pcm, c.channels)), double(expected), c.frameSamples);
    EXPECT_NEAR(ToneHz(pcm, c.channels, c.sampleRate, size_t(c.sampleRate / 10),
                       size_t(c.sampleRate) * size_t(c.ms) / 1000 * 8 / 10),
                c.hz, c.hz * 0.01);
    audio_test::StreamInfo info = audio_test::LastStreamInfo();
    if (c.bitrate) {
        EXPECT_EQ(info.bitrate, c.bitrate);
    }
    EXPECT_GT(info.bitrate, 0);
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.channels, c.channels);
    int length = -1;
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    decoder_->fileInfo(file.c_str(), title, &length);
    EXPECT_NEAR(length, c.ms, 30);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegTone, testing::Values(
    ToneCase{"layer3_cbr", "tone_cbr.mp3", 44100, 2, 3000, 1000, 1152, 128},
    ToneCase{"layer3_vbr", "tone_vbr.mp3", 44100, 2, 3000, 1000, 1152, 0},
    ToneCase{"mpeg2_mono", "mono_mpeg2.mp3", 22050, 1, 2000, 440, 576, 64},
    ToneCase{"layer2", "tone1k.mp2", 44100, 2, 3000, 1000, 1152, 192}),
    [](const testing::TestParamInfo<ToneCase>& info) { return info.param.name; });

struct Mpg123Case {
    const char* name;
    const char* file; // beside it <file>.mpg123.s16, native mpg123's gapless decode
    int channels;
};

void PrintTo(const Mpg123Case& c, std::ostream* os) { *os << c.name; }

class MpegLikeMpg123 : public MpegModule, public testing::WithParamInterface<Mpg123Case> {};

// The module decodes with libmpg123 as native mpg123 does: the same samples to 1 LSB (its
// synthesis here is the SSE one), none shifted, none missing or added at either end.
TEST_P(MpegLikeMpg123, PlaysWhatNativeMpg123Decodes) {
    const Mpg123Case& c = GetParam();
    std::string file = Fixture(c.file);
    if (!testing_support::FileExists(file)) GTEST_SKIP() << "no " << c.file << " (encoder missing)";
    ExpectNearReference(ReadFile(file + ".mpg123.s16"), PlayToEnd(file), 1, 2 * c.channels);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegLikeMpg123, testing::Values(
    Mpg123Case{"lame_cbr_info", "sweep_cbr.mp3", 2},
    Mpg123Case{"lame_vbr_xing", "sweep_vbr.mp3", 2},
    Mpg123Case{"lame_cbr_without_info", "sweep_cbr_bare.mp3", 2},
    Mpg123Case{"lame_vbr_without_xing", "sweep_vbr_bare.mp3", 2},
    Mpg123Case{"lame_free_format", "sweep_free.mp3", 2},
    Mpg123Case{"lame_mpeg2_mono_vbr", "mono_sweep_mpeg2.mp3", 1},
    Mpg123Case{"lame_mpeg25_mono", "mono_sweep_mpeg25.mp3", 1},
    Mpg123Case{"ffmpeg_cbr_lavc_tag", "sweep_lavc_cbr.mp3", 2},
    Mpg123Case{"ffmpeg_vbr_lavc_tag", "sweep_lavc_vbr.mp3", 2},
    Mpg123Case{"twolame_layer2", "sweep.mp2", 2}),
    [](const testing::TestParamInfo<Mpg123Case>& info) { return info.param.name; });

// The platform's MPEG codec is left to IN_RIFF: no import of IN_MPEG.DLL, direct or
// delay-loaded, names the ACM's DLL or its stream functions.
TEST_F(MpegModule, NamesNothingOfTheAcm) {
    std::string image = ReadFile(testing_support::BuiltFile("IN_MPEG.DLL"));
    ASSERT_FALSE(image.empty());
    for (char& c : image) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(image.find("msacm32"), std::string::npos);
    EXPECT_EQ(image.find("acmstreamopen"), std::string::npos);
}

struct HeaderTexts {
    char title[32], artist[32], album[32], comment[32], year[8], genre[32];
    char guard[16];
};

size_t WavFrames(const std::string& wavFile, int channels) {
    return (ReadFile(Fixture(wavFile)).size() - 44) / 2 / size_t(channels);
}

struct ReferenceCase {
    const char* name;
    const char* file;       // beside it <file>.s16, the reference decoder's output
    const char* source;     // the WAV it was encoded from when the file is gapless, else null
    int sampleRate, channels;
    bool vbr;
    int kbps;               // the bitrate reported; 0 for VBR: the file's size over its length
    int lsb = 2;            // wine's Layer II synthesis rounds a few samples one step further
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class MpegReference : public MpegModule, public testing::WithParamInterface<ReferenceCase> {};

// What arrives is what ffmpeg (or mpg123, for free format) decodes from the same file, to
// 2 LSB: gapless files with exactly their source's samples, the rest with every frame; the
// length is that of what arrives, also where no information frame gives it.
TEST_P(MpegReference, DecodesAsTheReferenceDecoderWithItsLength) {
    const ReferenceCase& c = GetParam();
    std::string file = Fixture(c.file);
    if (!testing_support::FileExists(file)) GTEST_SKIP() << "no " << c.file << " (encoder missing)";
    std::string reference = ReadFile(file + ".s16");
    if (c.source) {
        EXPECT_EQ(Frames(reference, c.channels), WavFrames(c.source, c.channels)) << "the reference is not gapless";
    }
    EXPECT_NE(decoder_->claims(file.c_str()), 0);
    std::string pcm = PlayToEnd(file);
    ExpectNearReference(reference, pcm, c.lsb, 2 * c.channels);

    const long long frames = (long long)Frames(reference, c.channels);
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int length = -1;
    decoder_->fileInfo(file.c_str(), title, &length);
    EXPECT_EQ(length, int(frames * 1000 / c.sampleRate));
    EXPECT_EQ(decoder_->trackLength(), length);
    HeaderTexts t = {};
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year, t.genre,
                         &bitrate, &rate, &stereo, &vbr);
    EXPECT_EQ(rate, c.sampleRate);
    EXPECT_EQ(stereo, c.channels == 2 ? 1 : 0);
    EXPECT_EQ(vbr, c.vbr ? 1 : 0);
    if (c.kbps) {
        EXPECT_EQ(bitrate, c.kbps);
    } else {
        double average = double(ReadFile(file).size()) * 8 / (length > 0 ? length : 1);
        EXPECT_NEAR(bitrate, average, average / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MpegReference, testing::Values(
    ReferenceCase{"lame_cbr_info", "sweep_cbr.mp3", "sweep.wav", 44100, 2, false, 128},
    ReferenceCase{"lame_vbr_xing", "sweep_vbr.mp3", "sweep.wav", 44100, 2, true, 0},
    ReferenceCase{"lame_cbr_without_info", "sweep_cbr_bare.mp3", nullptr, 44100, 2, false, 128},
    ReferenceCase{"lame_vbr_without_xing", "sweep_vbr_bare.mp3", nullptr, 44100, 2, true, 0},
    ReferenceCase{"ffmpeg_cbr_lavc_tag", "sweep_lavc_cbr.mp3", "sweep.wav", 44100, 2, false, 160},
    ReferenceCase{"ffmpeg_vbr_lavc_tag", "sweep_lavc_vbr.mp3", "sweep.wav", 44100, 2, true, 0},
    ReferenceCase{"lame_free_format", "sweep_free.mp3", "sweep.wav", 44100, 2, false, 200},
    ReferenceCase{"lame_mpeg2_mono_vbr", "mono_sweep_mpeg2.mp3", "mono_sweep.wav", 22050, 1, true, 0},
    ReferenceCase{"twolame_layer2", "tone1k.mp2", nullptr, 44100, 2, false, 192, 3}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

std::string Le32(uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

struct ApeItem {
    std::string key, value;
    bool binary = false;
};

// An APEv2 tag of the items given, with or without its header.
std::string ApeTag(const std::vector<ApeItem>& items, bool withHeader) {
    std::string body;
    for (const ApeItem& item : items)
        body += Le32(uint32_t(item.value.size())) + Le32(item.binary ? 2 : 0) + item.key + '\0' + item.value;
    auto frame = [&](uint32_t flags) {
        return "APETAGEX" + Le32(2000) + Le32(uint32_t(body.size() + 32)) + Le32(uint32_t(items.size())) +
               Le32(flags) + std::string(8, '\0');
    };
    const uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
    return (withHeader ? frame(kHasHeader | kIsHeader) : std::string()) + body +
           frame(withHeader ? kHasHeader : 0);
}

std::string Id3v1Tag(const std::string& title, const std::string& artist) {
    std::string tag = "TAG" + title + std::string(30 - title.size(), '\0') + artist +
                      std::string(30 - artist.size(), '\0');
    tag += std::string(128 - tag.size() - 1, '\0');
    return tag + char(255);
}

struct ApeCase {
    const char* name;
    std::string (*tail)();   // what follows the audio
    const char* title;       // expected texts
    const char* artist;
};

// The six texts, and a binary item holding MPEG frames (of another file), which would
// play if the tag were taken for audio.
std::string ApeItems(bool withHeader) {
    std::string frames = ReadFile(Fixture("tone_cbr.mp3")).substr(417 * 2, 417 * 6);
    return ApeTag({{"Title", "Ape Title"}, {"ARTIST", "Ape Artist"}, {"album", "Ape Album"},
                   {"Comment", "Ape comment"}, {"Year", "1999"}, {"Genre", "Ape Genre"},
                   {"Cover Art (Front)", frames, true}},
                  withHeader);
}

void PrintTo(const ApeCase& c, std::ostream* os) { *os << c.name; }

class MpegApe : public MpegModule, public testing::WithParamInterface<ApeCase> {};

// An APE tag at the end, before or after an ID3v1 tag, gives the texts ID3 does not (ID3
// is preferred field by field) and is never played.
TEST_P(MpegApe, TextsReadAndTagNotPlayed) {
    const ApeCase& c = GetParam();
    std::string source = ReadFile(Fixture("sweep_cbr.mp3"));
    std::string file = folder_.Write(std::string(c.name) + ".mp3", source + c.tail());
    HeaderTexts t = {};
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    ASSERT_NE(decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year,
                                   t.genre, &bitrate, &rate, &stereo, &vbr), 0);
    EXPECT_STREQ(t.title, c.title);
    EXPECT_STREQ(t.artist, c.artist);
    EXPECT_STREQ(t.album, "Ape Album");
    EXPECT_STREQ(t.comment, "Ape comment");
    EXPECT_STREQ(t.year, "1999");
    EXPECT_STREQ(t.genre, "Ape Genre");
    EXPECT_EQ(bitrate, 128);
    ExpectNearReference(ReadFile(Fixture("sweep_cbr.mp3.s16")), PlayToEnd(file), 2, 4);
}

INSTANTIATE_TEST_SUITE_P(Tails, MpegApe, testing::Values(
    ApeCase{"ape_with_header", [] { return ApeItems(true); }, "Ape Title", "Ape Artist"},
    ApeCase{"ape_then_id3v1", [] { return ApeItems(true) + Id3v1Tag("V1 Title", "V1 Artist"); },
            "V1 Title", "V1 Artist"},
    ApeCase{"id3v1_then_ape", [] { return Id3v1Tag("V1 Title", "") + ApeItems(false); },
            "V1 Title", "Ape Artist"}),
    [](const testing::TestParamInfo<ApeCase>& info) { return info.param.name; });

class MpegSeek : public MpegModule, public testing::WithParamInterface<const char*> {};

// steps_*.mp3: 2 s at 500 Hz, then 2 s at 1500 Hz. A seek to 2.5 s made while paused right
// after the start leaves only the last 1.5 s of the second tone to arrive after the seek.
TEST_P(MpegSeek, GoesOnFromTheNewPosition) {
    std::string file = Fixture(GetParam());
    audio_test::ResetCapture();
    window_.Reset();
    ASSERT_EQ(decoder_->play(file.c_str()), 0);
    decoder_->pause();
    decoder_->seek(2500);
    EXPECT_NEAR(decoder_->outputTime(), 2500, 50);
    decoder_->resume();
    ASSERT_TRUE(window_.WaitForTrackEnded());
    EXPECT_GE(decoder_->outputTime(), 3500);
    decoder_->stop();
    std::string pcm = audio_test::ReadCapture();
    size_t frames = Frames(pcm, 2);
    // The tail is the second tone, 1.5 s of it (within a frame and the seek's precision).
    ASSERT_GT(frames, 44100u * 14 / 10);
    EXPECT_NEAR(ToneHz(pcm, 2, 44100, frames - 44100 * 14 / 10, 44100 * 13 / 10), 1500, 15);
    // Whatever came before the seek was the first tone, and not much of it.
    EXPECT_LT(frames, 44100u * 27 / 10);
}

// Where the first frames of `want` begin in pcm (16-bit stereo), each sample within 1 LSB;
// npos when they are nowhere.
size_t FindFrames(const std::string& pcm, const std::string& want) {
    const size_t frames = 256, frameBytes = 4;
    if (want.size() < frames * frameBytes) return std::string::npos;
    const int16_t* a = reinterpret_cast<const int16_t*>(pcm.data());
    const int16_t* b = reinterpret_cast<const int16_t*>(want.data());
    for (size_t at = 0; at + frames * frameBytes <= pcm.size(); at += frameBytes) {
        size_t i = 0;
        while (i < frames * 2 && std::abs(int(a[at / 2 + i]) - int(b[i])) <= 1) ++i;
        if (i == frames * 2) return at;
    }
    return std::string::npos;
}

class MpegSeekToTheSample : public MpegModule, public testing::WithParamInterface<const char*> {};

// After a seek to 0.7 s the audio goes on at exactly the sample of 0.7 s, whether a table
// of contents, an information frame or neither describes the file: from there to the end
// it is native mpg123's decode of the file, to 1 LSB.
TEST_P(MpegSeekToTheSample, GoesOnAsTheWholeDecodeDoesFromThere) {
    std::string file = Fixture(GetParam());
    std::string reference = ReadFile(file + ".mpg123.s16");
    audio_test::ResetCapture();
    window_.Reset();
    ASSERT_EQ(decoder_->play(file.c_str()), 0);
    decoder_->pause();
    decoder_->seek(700);
    decoder_->resume();
    ASSERT_TRUE(window_.WaitForTrackEnded());
    decoder_->stop();
    std::string pcm = audio_test::ReadCapture();
    std::string rest = reference.substr(size_t(44100 * 7 / 10) * 4);
    size_t at = FindFrames(pcm, rest);
    ASSERT_NE(at, std::string::npos) << "the audio at 0.7 s never arrives";
    ExpectNearReference(rest, pcm.substr(at), 1, 4);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegSeekToTheSample,
                         testing::Values("sweep_vbr.mp3", "sweep_cbr_bare.mp3", "sweep_free.mp3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Files, MpegSeek, testing::Values("steps_cbr.mp3", "steps_vbr.mp3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("vbr") != std::string::npos
                                        ? "vbr_through_xing_table" : "cbr";
                         });

TEST_F(MpegModule, HeaderInfoOfLameTags) {
    HeaderTexts t;
    std::memset(&t, 0x55, sizeof t);
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    std::string file = Fixture("tagged.mp3");
    ASSERT_NE(decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year,
                                   t.genre, &bitrate, &rate, &stereo, &vbr), 0);
    EXPECT_STREQ(t.title, "Tagged Title");
    EXPECT_STREQ(t.artist, "Tag Artist");
    EXPECT_STREQ(t.album, "Tag Album");
    EXPECT_STREQ(t.comment, "Tag comment");
    EXPECT_STREQ(t.year, "2021");
    EXPECT_STREQ(t.genre, "Jazz");
    EXPECT_EQ(bitrate, 128);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(stereo, 1);
    EXPECT_EQ(vbr, 0);
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int length = -1;
    decoder_->fileInfo(file.c_str(), title, &length);
    EXPECT_STREQ(title, "Tag Artist - Tagged Title");
}

// An ID3v2.3 tag with texts longer than the host's buffers in front of lame's frames.
std::string LongTag() {
    auto frame = [](const char* id, const std::string& data) {
        std::string f(id, 4);
        unsigned size = unsigned(data.size());
        f += char(size >> 24); f += char(size >> 16); f += char(size >> 8); f += char(size);
        f += std::string(2, '\0');
        return f + data;
    };
    std::string title = std::string("\x01\xFF\xFE", 3);
    for (char16_t c : std::u16string(u"Gr\u00FC\u00DFe aus einem sehr langen Titel, der nicht passt")) {
        title += char(c & 0xFF);
        title += char(c >> 8);
    }
    std::string body = frame("TIT2", title) + frame("TPE1", '\0' + std::string(40, 'A')) +
                       frame("TYER", std::string("\0" "1234567890", 11)) +
                       frame("TCON", std::string("\0(8)", 4));
    std::string tag = "ID3\x03";
    tag += std::string(2, '\0');
    unsigned size = unsigned(body.size());
    for (int shift = 21; shift >= 0; shift -= 7) tag += char((size >> shift) & 0x7F);
    return tag + body;
}

TEST_F(MpegModule, HeaderTextsAreCutToTheBuffersAndConverted) {
    std::string file = folder_.Write("long.mp3", LongTag() + ReadFile(Fixture("tone_cbr.mp3")));
    HeaderTexts t;
    std::memset(&t, 0x55, sizeof t);
    int bitrate = 0, rate = 0, stereo = 0, vbr = 0;
    ASSERT_NE(decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year,
                                   t.genre, &bitrate, &rate, &stereo, &vbr), 0);
    EXPECT_EQ(std::string(t.title), std::string("Gr\xFC\xDF" "e aus einem sehr langen Tit"));
    EXPECT_EQ(std::string(t.artist), std::string(31, 'A'));
    EXPECT_STREQ(t.year, "1234567");
    EXPECT_STREQ(t.genre, "Jazz");
    EXPECT_STREQ(t.album, "");
    for (char c : t.guard) EXPECT_EQ(c, 0x55) << "a text ran past its buffer";
    EXPECT_EQ(rate, 44100);
    // The tag in front changes neither the audio nor its length.
    std::string pcm = PlayToEnd(file);
    EXPECT_NEAR(double(Frames(pcm, 2)), 3 * 44100.0, 1152);
}

TEST_F(MpegModule, ClaimsByContentNotByName) {
    std::string disguised = Copy("tone_cbr.mp3", "music.dat");
    EXPECT_NE(decoder_->claims(disguised.c_str()), 0);
    std::string wav = Copy("tone1k.wav", "really_a_wave.mp3");
    EXPECT_EQ(decoder_->claims(wav.c_str()), 0);
    EXPECT_EQ(decoder_->play(wav.c_str()), -1);
    // An address is claimed whatever its name says; nothing listens on port 1.
    EXPECT_NE(decoder_->claims("http://127.0.0.1:1/stream.mp3"), 0);
    EXPECT_EQ(decoder_->play("http://127.0.0.1:1/stream.mp3"), -1);
    EXPECT_EQ(decoder_->play(folder_.File("missing.mp3").c_str()), -1);
}

// A file that changes between claims() and the call about it that follows is answered
// for as it is then, by each of those calls.
struct ChangeCase {
    const char* name;
    std::string (*after)();      // the bytes written over tagged.mp3 after claims()
    const char* reference;       // a fixture of the same audio, for the length
    const char* fileTitle;       // what fileInfo and the playing item report
    const char* headerTitle;     // what headerInfo reports
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// tagged.mp3 with a title of the same length: the same size, another tag.
std::string RetitledTagged() {
    std::string bytes = ReadFile(Fixture("tagged.mp3"));
    auto wide = [](const std::string& text) {
        std::string out;
        for (char c : text) out += std::string{c, '\0'};
        return out;
    };
    size_t at = bytes.find(wide("Tagged Title"));
    if (at != std::string::npos) bytes.replace(at, wide("Changed Tune").size(), wide("Changed Tune"));
    return bytes;
}

std::string ToneCbr() { return ReadFile(Fixture("tone_cbr.mp3")); }

class MpegChangedFile : public MpegModule, public testing::WithParamInterface<ChangeCase> {};

TEST_P(MpegChangedFile, IsAnsweredForAsItIsNow) {
    const ChangeCase& c = GetParam();
    std::string file = folder_.File("changing.mp3");
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int length = -1, referenceLength = -1;
    decoder_->fileInfo(Fixture(c.reference).c_str(), title, &referenceLength);
    ASSERT_GT(referenceLength, 0);
    enum Call { kFileInfo, kHeaderInfo, kPlay };
    for (Call call : {kFileInfo, kHeaderInfo, kPlay}) {
        SCOPED_TRACE(call == kFileInfo ? "fileInfo" : call == kHeaderInfo ? "headerInfo" : "play");
        folder_.Write("changing.mp3", ReadFile(Fixture("tagged.mp3")));
        ASSERT_NE(decoder_->claims(file.c_str()), 0);
        folder_.Rewrite(file, c.after());
        std::memset(title, 0, sizeof title);
        length = -1;
        if (call == kFileInfo) {
            decoder_->fileInfo(file.c_str(), title, &length);
        } else if (call == kHeaderInfo) {
            HeaderTexts t = {};
            int n[4] = {};
            ASSERT_NE(decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year,
                                           t.genre, &n[0], &n[1], &n[2], &n[3]), 0);
            EXPECT_STREQ(t.title, c.headerTitle);
            continue;
        } else {
            ASSERT_EQ(decoder_->play(file.c_str()), 0);
            decoder_->fileInfo(nullptr, title, &length);
            decoder_->stop();
        }
        EXPECT_STREQ(title, c.fileTitle);
        EXPECT_EQ(length, referenceLength);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MpegChangedFile, testing::Values(
    ChangeCase{"AnotherFile", ToneCbr, "tone_cbr.mp3", "changing", ""},
    ChangeCase{"SameSizeLaterWrite", RetitledTagged, "tagged.mp3", "Tag Artist - Changed Tune", "Changed Tune"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(MpegModule, RandomBytesFailCleanly) {
    std::mt19937 random(11);
    std::string bytes(200000, '\0');
    for (char& b : bytes) b = char(random());
    std::string file = folder_.Write("noise.mp3", bytes);
    EXPECT_EQ(decoder_->claims(file.c_str()), 0);
    HeaderTexts t = {};
    int n[4] = {};
    EXPECT_EQ(decoder_->headerInfo(file.c_str(), t.title, t.artist, t.album, t.comment, t.year,
                                   t.genre, &n[0], &n[1], &n[2], &n[3]), 0);
    // Random bytes may hold a run of frame headers by chance; then playing ends cleanly.
    audio_test::ResetCapture();
    window_.Reset();
    if (decoder_->play(file.c_str()) == 0) {
        EXPECT_TRUE(window_.WaitForTrackEnded());
    }
    decoder_->stop();
}

TEST_F(MpegModule, TruncatedFilesEndCleanly) {
    std::string whole = ReadFile(Fixture("tone_cbr.mp3"));
    struct Cut { const char* name; size_t bytes; } cuts[] = {
        {"half.mp3", whole.size() / 2 + 100}, {"three_frames.mp3", 3 * 417 + 200},
        {"header_only.mp3", 2}};
    for (const Cut& cut : cuts) {
        std::string file = folder_.Write(cut.name, whole.substr(0, cut.bytes));
        audio_test::ResetCapture();
        window_.Reset();
        int result = decoder_->play(file.c_str());
        if (result == 0) {
            EXPECT_TRUE(window_.WaitForTrackEnded()) << cut.name;
        } else {
            EXPECT_EQ(result, -1) << cut.name;
        }
        decoder_->stop();
        std::string pcm = audio_test::ReadCapture();
        EXPECT_LE(Frames(pcm, 2), cut.bytes / 417 * 1152 + 1152) << cut.name;
    }
    // An ID3v2 header claiming more bytes than the file has, with nothing after it.
    std::string lying = "ID3\x03";
    lying += std::string("\0\0\x7F\x7F\x7F\x7F", 6) + "TIT2";
    std::string file = folder_.Write("lying.mp3", lying);
    EXPECT_EQ(decoder_->play(file.c_str()), -1);
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int length = -1;
    decoder_->fileInfo(file.c_str(), title, &length);
    EXPECT_EQ(length, -1);
}

TEST_F(MpegModule, StopWhilePlayingAndPausedReturns) {
    std::string file = Fixture("tone60.mp3");
    audio_test::ResetCapture();
    ASSERT_EQ(decoder_->play(file.c_str()), 0);
    EXPECT_GE(decoder_->trackLength(), 59900);
    decoder_->pause();
    decoder_->stop();
    ASSERT_EQ(decoder_->play(file.c_str()), 0);
    decoder_->stop();
    EXPECT_GE(decoder_->trackLength(), 59900); // the length of what played last
}

} // namespace
