// The event sequences a container sees: starts and their reports, skips through the posted
// track end, the end-of-track procedure with Shuffle and Repeat, a decoder's own thread,
// handlers that call back into the engine, and a control that has gone away.
#include <gtest/gtest.h>

#include "core/codes.h"
#include "core/engine_state.h"
#include "engine/lifecycle.h"
#include "modules/module_host.h"
#include "playback/playback.h"
#include "playlist/entries.h"
#include "playlist/ordering.h"
#include "playlist/store.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

using testing_support::PumpMessagesUntil;
using SequenceTest = EngineFixture;

std::string EntryTitle(int index) {
    char title[kFileTitleSize] = {};
    CopyEntry(index, nullptr, title);
    return title;
}

TEST_F(SequenceTest, APlayThatStartsFiresOneThenFourAfterTheTitleIsRefreshed) {
    Init();
    AddEntryWithInfo(Track("a.etd", "title=Playing title").c_str(), "Stored title", -1);
    std::string titleAtStart;
    int playingAtStart = -1;
    // The state is sampled inside the event; after Play returns, nobody could tell whether the
    // title was refreshed before or after Msg(4).
    sink.handler = [&](const Event& event) {
        if (event == Msg(4)) {
            titleAtStart = gEngine.currentTitle;
            playingAtStart = gEngine.playing;
        }
    };
    Play();
    EXPECT_EQ(log, (Events{Msg(1), Msg(4)}));
    // The current title carries the position counted from one, so entry 0 reads "1. ", while the
    // stored title below has no number.
    EXPECT_EQ(titleAtStart, "1. Playing title");
    EXPECT_EQ(playingAtStart, 1);
    EXPECT_EQ(EntryTitle(0), "Playing title");
    EXPECT_EQ(decoder->playCalls, 1);
    // Nothing more may be waiting in the queue: a start that succeeds posts no skip.
    Settle(log);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SequenceTest, AMissingFileFiresOneThenOneHundredFourAndNoSkip) {
    Init();
    AddEntryWithInfo((dir / "gone.etd").c_str(), "gone", -1);
    AddTracks({Track("b.etd", "title=B")});
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(104)}));
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(decoder->playCalls, 0);
    // A move by 0 changes nothing and returns the current position, which is how these tests read
    // it.
    EXPECT_EQ(MovePlaylistPosition(0), 0);
}

TEST_F(SequenceTest, UnclaimedEntriesAreSkippedUntilTheCounterRunsOut) {
    Init();
    AddTracks({Track("a.xyz", ""), Track("b.xyz", ""), Track("c.xyz", "")});
    // The counter starts at the entry count and each failed start takes one off: 3 -> 2 skips to
    // b, 2 -> 1 skips to c, 1 -> 0 stops. Within a skip, the reports of the new start come between
    // Msg(2) and the closing Msg(1), Msg(5), because the entry is started inside the track-end
    // procedure.
    const Events walk = {Msg(1), Msg(101), Msg(102),          // Play, first entry
                         Msg(2), Msg(101), Msg(102), Msg(1), Msg(5), // skipped to the second
                         Msg(2), Msg(101), Msg(102), Msg(1), Msg(5)}; // the third: counter out
    Play();
    // Only the first entry is tried inside Play. The skip is a posted message, so its events
    // appear once Settle pumps the queue.
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    Settle(log);
    EXPECT_EQ(log, walk);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(MovePlaylistPosition(0), 2);

    // The counter was set back, so a new walk gets as far again.
    SetPlaylistPosition(0);
    log.clear();
    Play();
    Settle(log);
    EXPECT_EQ(log, walk);
}

TEST_F(SequenceTest, ACounterLeftAtZeroByAnEmptyStartRunsOnUntilItIsTakenAfresh) {
    Init();
    Play(); // empty playlist: the counter becomes the entry count, 0, and 104 keeps it
    EXPECT_EQ(log, (Events{Msg(1), Msg(104)}));
    log.clear();
    // Repeat lets the walk wrap from c back to a; without it the walk would end at the last entry.
    gEngine.repeat = 1;
    AddTracks({Track("a.xyz", ""), Track("b.xyz", ""), Track("c.xyz", "")});
    const Events skip = {Msg(2), Msg(101), Msg(102), Msg(1), Msg(5)};
    Events walk = {Msg(1), Msg(101), Msg(102)}; // a: 0 -> -1, skip
    for (int start = 0; start < 4; ++start) {   // b: -1 -> -2; c: 3 -> 2; a: 1; b: 0, stop
        walk.insert(walk.end(), skip.begin(), skip.end());
    }
    Play();
    Settle(log);
    EXPECT_EQ(log, walk);
    EXPECT_EQ(gEngine.playing, 0);
    // Five starts over three entries visit 0, 1, 2, 0, 1, so the walk rests on b.
    EXPECT_EQ(MovePlaylistPosition(0), 1);
}

// With one entry the counter goes 1 -> 0 on the first failure, so no skip is posted and neither
// Msg(2) nor Msg(5) appears.
TEST_F(SequenceTest, ASingleUnclaimedEntryStaysStopped) {
    Init();
    AddTracks({Track("a.xyz", "")});
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    EXPECT_EQ(gEngine.playing, 0);
}

TEST_F(SequenceTest, ASkipReachesTheNextPlayableEntry) {
    Init();
    AddTracks({Track("a.xyz", ""), Track("b.etd", "title=B")});
    Play();
    Settle(log);
    // The second entry's Msg(4) stands where an unclaimed entry would report 101 and 102; Msg(1)
    // and Msg(5) close the skip either way.
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102), Msg(2), Msg(4), Msg(1), Msg(5)}));
    EXPECT_EQ(gEngine.playing, 1);
    EXPECT_EQ(MovePlaylistPosition(0), 1);
}

struct ResultCase {
    const char* name;
    int result;
    Events events;
    int finalPosition;
};
// Makes a failing case print its name; without it GoogleTest would dump the struct's bytes.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class StartResultTest : public EngineFixture, public ::testing::WithParamInterface<ResultCase> {};

// Both tracks give the same result, so a skip meets it again on the second entry. Results 1 and 2
// add no report to Play's Msg(1), and 5 adds Msg(102) but stays on entry 0. Only -1 moves on: the
// counter goes 2 -> 1 and skips, then 1 -> 0 and stops at position 1.
TEST_P(StartResultTest, TheResultDecidesTheReportAndWhatFollows) {
    const ResultCase& c = GetParam();
    Init();
    const std::string script = "result=" + std::to_string(c.result);
    AddTracks({Track("a.etd", script), Track("b.etd", script)});
    Play();
    Settle(log);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(MovePlaylistPosition(0), c.finalPosition);
}

INSTANTIATE_TEST_SUITE_P(
    Results, StartResultTest,
    ::testing::Values(ResultCase{"StreamRefused", -31337, {Msg(1), Msg(100)}, 0},
                      ResultCase{"One", 1, {Msg(1)}, 0}, ResultCase{"Two", 2, {Msg(1)}, 0},
                      ResultCase{"Other", 5, {Msg(1), Msg(102)}, 0},
                      ResultCase{"SkipThenCounterOut", -1, {Msg(1), Msg(102), Msg(2), Msg(102), Msg(1), Msg(5)}, 1}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// One track end: the list and the modes it happens under, then the events it must fire, the
// position it leaves and whether something still plays. The events exclude those of the Play that
// started the track.
struct EndCase {
    const char* name;
    int entries;
    int start;
    bool shuffle;
    bool repeat;
    bool walkMovedSinceAdd; // the shuffle order is current, not stale
    Events events;
    int finalPosition;
    bool playing;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndOfTrackTest : public EngineFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfTrackTest, TheTrackEndMovesOnOrStops) {
    const EndCase& c = GetParam();
    Init();
    std::vector<std::string> tracks;
    for (int i = 0; i < c.entries; ++i) {
        std::string name = "t" + std::to_string(i) + ".etd";
        // Only the starting track ends by itself, so each case sees a single track end; the entry
        // it moves to plays on.
        tracks.push_back(Track(name, "title=T" + std::to_string(i) + (i == c.start ? "\nendms=20" : "")));
    }
    AddTracks(tracks);
    gEngine.shuffle = c.shuffle;
    gEngine.repeat = c.repeat;
    // Picking once after the entries were added makes the shuffle order current.
    // SetPlaylistPosition follows, so the case begins at its own entry whatever was picked.
    if (c.walkMovedSinceAdd) PickShuffled(1);
    SetPlaylistPosition(c.start);
    Play();
    ASSERT_EQ(log, (Events{Msg(1), Msg(4)}));
    // Should the same entry play again, it must not end a second time.
    Track("t" + std::to_string(c.start) + ".etd", "title=again");
    log.clear();

    // Settle alone would not do, as it handles only what is already posted and the track end comes
    // later. It runs afterwards to catch events beyond the expected ones.
    ASSERT_TRUE(WaitForEvents(c.events.size()));
    Settle(log);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(MovePlaylistPosition(0), c.finalPosition);
    EXPECT_EQ(gEngine.playing, c.playing ? 1 : 0);
    // Holds for both outcomes: a start made by the track end does not leave the timer running,
    // unlike one made by Play.
    EXPECT_EQ(gEngine.timerId, 0u);
    if (c.playing) {
        // One call from Play above and one from the track end.
        ASSERT_EQ(decoder->playCalls, 2);
        EXPECT_STREQ(decoder->playedName, tracks[c.finalPosition].c_str());
    }
}

// Moving on announces Msg(2) and the new start's Msg(4) before the closing pair; stopping fires
// the closing pair alone.
const Events kMovedOn = {Msg(2), Msg(4), Msg(1), Msg(5)};
const Events kStopped = {Msg(1), Msg(5)};

// In list order, entry 2 of 5 moves to 3, while entry 4 is the last and either stops there or
// wraps to 0 with Repeat. With Shuffle and one entry, a current order has nothing left after it,
// so only Repeat plays it again; a stale order yields the entry once more even without Repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfTrackTest,
    ::testing::Values(EndCase{"NextEntry", 5, 2, false, false, false, kMovedOn, 3, true},
                      EndCase{"LastEntryStops", 5, 4, false, false, false, kStopped, 4, false},
                      EndCase{"RepeatWrapsToTheFirst", 5, 4, false, true, false, kMovedOn, 0, true},
                      EndCase{"ShuffleOneEntryCurrentStops", 1, 0, true, false, true, kStopped, 0, false},
                      EndCase{"ShuffleOneEntryCurrentRepeats", 1, 0, true, true, true, kMovedOn, 0, true},
                      EndCase{"ShuffleOneEntryStalePlaysAgain", 1, 0, true, false, false, kMovedOn, 0, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, AnEmptyPlaylistAtTheTrackEndStops) {
    Init();
    AddTracks({Track("a.etd", "endms=20")});
    Play();
    // Empties the list behind the playing track, so its end finds no entry to move to.
    ClearEntries();
    log.clear();
    ASSERT_TRUE(WaitForEvents(2));
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(5)}));
    EXPECT_EQ(gEngine.playing, 0);
}

TEST_F(SequenceTest, TheDecoderThreadReachesTheContainerOnItsThread) {
    Init();
    AddTracks({Track("a.etd", "stream=128,44100,2\nlaunch=http://host/a b\nstatus=7,99\nstatus=210,5\nendms=20")});
    const DWORD containerThread = GetCurrentThreadId();
    bool allOnContainerThread = true;
    // -1 tells an event that never came from one that came when no status call had returned, which
    // is 0.
    LONG returnedAtFirstStatus = -1, returnedAtStarted = -1;
    char launchAtEvent[256] = {};
    sink.handler = [&](const Event& event) {
        if (GetCurrentThreadId() != containerThread) allOnContainerThread = false;
        if (event == Status(7, 99)) returnedAtFirstStatus = decoder->statusCalls;
        // The first Msg(4), from Play, is logged as the second event, so a size above 2 picks out
        // the one made from status 210.
        if (event == Msg(4) && log.size() > 2) returnedAtStarted = decoder->statusCalls;
        if (event == Msg(3)) CopyLaunchUrl(launchAtEvent, sizeof launchAtEvent);
    };
    Play();
    // Seven events: Msg(1) and Msg(4) from Play, the launch notice, Status(7, 99), the Msg(4) that
    // status 210 turns into, and the closing Msg(1), Msg(5).
    ASSERT_TRUE(WaitForEvents(7));
    Settle(log);
    // The launch notice is posted while the status notices are sent, so it may arrive
    // before or between them; it always comes before the posted track end.
    Events withoutLaunch;
    // Starting at the size makes the check below fail if no launch notice was logged.
    size_t launchAt = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == Msg(3)) launchAt = i;
        else withoutLaunch.push_back(log[i]);
    }
    EXPECT_EQ(withoutLaunch, (Events{Msg(1), Msg(4), Status(7, 99), Msg(4), Msg(1), Msg(5)}));
    // The last two events are the track end's, so with seven logged the launch must stand at index
    // 4 or lower.
    EXPECT_LT(launchAt, log.size() - 2);
    EXPECT_STREQ(launchAtEvent, "http://host/a%20b");
    EXPECT_TRUE(allOnContainerThread);
    // Each status call waited until its event had been delivered.
    EXPECT_EQ(returnedAtFirstStatus, 0);
    // At the second status event only the first call had returned; the decoder's thread was still
    // held in the second.
    EXPECT_EQ(returnedAtStarted, 1);
    EXPECT_EQ(decoder->statusCalls, 2);
}

// The inner Play fires its own Msg(1) and then gives up, so no second 101 appears and the outer
// start goes on to its 102.
TEST_F(SequenceTest, AHandlerCallingPlayDuringAStartFindsItBusy) {
    Init();
    AddTracks({Track("a.xyz", "")});
    bool replayed = false;
    // The flag limits the handler to one inner Play, so a start that was not refused could not
    // recurse without end.
    sink.handler = [&](const Event& event) {
        if (event == Msg(101) && !replayed) {
            replayed = true;
            scripting::Play(&control);
        }
    };
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(1), Msg(102)}));
    EXPECT_EQ(gEngine.playing, 0);
}

TEST_F(SequenceTest, AHandlerCallingPlayDuringARefusedStreamStartsNothing) {
    Init();
    AddTracks({Track("a.etd", "result=-31337")});
    // No flag is needed to end this: the inner Play is refused before it reaches the decoder, so
    // Msg(100) fires once and playCalls stays 1.
    sink.handler = [&](const Event& event) {
        if (event == Msg(100)) scripting::Play(&control);
    };
    Play();
    Settle(log);
    EXPECT_EQ(log, (Events{Msg(1), Msg(100), Msg(1)}));
    EXPECT_EQ(decoder->playCalls, 1);
}

// Unlike 101 and 100, Msg(4) is fired when the start no longer counts as busy, so a Play from its
// handler is carried out in full: it stops the running track and starts it again, giving two plays
// and one stop.
TEST_F(SequenceTest, AHandlerOfTheStartReportMayStopOrPlayAgain) {
    Init();
    AddTracks({Track("a.etd", "title=A")});
    bool again = false;
    sink.handler = [&](const Event& event) {
        if (event == Msg(4) && !again) {
            again = true;
            scripting::Play(&control);
        }
    };
    Play();
    EXPECT_EQ(log, (Events{Msg(1), Msg(4), Msg(1), Msg(4)}));
    EXPECT_EQ(decoder->playCalls, 2);
    EXPECT_EQ(decoder->stopCalls, 1);
    EXPECT_EQ(gEngine.playing, 1);

    sink.handler = [&](const Event& event) {
        if (event == Msg(4)) scripting::Stop();
    };
    log.clear();
    Play();
    EXPECT_EQ(log, (Events{Msg(1), Msg(4)}));
    EXPECT_EQ(gEngine.playing, 0);
    // One stop from the first half, one from Play replacing the running track, and one from the
    // handler.
    EXPECT_EQ(decoder->stopCalls, 3);
}

TEST_F(SequenceTest, AForgottenEventSourceIsNeverFiredInto) {
    Events goneLog;
    RecordingSink goneSink(&goneLog);
    TestControl gone;
    Connect(gone, goneSink);
    ASSERT_EQ(Initialize(&gone), S_OK);
    initialized = true;
    AddTracks({Track("a.etd", "endms=20")});
    // Play is called on one control while another is the event source: Msg(1) goes to the control
    // it was called on, Msg(4) to the source. The Msg(1) in goneLog is Initialize's own.
    scripting::Play(&control);
    EXPECT_EQ(log, (Events{Msg(1)}));
    EXPECT_EQ(goneLog, (Events{Msg(1), Msg(4)}));

    // The control goes away while its decoder plays on; its track end then fires nowhere.
    EngineForgetClient(&gone);
    // The object is still in scope; the flag only makes the engine's reads of its sink list
    // countable.
    gone.destroyed = true;
    // No event will announce this track end, so the wait watches the engine's state instead of a
    // log.
    ASSERT_TRUE(PumpMessagesUntil([] { return gEngine.playing == 0; }));
    Settle(log);
    EXPECT_EQ(gone.readsAfterDestroyed, 0);
    EXPECT_EQ(goneLog.size(), 2u);
    EXPECT_EQ(gEngine.eventSource, nullptr);

    // Play still reports on the control it was called on.
    scripting::Play(&control);
    // The start's Msg(4) has no event source to go to, so the log gains only Msg(1).
    EXPECT_EQ(log, (Events{Msg(1), Msg(1)}));
    EXPECT_EQ(gone.readsAfterDestroyed, 0);
}

// A track end that arrives when nothing plays cannot belong to a playing track: it starts
// nothing and fires nothing, so a container never hears of a track end after its own Stop.
TEST_F(SequenceTest, ALateTrackEndAfterStopIsIgnored) {
    Init();
    AddTracks({Track("a.etd", "title=A"), Track("b.etd", "title=B")});
    Play();
    scripting::Stop();
    log.clear();
    // Posted by hand to play the part of a track end that was already in the queue when Stop ran.
    PostMessageA(gEngine.messageWindow, kMsgTrackEnded, 0, 0);
    Settle(log);
    EXPECT_EQ(log, Events{});
    // Had the message been obeyed, the position would have moved to 1.
    EXPECT_EQ(MovePlaylistPosition(0), 0);
    EXPECT_EQ(decoder->playCalls, 1);
    EXPECT_EQ(gEngine.playing, 0);
}

TEST_F(SequenceTest, WithoutAnyModuleNothingCrashesAndNothingPlays) {
    testing_support::TempDir bare;
    testing_support::CopyFileTo(testing_support::BuiltFile("engine_test_anchor.dll"), bare / "ctl.dll");
    HMODULE bareModule = LoadLibraryA((bare / "ctl.dll").c_str());
    ASSERT_NE(bareModule, nullptr);
    // Must come before Init, which takes the module folder from this instance; this folder has no
    // Plugins, so no decoder is found.
    gModuleInstance = bareModule;
    Init();
    EXPECT_EQ(gDecoders[0], nullptr);
    AddTracks({Track("a.etd", "title=A"), Track("b.etd", "title=B")});
    Play();
    Settle(log);
    // The list is walked as if no module claimed the files: the counter goes 2 -> 1 and skips,
    // then 1 -> 0 and stops.
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102), Msg(2), Msg(101), Msg(102), Msg(1), Msg(5)}));
    log.clear();
    PostMessageA(gEngine.messageWindow, kMsgTrackEnded, 0, 0); // nothing plays: ignored
    Settle(log);
    EXPECT_EQ(log, Events{});
    EXPECT_EQ(TrackLength(), -1);
    EXPECT_EQ(OutputTime(), 0);
    // These three have no result to check; the test needs them to return with no decoder present.
    scripting::Pause();
    SeekOutputTime(1000);
    SetDecoderVolume(5);
    ASSERT_EQ(Deinitialize(&control), S_OK);
    initialized = false;
    // The window class belongs to the bare module's instance, so it has to go before that module
    // is freed. gModuleInstance is then set back, since TearDown works with the fixture's own
    // module.
    ShutdownEngineForUnload();
    gModuleInstance = controlModule;
    FreeLibrary(bareModule);
}

} // namespace
} // namespace engine_testing
