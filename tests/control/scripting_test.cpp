// The scripting members' rules, called through the control's ITunariX table on an engine
// initialised with the test decoder in the control's Plugins folder. The decoder claims
// names ending in ".tst" and logs every call.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/control/control_harness.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Drives the control's scripting members directly and watches three things: the returned HRESULT,
// the event codes that reach the sink, and the state the test decoder records. SetUp configures
// the decoder, creates the control, connects the sink and initialises, in that order; TearDown
// deinitialises. The tests fill the playlist with small files the decoder claims, act, and read
// the properties back. Events returns only codes not handed out before, so a bare call to it
// discards what the preparation caused. In the assertions status 0 is stopped, 1 playing and 2
// paused.
class ScriptingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is filled in before Initialize, so the decoder has its suffix, title and
        // length by the time the engine starts.
        decoder = install.AddTestDecoder("IN_TEST.DLL");
        std::strcpy(decoder->claimSuffix, ".tst");
        std::strcpy(decoder->infoTitle, "A title");
        decoder->infoLengthMs = 61000;
        control = install.CreateControl();
        // Connected before Initialize so that the sink hears the code 1 it fires. Checking that
        // code also marks it as seen, and tests start with no event pending.
        ConnectEvents(control.Get(), &sink);
        ASSERT_EQ(S_OK, control->Initialize());
        EXPECT_EQ((std::vector<LONG>{1}), Events());
    }
    void TearDown() override { control->Deinitialize(); }

    // Adds the existing files entry0.tst to entry<n-1>.tst.
    void AddEntries(int n) {
        // Numbering starts at 0 on each call, so the list index equals the file number only if the
        // list was empty before.
        for (int i = 0; i < n; ++i) {
            std::string path = install.Folder() / ("entry" + std::to_string(i) + ".tst");
            WriteFile(path, "x");
            control->AppendFileToPlaylist(Bstr(Wide(path).c_str()));
        }
    }
    // The TunariMsgEvent codes heard since the last call.
    std::vector<LONG> Events() {
        // The sink keeps the whole history. With seen at 3 and five codes recorded, the last two
        // are returned and seen becomes 5.
        std::vector<LONG> codes = sink.MsgEvents();
        std::vector<LONG> fresh(codes.begin() + static_cast<long>(seen), codes.end());
        seen = codes.size();
        return fresh;
    }
    // Takes the property getter as a member pointer, so one helper serves the LONG properties. The
    // odd starting value exposes a getter that succeeds without storing anything.
    LONG Read(HRESULT (STDMETHODCALLTYPE ITunariX::*getter)(LONG*)) {
        LONG value = -12345;
        EXPECT_EQ(S_OK, (control.Get()->*getter)(&value));
        return value;
    }
    std::wstring FileAt(LONG index) {
        Variant filename, filetitle, length;
        control->GetPlaylistItem(index, &filename, &filetitle, &length);
        return filename.Text();
    }
    // Has to build the same name as AddEntries, because the tests compare the two as text.
    std::wstring EntryPath(int i) { return Wide(install.Folder() / ("entry" + std::to_string(i) + ".tst")); }
    // Searches the whole log since the start for a piece of text. A search text with a line break
    // in it therefore also proves that two calls followed each other directly.
    bool Logged(const std::string& line) { return std::strstr(decoder->log, line.c_str()) != nullptr; }

    OleScope ole;
    ControlInstall install;
    TestDecoderState* decoder = nullptr;
    RecordingSink sink;
    ComPtr<ITunariX> control;
    size_t seen = 0;
};

TEST_F(ScriptingTest, PlayFiresOneThenFourBeforeItReturnsEachTime) {
    AddEntries(1);
    ASSERT_EQ(S_OK, control->Play());
    // Read as soon as Play returns, so both codes must have arrived during the call. The second
    // Play fires the same pair although the track is already playing.
    EXPECT_EQ((std::vector<LONG>{1, 4}), Events());
    EXPECT_EQ(1, Read(&ITunariX::get_Status));
    ASSERT_EQ(S_OK, control->Play());
    EXPECT_EQ((std::vector<LONG>{1, 4}), Events());
    EXPECT_TRUE(Logged("play(" + install.Folder() / "entry0.tst" + ")"));
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(0, Read(&ITunariX::get_Status));
}

TEST_F(ScriptingTest, PauseTogglesWhilePlayingAndChangesNothingWhileStopped) {
    AddEntries(1);
    EXPECT_EQ(S_OK, control->Pause());
    EXPECT_EQ(0, Read(&ITunariX::get_Status));
    control->Play();
    control->Pause();
    EXPECT_EQ(2, Read(&ITunariX::get_Status));
    control->Pause();
    EXPECT_EQ(1, Read(&ITunariX::get_Status));
    EXPECT_TRUE(Logged("pause()\nresume()"));
}

TEST_F(ScriptingTest, ByteSizedPropertiesKeepTheLowEightBits) {
    AddEntries(1);
    control->Play();
    // 300 is 256 + 44. The running decoder is handed 300, but the stored byte is 44, which is what
    // the getter reports and the next start uses.
    EXPECT_EQ(S_OK, control->put_Volume(300));
    EXPECT_EQ(300, decoder->lastVolume); // the decoder gets the whole value
    EXPECT_EQ(44, Read(&ITunariX::get_Volume));
    control->Play();
    EXPECT_EQ(44, decoder->lastVolume); // the next start gets the byte
    // The low byte of 256 is 0, so this leaves shuffle off, while 257 below turns repeat on as 1.
    // By the same rule a volume of -1 reads back as 255.
    control->put_Shuffle(256);
    EXPECT_EQ(0, Read(&ITunariX::get_Shuffle));
    control->put_Repeat(257);
    EXPECT_EQ(1, Read(&ITunariX::get_Repeat));
    control->put_Repeat(0);
    control->put_Volume(-1);
    EXPECT_EQ(255, Read(&ITunariX::get_Volume));
}

TEST_F(ScriptingTest, PositionAndLengthAreWholeSecondsAndSeekWrapsIn32Bits) {
    AddEntries(1);
    // Milliseconds are cut to whole seconds, not rounded: 12999 reads as 12 and 7500 as 7.
    decoder->outputTimeMs = 12999;
    decoder->trackLengthMs = 7500;
    EXPECT_EQ(0, Read(&ITunariX::get_Position)); // not playing
    control->Play();
    EXPECT_EQ(12, Read(&ITunariX::get_Position));
    EXPECT_EQ(7, Read(&ITunariX::get_Length));
    control->put_Position(5);
    EXPECT_EQ(5000, decoder->lastSeekMs);
    control->put_Position(3000000);
    // 3000000 seconds are 3000000000 ms, above the largest signed 32-bit number, so the decoder
    // sees 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(static_cast<int>(3000000000u), decoder->lastSeekMs);
    control->put_Position(-2);
    EXPECT_EQ(-2000, decoder->lastSeekMs);
}

TEST_F(ScriptingTest, NextTrackAtTheEndWithoutRepeatDoesNothing) {
    AddEntries(3);
    control->put_PlaylistPos(2);
    // Setting the position fires an event of its own, which is discarded here so that the next
    // check sees only what NextTrack does.
    Events();
    EXPECT_EQ(S_OK, control->NextTrack());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(2, Read(&ITunariX::get_PlaylistPos));
    control->put_Repeat(1);
    EXPECT_EQ(S_OK, control->NextTrack());
    EXPECT_EQ(0, Read(&ITunariX::get_PlaylistPos));
    EXPECT_EQ((std::vector<LONG>{2}), Events()); // stopped: moved only
}

TEST_F(ScriptingTest, NextTrackWhilePausedPlaysTheNextEntryThroughPlay) {
    AddEntries(3);
    control->Play();
    control->Pause();
    Events();
    EXPECT_EQ(S_OK, control->NextTrack());
    // Code 2 comes from the move, then 1 and 4 as from a plain Play. Although the player was
    // paused, the new entry ends up playing.
    EXPECT_EQ((std::vector<LONG>{2, 1, 4}), Events());
    EXPECT_EQ(1, Read(&ITunariX::get_PlaylistPos));
    EXPECT_EQ(1, Read(&ITunariX::get_Status));
    EXPECT_TRUE(Logged("play(" + install.Folder() / "entry1.tst" + ")"));
}

TEST_F(ScriptingTest, PreviousTrackFromTheFirstEntryWithRepeatGoesToTheLast) {
    AddEntries(4);
    control->put_PlaylistPos(0);
    // Without repeat the call still answers S_OK but stays at 0. With repeat on, the same call
    // wraps to index 3, the last of the four.
    EXPECT_EQ(S_OK, control->PreviousTrack());
    EXPECT_EQ(0, Read(&ITunariX::get_PlaylistPos));
    control->put_Repeat(1);
    Events();
    EXPECT_EQ(S_OK, control->PreviousTrack());
    EXPECT_EQ(3, Read(&ITunariX::get_PlaylistPos));
    EXPECT_EQ((std::vector<LONG>{2}), Events());
}

TEST_F(ScriptingTest, PreviousTrackPastTheStartOfTheShuffleOrderAnswersFalse) {
    AddEntries(3);
    control->put_Shuffle(1);
    HRESULT first = control->PreviousTrack(); // rebuilds the walk and lands on its first entry
    // Either answer is accepted for the first step. The test is about the second, which has
    // nothing before it in the walk.
    EXPECT_TRUE(first == S_OK || first == S_FALSE);
    Events();
    EXPECT_EQ(S_FALSE, control->PreviousTrack());
    EXPECT_TRUE(Events().empty());
}

TEST_F(ScriptingTest, DeleteKeepsTheCurrentEntryCurrentAndClamps) {
    AddEntries(5);
    control->put_PlaylistPos(3);
    Events();
    // Removing entry 1 leaves 0, 2, 3, 4, so the current entry 3 moves from index 3 to 2. Then -5
    // counts as the first index and removes entry 0, and 99 counts as the last and removes entry
    // 4, leaving 2 and 3.
    EXPECT_EQ(S_OK, control->DeletePlaylistItem(1));
    EXPECT_EQ(2, Read(&ITunariX::get_PlaylistPos));
    EXPECT_EQ(EntryPath(3), FileAt(2));
    EXPECT_EQ((std::vector<LONG>{2}), Events());
    control->DeletePlaylistItem(-5);
    EXPECT_EQ(EntryPath(2), FileAt(0));
    EXPECT_EQ(3, Read(&ITunariX::get_Nb_Playlist_Items));
    control->DeletePlaylistItem(99);
    EXPECT_EQ(EntryPath(3), FileAt(1)); // the last one went
    EXPECT_EQ(2, Read(&ITunariX::get_Nb_Playlist_Items));
}

TEST_F(ScriptingTest, SwapKeepsTheCurrentEntryCurrentWithoutAnEvent) {
    AddEntries(5);
    control->put_PlaylistPos(1);
    Events();
    EXPECT_EQ(S_OK, control->PlaylistSwapItems(1, 4));
    // The position follows the entry, not the index: entry 1 was current and now sits at 4.
    EXPECT_EQ(4, Read(&ITunariX::get_PlaylistPos));
    EXPECT_EQ(EntryPath(1), FileAt(4));
    EXPECT_EQ(EntryPath(4), FileAt(1));
    EXPECT_TRUE(Events().empty());
    // An index out of range cancels the swap, where deleting would have moved it to the nearest
    // valid one.
    control->PlaylistSwapItems(0, 9); // nothing swapped
    EXPECT_EQ(EntryPath(0), FileAt(0));
}

TEST_F(ScriptingTest, ItemReadsOverwriteTheOutVariantsAndAnswerBadIndexesNeutrally) {
    AddEntries(3);
    Variant filename, filetitle, length;
    V_VT(&filename) = VT_I4; // whatever the caller held is overwritten
    ASSERT_EQ(S_OK, control->GetPlaylistItem(1, &filename, &filetitle, &length));
    EXPECT_EQ(VT_BSTR, V_VT(&filename.Get()));
    EXPECT_EQ(EntryPath(1), filename.Text());
    EXPECT_EQ(L"A title", filetitle.Text());
    EXPECT_EQ(VT_I4, V_VT(&length.Get()));
    // The decoder's 61000 ms are reported as 61 seconds.
    EXPECT_EQ(61, V_I4(&length.Get()));

    Variant noName, noTitle, noLength;
    // A bad index is no error: the call still answers S_OK, with empty texts and a length of -1.
    ASSERT_EQ(S_OK, control->GetPlaylistItem(7, &noName, &noTitle, &noLength));
    EXPECT_EQ(VT_BSTR, V_VT(&noName.Get()));
    // A null BSTR conventionally counts as an empty string, so the pointer is checked separately
    // from the text.
    EXPECT_NE(nullptr, V_BSTR(&noName.Get())); // empty, never null
    EXPECT_EQ(L"", noName.Text());
    EXPECT_EQ(L"", noTitle.Text());
    EXPECT_EQ(-1, V_I4(&noLength.Get()));

    control->put_PlaylistPos(2);
    Variant current, display;
    ASSERT_EQ(S_OK, control->GetCurrentPlaylistItem(&current, &display));
    EXPECT_EQ(EntryPath(2), current.Text());
    // The display title counts from 1, so index 2 shows as "3.".
    EXPECT_EQ(L"3. A title", display.Text());
}

TEST_F(ScriptingTest, PlaylistPositionSortAndRandomizeFireTwoButClearAndAppendDoNot) {
    AddEntries(3);
    EXPECT_TRUE(Events().empty());
    control->put_PlaylistPos(1);
    control->PlaylistSort();
    control->PlaylistRandomize();
    // One code 2 for each of the three calls above.
    EXPECT_EQ((std::vector<LONG>{2, 2, 2}), Events());
    control->ClearPlaylist();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(0, Read(&ITunariX::get_Nb_Playlist_Items));
}

TEST_F(ScriptingTest, SaveDispatchesOnTheExtensionWithoutRegardToCase) {
    AddEntries(2);
    std::string text = install.Folder() / "list.txt";
    // An extension that is neither playlist type gives S_FALSE, and no file is created.
    EXPECT_EQ(S_FALSE, control->SavePlaylist(Bstr(Wide(text).c_str())));
    EXPECT_FALSE(FileExists(text));
    std::string m3u = install.Folder() / "list.M3U";
    EXPECT_EQ(S_OK, control->SavePlaylist(Bstr(Wide(m3u).c_str())));
    EXPECT_NE(std::string::npos, ReadFile(m3u).find("entry1.tst"));
    std::string pls = install.Folder() / "list.pls";
    EXPECT_EQ(S_OK, control->SavePlaylist(Bstr(Wide(pls).c_str())));
    EXPECT_NE(std::string::npos, ReadFile(pls).find("NumberOfEntries=2"));

    control->ClearPlaylist();
    // The extension decides here too: the file's two entries are added, not the file as one entry.
    // The calls after it append two more each time, giving 4 and 6.
    EXPECT_EQ(S_OK, control->AppendFileToPlaylist(Bstr(Wide(m3u).c_str()))); // read as a playlist
    EXPECT_EQ(2, Read(&ITunariX::get_Nb_Playlist_Items));
    EXPECT_EQ(S_OK, control->AppendPLSToPlaylist(Bstr(Wide(pls).c_str())));
    EXPECT_EQ(4, Read(&ITunariX::get_Nb_Playlist_Items));
    EXPECT_EQ(S_OK, control->AppendM3UToPlaylist(Bstr(Wide(m3u).c_str())));
    EXPECT_EQ(6, Read(&ITunariX::get_Nb_Playlist_Items));
}

TEST_F(ScriptingTest, AppendMembersAnswerFalseForANullString) {
    EXPECT_EQ(S_FALSE, control->AppendFileToPlaylist(nullptr));
    EXPECT_EQ(S_FALSE, control->AppendPLSToPlaylist(nullptr));
    EXPECT_EQ(S_FALSE, control->AppendM3UToPlaylist(nullptr));
    EXPECT_EQ(0, Read(&ITunariX::get_Nb_Playlist_Items));
}

TEST_F(ScriptingTest, StreamPlayingIsOneOnlyWhileAnAddressPlays) {
    // The name ends in the suffix the test decoder claims, so the decoder takes the address and
    // playback can start.
    control->AppendFileToPlaylist(Bstr(L"http://127.0.0.1:9/stream.tst"));
    Variant value;
    ASSERT_EQ(S_OK, control->IsStreamPlaying(&value));
    EXPECT_EQ(VT_I2, V_VT(&value.Get()));
    // An address in the list is not enough; the value turns to 1 only after Play.
    EXPECT_EQ(0, V_I2(&value.Get()));
    control->Play();
    ASSERT_EQ(1, Read(&ITunariX::get_Status));
    control->IsStreamPlaying(&value);
    EXPECT_EQ(VT_I2, V_VT(&value.Get()));
    EXPECT_EQ(1, V_I2(&value.Get()));
}

TEST_F(ScriptingTest, VersionLaunchAddressAndLongTexts) {
    Variant tunari, com, url;
    ASSERT_EQ(S_OK, control->GetVersion(&tunari, &com));
    EXPECT_EQ(L"2.6F", tunari.Text());
    EXPECT_EQ(L"1.0", com.Text());
    ASSERT_EQ(S_OK, control->GetURLToLaunch(&url));
    EXPECT_EQ(VT_BSTR, V_VT(&url.Get()));
    EXPECT_EQ(L"", url.Text());
    // Far longer than the text an ordinary caller would pass. Both setters answer S_OK for it, so
    // a shortened text is not reported to the caller.
    std::wstring longText(70000, L'p');
    EXPECT_EQ(S_OK, control->SetProxy(Bstr(longText.c_str()))); // cut to the buffer, never past it
    EXPECT_EQ(S_OK, control->SetLaunchURLEXE(Bstr(longText.c_str())));
    EXPECT_EQ(S_OK, control->SetProxy(nullptr));
    // A null output pointer is an error, unlike the null input string that SetProxy accepts just
    // above.
    EXPECT_EQ(E_POINTER, control->get_Volume(nullptr));
}

} // namespace
