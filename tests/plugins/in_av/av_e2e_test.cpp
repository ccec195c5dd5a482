// IN_AV.DLL through the registered control: every format it lists, made by the tools people
// use, played by the engine's choice of module through out_zk.dll into the ALSA file sink and
// compared with native ffmpeg's decode of the same file; chained Ogg streams; tags through
// both header-information methods; and the file-type filter with every shipped module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The eleven out VARIANTs of the header-information methods.
struct HeaderVariants {
    VARIANT v[11];
    HeaderVariants()
    {
        for (VARIANT &x : v)
            VariantInit(&x);
    }
    ~HeaderVariants()
    {
        for (VARIANT &x : v)
            VariantClear(&x);
    }
    std::string Text(int i) const
    {
        if (v[i].vt != VT_BSTR)
            return "(not text)";
        std::wstring w(v[i].bstrVal, SysStringLen(v[i].bstrVal));
        return std::string(w.begin(), w.end());
    }
    long Number(int i) const { return v[i].vt == VT_I2 ? v[i].iVal : v[i].vt == VT_I4 ? v[i].lVal : -999; }
};

struct TagCase {
    const char *name;
    const char *file;
    const char *title, *artist, *album, *comment, *year, *genre;
    int sampleRate;
    int vbr;
};

void PrintTo(const TagCase &c, std::ostream *os) { *os << c.name; }

// Tags as each container carries them: Vorbis comments (FLAC, Ogg, Opus), MP4 atoms, ASF
// attributes, APEv2, ID3v2; the year from the date.
const TagCase kTags[] = {
    {"FlacComments", "sweep.flac", "Flac Title", "Flac Artist", "Flac Album", "Flac comment", "2019", "Ambient", 44100, 1},
    {"VorbisComments", "sweep.ogg", "Vorbis Title", "Vorbis Artist", "Vorbis Album", "Vorbis comment", "2018", "Jazz",
     44100, 1},
    {"OpusTags", "sweep.opus", "Opus Title", "Opus Artist", "Opus Album", "Opus comment", "2017", "Pop", 48000, 1},
    {"Mp4Atoms", "sweep.m4a", "M4a Title", "M4a Artist", "M4a Album", "M4a comment", "2016", "Rock", 44100, 1},
    {"AsfAttributes", "sweep.wma", "Wma Title", "Wma Artist", "Wma Album", "", "2015", "Blues", 44100, 0},
    {"Apev2InWavPack", "tagged.wv", "Wv Title", "Wv Artist", "Wv Album", "Wv comment", "2014", "Folk", 44100, 1},
    {"Id3v2BeforeAdts", "tagged.aac", "Aac Title", "Aac Artist", "Aac Album", "Aac comment", "2013", "Soul", 44100, 1},
};

class AvTags : public testing::TestWithParam<TagCase> {};

void ExpectTags(const TagCase &c, const HeaderVariants &h)
{
    EXPECT_EQ(h.Number(0), 1) << "is_infos";
    EXPECT_EQ(h.Text(1), c.title);
    EXPECT_EQ(h.Text(2), c.artist);
    EXPECT_EQ(h.Text(3), c.album);
    EXPECT_EQ(h.Text(4), c.comment);
    EXPECT_EQ(h.Text(5), c.year);
    EXPECT_EQ(h.Text(6), c.genre);
    EXPECT_GT(h.Number(7), 0) << "bitrate";
    EXPECT_EQ(h.Number(8), c.sampleRate);
    EXPECT_EQ(h.Number(9), 1) << "stereo";
    EXPECT_EQ(h.Number(10), c.vbr);
}

TEST_P(AvTags, ComeBackFromBothHeaderMethodsAndMakeTheTitle)
{
    const TagCase &c = GetParam();
    ControlSession session;
    std::string file = Fixture(c.file);
    HeaderVariants byName;
    VARIANT *v = byName.v;
    ASSERT_EQ(session->GetFileHeaderInfos(Bstr(Wide(file).c_str()), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                          &v[7], &v[8], &v[9], &v[10]),
              S_OK);
    ExpectTags(c, byName);

    session.Append(file);
    HeaderVariants byEntry;
    v = byEntry.v;
    ASSERT_EQ(session->GetPlaylistItemHeaderInfos(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                                  &v[9], &v[10]),
              S_OK);
    ExpectTags(c, byEntry);

    VARIANT name, title, length;
    VariantInit(&name);
    VariantInit(&title);
    VariantInit(&length);
    ASSERT_EQ(session->GetPlaylistItem(0, &name, &title, &length), S_OK);
    EXPECT_EQ(std::wstring(title.bstrVal, SysStringLen(title.bstrVal)),
              Wide(std::string(c.artist) + " - " + c.title));
    EXPECT_EQ(length.lVal, 1);
    VariantClear(&name);
    VariantClear(&title);
}

INSTANTIATE_TEST_SUITE_P(Files, AvTags, testing::ValuesIn(kTags),
                         [](const testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

// The file-dialog filter with every shipped module in the control's Plugins folder, which the
// folder search lists in the order IN_AV.DLL, IN_MPEG.DLL, IN_RIFF.DLL.
TEST(AvFiletypes, TheFilterListsEveryShippedPair)
{
    ControlSession session;
    VARIANT filter;
    VariantInit(&filter);
    ASSERT_EQ(session->GetFiletypes(&filter), S_OK);
    ASSERT_EQ(filter.vt, VT_BSTR);
    std::wstring all(filter.bstrVal, SysStringLen(filter.bstrVal));
    VariantClear(&filter);
    std::vector<std::string> texts;
    for (size_t at = 0; at < all.size() && all[at];) {
        size_t end = all.find(L'\0', at);
        texts.emplace_back(all.begin() + long(at), all.begin() + long(end));
        at = end + 1;
    }
    const std::vector<std::string> expected = {
        "All supported files",
        "*.M3U;*.PLS;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.m4b;*.mp4;*.aac;*.wma;*.asf;*.aif;*.aiff;*.aifc;*.au;*.snd;"
        "*.wv;*.ape;*.caf;*.tta;*.ac3;*.mpc;*.spx;*.mka;*.webm;*.mp3;*.mp2;*.wav",
        "Playlists", "*.M3U;*.PLS",
        "FLAC audio", "*.flac",
        "Ogg audio (Vorbis, Opus, FLAC)", "*.ogg;*.oga",
        "Opus audio", "*.opus",
        "MPEG-4 audio (AAC, ALAC)", "*.m4a;*.m4b;*.mp4",
        "AAC audio (ADTS)", "*.aac",
        "Windows Media audio", "*.wma;*.asf",
        "AIFF audio", "*.aif;*.aiff;*.aifc",
        "Sun/NeXT audio", "*.au;*.snd",
        "WavPack audio", "*.wv",
        "Monkey's Audio", "*.ape",
        "Core Audio Format", "*.caf",
        "True Audio", "*.tta",
        "AC-3 audio", "*.ac3",
        "Musepack audio", "*.mpc",
        "Speex audio", "*.spx",
        "Matroska and WebM audio", "*.mka;*.webm",
        "MPEG audio", "*.mp3;*.mp2",
        "WAVE audio", "*.wav",
        "All files (*.*)", "*.*",
    };
    EXPECT_EQ(texts, expected);
}

} // namespace
