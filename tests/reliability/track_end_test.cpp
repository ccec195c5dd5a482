// Track ends (1026) that cannot belong to the playing track: posted by a decoder's thread
// just before the container's Stop, or before a new start, posted after stop() by a thread
// that outlives it, posted while its module is shut down, or sent to the window of an
// earlier Initialize. None of them may start anything or fire anything.
#include <gtest/gtest.h>

#include <cstring>

#include "core/codes.h"
#include "core/engine_state.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"
#include "playlist/store.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

using testing_support::PumpMessagesUntil;

class TrackEndTest : public EngineFixture {
protected:
    // True once a track end waits in this thread's queue for the hidden window; nothing is
    // dispatched meanwhile, as when the container is busy in its own code.
    static bool TrackEndQueued() {
        for (int round = 0; round < 500; ++round) {
            MSG message;
            if (PeekMessageA(&message, gEngine.messageWindow, kMsgTrackEnded, kMsgTrackEnded,
                             PM_NOREMOVE | PM_QS_POSTMESSAGE)) {
                return true;
            }
            Sleep(10);
        }
        return false;
    }

    // A second copy of the test decoder beside IN_ENGTEST.DLL, claiming ".storm" names, in
    // late mode: its thread posts the track end lateMs after stop().
    TestDecoderState* AddLateDecoder(int lateMs) {
        std::string path = dir / "Plugins\\IN_STORM.DLL";
        testing_support::CopyFileTo(testing_support::BuiltFile("tunari_test_decoder.dll"), path);
        stormModule = LoadLibraryA(path.c_str());
        EXPECT_NE(stormModule, nullptr);
        TestDecoderState* late = testing_support::ExportedPointer<TestDecoderState>(stormModule, TEST_DECODER_STATE_EXPORT);
        late->playMode = TEST_PLAY_LATE;
        late->lateMs = lateMs;
        std::strcpy(late->claimSuffix, ".storm");
        return late;
    }

    void TearDown() override {
        EngineFixture::TearDown();
        if (stormModule) FreeLibrary(stormModule);
    }

    HMODULE stormModule = nullptr;
};

TEST_F(TrackEndTest, ATrackEndQueuedJustBeforeStopStartsNothing) {
    Init();
    AddTracks({Track("a.etd", "title=A\nendms=0"), Track("b.etd", "title=B")});
    Play();
    ASSERT_TRUE(TrackEndQueued());
    scripting::Stop();
    log.clear();
    Settle(log);
    EXPECT_EQ(log, Events{}) << "no code 2, no start, no 1 and 5 after the container's Stop";
    EXPECT_EQ(decoder->playCalls, 1);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(MovePlaylistPosition(0), 0);
}

TEST_F(TrackEndTest, ATrackEndQueuedBeforeANewStartDoesNotEndTheNewTrack) {
    Init();
    AddTracks({Track("a.etd", "title=A\nendms=0"), Track("b.etd", "title=B")});
    Play();
    ASSERT_TRUE(TrackEndQueued());
    SetPlaylistPosition(1);
    log.clear();
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(4)}));
    EXPECT_EQ(decoder->playCalls, 2);
    EXPECT_EQ(gEngine.playing, 1);
    EXPECT_EQ(MovePlaylistPosition(0), 1);
}

TEST_F(TrackEndTest, ASkipOvertakenByStopStartsNothing) {
    Init();
    AddTracks({Track("a.xyz", ""), Track("b.etd", "title=B")});
    Play();
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    scripting::Stop();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    EXPECT_EQ(decoder->playCalls, 0);
    EXPECT_EQ(MovePlaylistPosition(0), 0);
}

TEST_F(TrackEndTest, ATrackEndPostedByAThreadThatOutlivesStopIsIgnored) {
    TestDecoderState* late = AddLateDecoder(30);
    Init();
    AddTracks({Track("a.storm", ""), Track("b.storm", "")});
    Play();
    ASSERT_EQ(log, (Events{Msg(1), Msg(4)}));
    scripting::Stop();
    ASSERT_TRUE(PumpMessagesUntil([&] { return late->latePosts == 1; }));
    log.clear();
    Settle(log);
    EXPECT_EQ(log, Events{});
    EXPECT_EQ(late->playCalls, 1);
    EXPECT_EQ(MovePlaylistPosition(0), 0);
}

TEST_F(TrackEndTest, ATrackEndPostedWhileTheModuleShutsDownIsNeverHandled) {
    TestDecoderState* late = AddLateDecoder(10);
    Init();
    AddTracks({Track("a.storm", "")});
    Play();
    // stop() leaves the thread running; shutDown() joins it after it posted its track end.
    ASSERT_EQ(Deinitialize(&control), S_OK);
    ASSERT_EQ(late->latePosts, 1);
    Init();
    AddTracks({Track("b.etd", "title=B"), Track("c.etd", "title=C")});
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(4)}));
    EXPECT_EQ(gEngine.playing, 1);
    EXPECT_EQ(MovePlaylistPosition(0), 0);
}

TEST_F(TrackEndTest, ATrackEndSentToTheWindowOfAnEarlierInitializeIsIgnored) {
    Init();
    HWND earlier = gEngine.messageWindow;
    Init();
    ASSERT_NE(gEngine.messageWindow, earlier);
    AddTracks({Track("a.etd", "title=A"), Track("b.etd", "title=B")});
    Play();
    log.clear();
    PostMessageA(earlier, kMsgTrackEnded, 0, 0);
    Settle(log);
    EXPECT_EQ(log, Events{});
    EXPECT_EQ(MovePlaylistPosition(0), 0);
    EXPECT_EQ(gEngine.playing, 1);
    DestroyWindow(earlier);
}

} // namespace
} // namespace engine_testing
