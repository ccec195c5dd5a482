// Tag and stream header information: the item and file methods, and the stream values.
#include "playback/headerinfo.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "modules/module_host.h"
#include "playback/playback.h"
#include "playlist/store.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

using scripting::GetCurrentFileInfos;
using scripting::GetFileHeaderInfos;
using scripting::GetPlaylistItemHeaderInfos;

// Every out parameter starts as VT_I4 777, so IsI4(v, kUntouched) proves that a method left it
// alone. The value matters as well as the type, because the sample rate is itself reported as
// VT_I4.
constexpr int kUntouched = 777;

// The twelve out parameters, preset to a value no method writes.
struct HeaderOut {
    VARIANT isInfos, title, artist, album, comment, year, genre, bitrate, sampleRate, stereo, vbr;
    // Both arrays point at members of this same object, so a HeaderOut must not be copied: the
    // copy's arrays would still lead to the original.
    VARIANT* texts[6] = {&title, &artist, &album, &comment, &year, &genre};
    VARIANT* numbers[4] = {&bitrate, &sampleRate, &stereo, &vbr};

    // VariantInit comes first because the members start with arbitrary bytes. The preset type owns
    // no memory, so a method may overwrite it without clearing it.
    HeaderOut() {
        for (VARIANT* v : {&isInfos, &title, &artist, &album, &comment, &year, &genre, &bitrate, &sampleRate,
                           &stereo, &vbr}) {
            VariantInit(v);
            V_VT(v) = VT_I4;
            V_I4(v) = kUntouched;
        }
    }
    // Frees whatever strings a call stored; for numbers and untouched presets VariantClear has
    // nothing to release.
    ~HeaderOut() {
        for (VARIANT* v : {&isInfos, &title, &artist, &album, &comment, &year, &genre, &bitrate, &sampleRate,
                           &stereo, &vbr}) {
            VariantClear(v);
        }
    }
    HRESULT ForItem(long position) {
        return GetPlaylistItemHeaderInfos(position, &isInfos, &title, &artist, &album, &comment, &year, &genre,
                                          &bitrate, &sampleRate, &stereo, &vbr);
    }
    HRESULT ForFile(BSTR name) {
        return GetFileHeaderInfos(name, &isInfos, &title, &artist, &album, &comment, &year, &genre, &bitrate,
                                  &sampleRate, &stereo, &vbr);
    }
};

::testing::AssertionResult IsI2(const VARIANT& v, int expected) {
    // The type is checked before the value because a VARIANT is a union: reading the member of
    // another type would compare unrelated bytes.
    if (V_VT(&v) != VT_I2) return ::testing::AssertionFailure() << "type " << V_VT(&v) << ", not VT_I2";
    if (V_I2(&v) != expected) return ::testing::AssertionFailure() << "value " << V_I2(&v) << ", not " << expected;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsI4(const VARIANT& v, int expected) {
    if (V_VT(&v) != VT_I4) return ::testing::AssertionFailure() << "type " << V_VT(&v) << ", not VT_I4";
    if (V_I4(&v) != expected) return ::testing::AssertionFailure() << "value " << V_I4(&v) << ", not " << expected;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsText(const VARIANT& v, const std::string& expected) {
    if (V_VT(&v) != VT_BSTR) return ::testing::AssertionFailure() << "type " << V_VT(&v) << ", not VT_BSTR";
    char text[4096] = {};
    // The text is converted back to the ANSI code page, the reverse of Name(), so expectations can
    // be plain literals. The length -1 converts up to and including the terminating NUL.
    WideCharToMultiByte(CP_ACP, 0, V_BSTR(&v), -1, text, sizeof text, nullptr, nullptr);
    if (expected != text) return ::testing::AssertionFailure() << "text \"" << text << "\", not \"" << expected << "\"";
    return ::testing::AssertionSuccess();
}

class HeaderInfoTest : public EngineFixture {
protected:
    // The base fixture has to be set up before Init; every test here then begins with an
    // initialised engine.
    void SetUp() override {
        EngineFixture::SetUp();
        Init();
    }
    // A BSTR of an ANSI name, freed at the end of the test.
    BSTR Name(const std::string& name) {
        wchar_t wide[1024] = {};
        MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 1024);
        // The returned BSTR stays valid when names_ grows, since only the owning pointers move and
        // not the strings. The caller must not free it.
        names_.emplace_back(SysAllocString(wide));
        return names_.back().get();
    }

private:
    // A BSTR is allocated with a hidden length prefix, so it has to go back through SysFreeString;
    // the default delete would be wrong.
    struct FreeBstr {
        void operator()(BSTR text) const { SysFreeString(text); }
    };
    std::vector<std::unique_ptr<OLECHAR, FreeBstr>> names_;
};

// The test decoder reads its answer from the track file: the return value, six texts (title,
// artist, album, comment, year, genre), then bitrate, sample rate, stereo and vbr, separated by
// bars.
const char kTagged[] = "header=1|Song title that is 31 chars|Artist|Album|A comment|1999|Rock|70000|44100|1|0";

TEST_F(HeaderInfoTest, AnEntryWithInformationFillsEveryParameter) {
    AddTracks({Track("a.etd", kTagged)});
    HeaderOut out;
    ASSERT_EQ(out.ForItem(0), S_OK);
    EXPECT_TRUE(IsI2(out.isInfos, 1));
    EXPECT_TRUE(IsText(out.title, "Song title that is 31 chars"));
    EXPECT_TRUE(IsText(out.artist, "Artist"));
    EXPECT_TRUE(IsText(out.album, "Album"));
    EXPECT_TRUE(IsText(out.comment, "A comment"));
    EXPECT_TRUE(IsText(out.year, "1999"));
    EXPECT_TRUE(IsText(out.genre, "Rock"));
    // The bitrate is handed out as a 16-bit VT_I2, so 70000 arrives as 70000 - 65536 = 4464.
    EXPECT_TRUE(IsI2(out.bitrate, 70000 & 0xFFFF)) << "the low 16 bits of the bitrate";
    EXPECT_TRUE(IsI4(out.sampleRate, 44100));
    EXPECT_TRUE(IsI2(out.stereo, 1));
    EXPECT_TRUE(IsI2(out.vbr, 0));
}

TEST_F(HeaderInfoTest, TheHostHandsThirtyTwoByteBuffersAndAnEightByteYear) {
    // Forty characters overflow every buffer. 32 bytes leave room for 31 characters and the NUL,
    // and the year's 8 bytes for 7.
    const std::string full(40, 'x');
    AddTracks({Track("a.etd", "header=1|" + full + "|" + full + "|" + full + "|" + full + "|" + full + "|" + full)});
    HeaderOut out;
    ASSERT_EQ(out.ForItem(0), S_OK);
    for (VARIANT* text : {&out.title, &out.artist, &out.album, &out.comment, &out.genre}) {
        EXPECT_TRUE(IsText(*text, std::string(31, 'x')));
    }
    EXPECT_TRUE(IsText(out.year, std::string(7, 'x')));
}

TEST_F(HeaderInfoTest, AnEntryWithoutInformationLeavesTheTextsAndZeroesTheNumbers) {
    // Three ways to have no information: a decoder that fills in values but answers 0, a decoder
    // with nothing to report, and an extension that no decoder claims. All three still return
    // S_OK.
    AddTracks({Track("untagged.etd", "header=0|T|A|B|C|Y|G|128|44100|1|1"), Track("plain.etd", ""),
               Track("unclaimed.xyz", "")});
    for (long position : {0L, 1L, 2L}) {
        SCOPED_TRACE(position);
        HeaderOut out;
        ASSERT_EQ(out.ForItem(position), S_OK);
        EXPECT_TRUE(IsI2(out.isInfos, 0));
        for (VARIANT* text : out.texts) EXPECT_TRUE(IsI4(*text, kUntouched));
        if (position == 0) continue; // that module wrote numbers and answered 0
        EXPECT_TRUE(IsI2(out.bitrate, 0));
        EXPECT_TRUE(IsI4(out.sampleRate, 0));
        EXPECT_TRUE(IsI2(out.stereo, 0));
        EXPECT_TRUE(IsI2(out.vbr, 0));
    }
    EXPECT_TRUE(log.empty()) << "looking up a decoder for header information posts nothing";
}

TEST_F(HeaderInfoTest, AnOldRecordOrAMissingFunctionGivesNoInformation) {
    AddTracks({Track("a.etd", kTagged)});
    // This is the live record the engine calls through, so changing it simulates another kind of
    // module without loading one.
    TunariInModule* record = gDecoders[0];
    ASSERT_NE(record, nullptr);
    record->version = TUNARI_IN_VERSION_BASIC;
    HeaderOut old;
    ASSERT_EQ(old.ForItem(0), S_OK);
    EXPECT_TRUE(IsI2(old.isInfos, 0));
    EXPECT_TRUE(IsI2(old.bitrate, 0));
    // The version is restored before the next case, so that only the null function pointer can be
    // the cause of its result.
    record->version = TUNARI_IN_VERSION_EXTENDED;

    auto headerInfo = record->headerInfo;
    record->headerInfo = nullptr;
    HeaderOut missing;
    ASSERT_EQ(missing.ForItem(0), S_OK);
    EXPECT_TRUE(IsI2(missing.isInfos, 0));
    record->headerInfo = headerInfo;
}

TEST_F(HeaderInfoTest, AnIndexOutsideThePlaylistTouchesOnlyIsInfos) {
    AddTracks({Track("a.etd", kTagged)});
    // The playlist holds one entry, so 1 is the first index past the end and -1 the last before
    // the start.
    for (long position : {-1L, 1L, 1000L}) {
        HeaderOut out;
        EXPECT_EQ(out.ForItem(position), S_FALSE);
        EXPECT_TRUE(IsI2(out.isInfos, 0));
        for (VARIANT* text : out.texts) EXPECT_TRUE(IsI4(*text, kUntouched));
        for (VARIANT* number : out.numbers) EXPECT_TRUE(IsI4(*number, kUntouched));
    }
}

// The file is named directly and never added to the playlist; its decoder is found from the name
// alone.
TEST_F(HeaderInfoTest, AFileWithInformationIsReportedLikeAnEntry) {
    HeaderOut out;
    ASSERT_EQ(out.ForFile(Name(Track("a.etd", kTagged))), S_OK);
    EXPECT_TRUE(IsI2(out.isInfos, 1));
    EXPECT_TRUE(IsText(out.title, "Song title that is 31 chars"));
    EXPECT_TRUE(IsText(out.year, "1999"));
    EXPECT_TRUE(IsI2(out.bitrate, 70000 & 0xFFFF));
    EXPECT_TRUE(IsI4(out.sampleRate, 44100));
}

TEST_F(HeaderInfoTest, ANullNameIsAFailedConversion) {
    HeaderOut out;
    // Even on this early exit isInfos is written as 0, so a script that ignores the result still
    // reads a defined answer.
    EXPECT_EQ(out.ForFile(nullptr), S_FALSE);
    EXPECT_TRUE(IsI2(out.isInfos, 0));
    EXPECT_TRUE(IsI4(out.title, kUntouched));
    EXPECT_TRUE(IsI4(out.bitrate, kUntouched));
}

TEST_F(HeaderInfoTest, AFileWithoutInformationFallsBackToWhatItsDecoderPlays) {
    // For a file without tags the decoder is asked for the title of what it is playing now. While
    // idle it has none and the title stays untouched; later the answer is the title of
    // playing.etd, although untagged.etd was asked about.
    const std::string untagged = Track("untagged.etd", "");
    HeaderOut idle;
    ASSERT_EQ(idle.ForFile(Name(untagged)), S_OK);
    EXPECT_TRUE(IsI2(idle.isInfos, 0));
    EXPECT_TRUE(IsI4(idle.title, kUntouched)) << "nothing plays, so the decoder reports no title";
    EXPECT_TRUE(IsI2(idle.bitrate, 0));

    AddTracks({Track("playing.etd", "title=Now playing")});
    Play();
    HeaderOut playing;
    ASSERT_EQ(playing.ForFile(Name(untagged)), S_OK);
    EXPECT_TRUE(IsI2(playing.isInfos, 0));
    EXPECT_TRUE(IsText(playing.title, "Now playing"));
    EXPECT_TRUE(IsI4(playing.artist, kUntouched));
}

TEST_F(HeaderInfoTest, AnUnclaimedFileIsReportedWithCodeOneHundredOne) {
    HeaderOut out;
    ASSERT_EQ(out.ForFile(Name(Track("a.xyz", ""))), S_OK);
    // Looking up a decoder for a file name posts the notice, whereas the same failure for a
    // playlist entry posts nothing.
    EXPECT_EQ(log, (Events{Msg(101)}));
    EXPECT_TRUE(IsI2(out.isInfos, 0));
    EXPECT_TRUE(IsI4(out.title, kUntouched));
    EXPECT_TRUE(IsI2(out.bitrate, 0));
}

TEST_F(HeaderInfoTest, TheStreamValuesAreTheLastReportedAndSurviveAStop) {
    // These need neither VariantInit nor VariantClear: the method only stores numbers in them,
    // which own no memory, so they can be reused for each step.
    VARIANT bitrate, sampleRate, stereo;
    ASSERT_EQ(GetCurrentFileInfos(&bitrate, &sampleRate, &stereo), S_OK);
    EXPECT_TRUE(IsI2(bitrate, 0));
    EXPECT_TRUE(IsI4(sampleRate, 0));
    EXPECT_TRUE(IsI2(stereo, 0));

    // Each stream line gives bitrate, sample rate and channels, and -1 keeps the earlier value.
    // After b.etd the bitrate is still 128 and stereo still 1, with only the rate changed to
    // 22050. Two channels read as stereo 1, one channel as 0.
    AddTracks({Track("a.etd", "stream=128,44100,2\nstatus=1,1"), Track("b.etd", "stream=-1,22050,-1\nstatus=1,2"),
               Track("c.etd", "stream=70000,8000,1\nstatus=1,3")});
    const struct {
        int position;
        int bitrate, sampleRate, stereo;
    } steps[] = {{0, 128, 44100, 1}, {1, 128, 22050, 1}, {2, 70000 & 0xFFFF, 8000, 0}};
    for (const auto& step : steps) {
        SetPlaylistPosition(step.position);
        // The log is emptied so that the wait below counts only the events of this start.
        log.clear();
        Play();
        // The status notice follows the stream values on the decoder's thread.
        ASSERT_TRUE(WaitForEvents(3));
        // Stopping before the query shows that the values outlive playback.
        scripting::Stop();
        ASSERT_EQ(GetCurrentFileInfos(&bitrate, &sampleRate, &stereo), S_OK);
        EXPECT_TRUE(IsI2(bitrate, step.bitrate)) << "entry " << step.position;
        EXPECT_TRUE(IsI4(sampleRate, step.sampleRate)) << "entry " << step.position;
        EXPECT_TRUE(IsI2(stereo, step.stereo)) << "entry " << step.position;
    }
}

} // namespace
} // namespace engine_testing
