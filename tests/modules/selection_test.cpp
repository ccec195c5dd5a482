// Choosing a decoder for a name, and the file-type filter, with real modules loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/text.h"
#include "engine/scripting.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "tests/support/plugin_folder.h"
#include "tests/modules/text_sequence.h"

namespace {

std::vector<std::string> FilterTexts() {
    int length = 0;
    const char* filter = BuildFileTypeFilter(&length);
    return SplitSequence(filter, length);
}

// Moves on one character after each match, so overlapping matches count too. The part must not be
// empty: it would match at the terminator and send the search past the end of the log.
int Count(const char* log, const char* part) {
    int count = 0;
    for (const char* at = std::strstr(log, part); at; at = std::strstr(at + 1, part)) ++count;
    return count;
}

// Tests add their decoders before LoadAll, so the lists and claim suffixes are in place when the
// host first sees the modules.
class Selection : public testing::Test {
protected:
    TestDecoderState* AddDecoder(const char* fileName, const std::string& list, const char* claimSuffix = "") {
        TestDecoderState* state = plugins_.AddDecoder(fileName);
        SetExtensionList(state, list);
        CopyText(state->claimSuffix, sizeof state->claimSuffix, claimSuffix);
        return state;
    }
    // gSettings is global and outlives the fixture, so an extension changed by one test, or
    // rewritten by the lookup, must not reach the next.
    void TearDown() override { CopyText(gSettings.defaultExtension, sizeof gSettings.defaultExtension, "mp3"); }

    PluginFolder plugins_;
};

// The name x.mp3 fits both the list of IN_A and the claim suffix of IN_B, which differs from it in
// case. Nobody claims y.MP3, so the lists decide, again in any case; one claims line in each log
// shows that every decoder was asked and that no second round followed.
TEST_F(Selection, AsksClaimsFirstThenTheExtensionLists) {
    TestDecoderState* a = AddDecoder("IN_A.DLL", Texts({"mp3;mp2", "MPEG audio"}));
    TestDecoderState* b = AddDecoder("IN_B.DLL", Texts({"wav", "Wave"}), "x.MP3");
    plugins_.LoadAll();

    EXPECT_EQ(FindDecoder("C:\\music\\x.mp3"), &b->record) << "a claim wins over an earlier list";
    EXPECT_EQ(FindDecoder("C:\\music\\y.MP3"), &a->record);
    EXPECT_EQ(Count(a->log, "claims(C:\\music\\y.MP3)"), 1);
    EXPECT_EQ(Count(b->log, "claims(C:\\music\\y.MP3)"), 1);
}

// Neither decoder takes ogg, so the lookup starts over with the substitute name hi.mp3. The log of
// the wav decoder shows both rounds, since claims are asked again before the lists.
TEST_F(Selection, RetriesOnceWithTheDefaultExtension) {
    TestDecoderState* wav = AddDecoder("IN_A.DLL", Texts({"wav", "Wave"}));
    TestDecoderState* mp3 = AddDecoder("IN_B.DLL", Texts({"mp3;mp2", "MPEG audio"}));
    plugins_.LoadAll();

    EXPECT_EQ(FindDecoder("a.ogg"), &mp3->record);
    EXPECT_EQ(std::string(wav->log), "tunariGetInModule2()\ninitialise()\nclaims(a.ogg)\nclaims(hi.mp3)\n");
}

// The extension MP3 equals the default mp3 when case is ignored, so a substitute name could bring
// nothing new and the decoder is asked just once.
TEST_F(Selection, NoRetryWhenTheNameHasTheDefaultExtension) {
    TestDecoderState* wav = AddDecoder("IN_A.DLL", Texts({"wav", "Wave"}));
    plugins_.LoadAll();
    EXPECT_EQ(FindDecoder("a.MP3"), nullptr);
    EXPECT_EQ(Count(wav->log, "claims("), 1);
}

TEST_F(Selection, RetriesAtMostOnceWhateverTheDefaultExtension) {
    TestDecoderState* wav = AddDecoder("IN_A.DLL", Texts({"wav", "Wave"}));
    plugins_.LoadAll();
    // The substitute hi.x.y has the extension y, not x.y: only the bound stops a second retry.
    CopyText(gSettings.defaultExtension, sizeof gSettings.defaultExtension, "x.y");
    EXPECT_EQ(FindDecoder("a.ogg"), nullptr);
    EXPECT_EQ(std::string(wav->log), "tunariGetInModule2()\ninitialise()\nclaims(a.ogg)\nclaims(hi.x.y)\n");
}

TEST_F(Selection, EmptyOrBlankDefaultExtensionBecomesMp3) {
    TestDecoderState* mp3 = AddDecoder("IN_A.DLL", Texts({"mp3", "MPEG audio"}));
    plugins_.LoadAll();
    // A leading space is enough to count as blank, even with text after it. Each round sets the
    // value anew because the lookup writes mp3 back into the setting; track.xyz is then found
    // through the substitute name.
    for (const char* blank : {"", " ogg"}) {
        CopyText(gSettings.defaultExtension, sizeof gSettings.defaultExtension, blank);
        EXPECT_EQ(FindDecoder("track.xyz"), &mp3->record) << "default '" << blank << "'";
        EXPECT_STREQ(gSettings.defaultExtension, "mp3");
    }
}

TEST_F(Selection, FillsAMissingWindowOnSelection) {
    TestDecoderState* mp3 = AddDecoder("IN_A.DLL", Texts({"mp3", "MPEG audio"}));
    plugins_.LoadAll();
    ASSERT_EQ(mp3->record.window, nullptr);
    // Created only after LoadAll, so the record still has no window and FindDecoder has to supply
    // the one now in gEngine.
    MessageRecorder window;
    EXPECT_EQ(FindDecoder("a.mp3"), &mp3->record);
    EXPECT_EQ(mp3->record.window, window.Window());
}

TEST_F(Selection, PlayWithoutOutputWhenBitZeroIsClear) {
    TestDecoderState* mp3 = AddDecoder("IN_A.DLL", Texts({"mp3", "MPEG audio"}));
    plugins_.LoadAll();
    // Any non-null pointer will do here: the test only checks that selection clears it.
    mp3->record.output = reinterpret_cast<TunariOutModule*>(&mp3->record); // stale value
    EXPECT_EQ(SelectDecoderForPlay("a.mp3"), &mp3->record);
    EXPECT_EQ(mp3->record.output, nullptr);
}

TEST_F(Selection, PlayPostsEvent101WhenNoDecoderHandlesTheName) {
    AddDecoder("IN_A.DLL", Texts({"wav", "Wave"}));
    plugins_.LoadAll();
    // The recorder has to exist before the selection, or the event would have no window to go to.
    MessageRecorder window;
    EXPECT_EQ(SelectDecoderForPlay("a.mp3"), nullptr);
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].message, kMsgEngineEvent);
    EXPECT_EQ(window.Messages()[0].wParam, 101u);
}

TEST_F(Selection, FilterMatchesTheDocumentedExampleTextByText) {
    AddDecoder("IN_A.DLL", Texts({"mp3;mp2", "MPEG audio"}));
    plugins_.LoadAll();
    int length = 0;
    const char* filter = BuildFileTypeFilter(&length);
    // Descriptions and patterns alternate. The first pattern joins the playlist types with the
    // extensions of all loaded decoders, and each list entry then gets a pair of its own, with
    // mp3;mp2 turned into *.mp3;*.mp2.
    std::vector<std::string> expected = {"Error loading string", "*.M3U;*.PLS;*.mp3;*.mp2",
                                         "Error loading string", "*.M3U;*.PLS",
                                         "MPEG audio",           "*.mp3;*.mp2",
                                         "All files (*.*)",      "*.*"};
    EXPECT_EQ(SplitSequence(filter, length), expected);
    // The length counts each text with its NUL, 121 bytes here, plus one more NUL that ends the
    // sequence, so 122.
    int textBytes = 0;
    for (const std::string& text : expected) textBytes += static_cast<int>(text.size()) + 1;
    ASSERT_EQ(length, textBytes + 1);
    EXPECT_EQ(filter[length - 2], '\0');
    EXPECT_EQ(filter[length - 1], '\0');
}

TEST_F(Selection, FilterWalksEveryDecoderAndStopsAtTheEmptyDescription) {
    // The empty description gives aif;aiff no pair of its own, yet both still join the first
    // pattern. The walk of this list ends there, so voc appears nowhere, while the next decoder is
    // still read.
    AddDecoder("IN_A.DLL", Texts({"wav", "Wave", "aif;aiff", "", "voc", "Never"}));
    AddDecoder("IN_B.DLL", Texts({"ogg", "Ogg"}));
    plugins_.LoadAll();
    std::vector<std::string> expected = {"Error loading string", "*.M3U;*.PLS;*.wav;*.aif;*.aiff;*.ogg",
                                         "Error loading string", "*.M3U;*.PLS",
                                         "Wave",                 "*.wav",
                                         "Ogg",                  "*.ogg",
                                         "All files (*.*)",      "*.*"};
    EXPECT_EQ(FilterTexts(), expected);
}

TEST_F(Selection, GetFiletypesReturnsTheWholeSequenceAsOneString) {
    AddDecoder("IN_A.DLL", Texts({"mp3;mp2", "MPEG audio"}));
    plugins_.LoadAll();
    VARIANT result;
    // Starts with an integer in the result to show that the call replaces whatever type and value
    // were there.
    V_VT(&result) = VT_I4;
    V_I4(&result) = 7;
    ASSERT_EQ(scripting::GetFiletypes(&result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    int length = 0;
    const char* filter = BuildFileTypeFilter(&length);
    // The string has NULs inside it, so its length must come from SysStringLen; a search for the
    // terminator would stop after the first text.
    ASSERT_EQ(static_cast<int>(SysStringLen(V_BSTR(&result))), length);
    std::wstring expected(filter, filter + length);
    EXPECT_EQ(std::wstring(V_BSTR(&result), length), expected);
    VariantClear(&result);
}

} // namespace
