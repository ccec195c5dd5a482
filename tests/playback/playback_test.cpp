// Steering the current decoder: length, position, seek, volume, pause and resume, the
// priority class, the completing stop, and a stop that arrives during a start.
#include "playback/playback.h"

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "engine/lifecycle.h"
#include "modules/module_host.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

// The fixture base supplies the engine, the test decoder, the event sink and the log; this class
// adds only the shared opening of the tests that need a track already playing. A test that must
// set something before playback starts does so before calling the helper, as the volume test does.
class PlaybackTest : public EngineFixture {
protected:
    // Init, one entry playing through the test decoder.
    void PlayOneTrack() {
        Init();
        AddTracks({Track("a.etd", "title=A")});
        Play();
        // ASSERT macros need a function returning void. A failure here leaves the helper only; the
        // body of the calling test still goes on.
        ASSERT_EQ(gEngine.playing, 1);
    }
};

// Init is not called, so no decoder is current. The queries then answer with fixed values (-1 for
// the length, 0 for the time), and the steering calls must return without touching a decoder.
TEST_F(PlaybackTest, WithoutACurrentDecoderTheQueriesAnswerNeutrally) {
    EXPECT_EQ(gCurrentDecoder, nullptr);
    EXPECT_EQ(TrackLength(), -1);
    EXPECT_EQ(OutputTime(), 0);
    SeekOutputTime(5000);
    SetDecoderVolume(7);
    PausePlayback();
    ResumePlayback();
    EXPECT_EQ(gEngine.paused, 0);
}

// Milliseconds are divided by 1000, truncating toward zero; a result of exactly -1 is kept and
// anything else below 1 becomes 1. So -1999 gives -1, while -1 ms gives 0 and then 1, and -2500
// gives -2 and then 1.
TEST_F(PlaybackTest, TrackLengthIsInWholeSecondsAndNeverBelowOneUnlessMinusOne) {
    PlayOneTrack();
    const struct {
        int ms;
        int seconds;
    } cases[] = {{999, 1}, {-1, 1}, {-1000, -1}, {-1999, -1}, {210000, 210}, {0, 1}, {1000, 1}, {-2500, 1}, {5999, 5}};
    for (const auto& c : cases) {
        // The length changes under a track that is already playing, so TrackLength has to ask the
        // decoder on each call; a value remembered from the start would fail from the second case
        // on.
        decoder->trackLengthMs = c.ms;
        EXPECT_EQ(TrackLength(), c.seconds) << c.ms << " ms";
    }
}

TEST_F(PlaybackTest, PositionSeekAndVolumeReachTheDecoderThatPlayedLast) {
    gSettings.volume = 44;
    PlayOneTrack();
    EXPECT_EQ(decoder->lastVolume, 44);
    EXPECT_EQ(decoder->lastBalance, 0);
    // Stopping leaves the decoder current, so the time, seek and volume calls below still reach
    // it. The values arrive unclamped: -3000 ms and volume 300 are passed through as given.
    scripting::Stop();
    decoder->outputTimeMs = 12345;
    EXPECT_EQ(OutputTime(), 12345);
    SeekOutputTime(-3000);
    EXPECT_EQ(decoder->lastSeekMs, -3000);
    SetDecoderVolume(300);
    EXPECT_EQ(decoder->lastVolume, 300);
}

// A pause reaches the decoder only while playing and not paused, a resume only while paused. The
// repeated calls show this by the counters staying at 1.
TEST_F(PlaybackTest, PauseAndResumeActOnlyInTheirState) {
    Init();
    AddTracks({Track("a.etd", "title=A")});
    PausePlayback(); // stopped
    ResumePlayback();
    EXPECT_EQ(decoder->pauseCalls, 0);
    EXPECT_EQ(gEngine.paused, 0);

    Play();
    ResumePlayback(); // not paused
    EXPECT_EQ(decoder->resumeCalls, 0);
    PausePlayback();
    PausePlayback();
    EXPECT_EQ(decoder->pauseCalls, 1);
    EXPECT_EQ(gEngine.paused, 1);
    ResumePlayback();
    ResumePlayback();
    EXPECT_EQ(decoder->resumeCalls, 1);
    EXPECT_EQ(gEngine.paused, 0);

    // A stop from the paused state must clear both flags, otherwise the next start would begin
    // with paused still set.
    PausePlayback();
    StopPlayback(true);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(gEngine.paused, 0);
    EXPECT_EQ(decoder->stopCalls, 1);
}

// Settings 0 and 2 select idle and high priority. The out-of-range 7 runs at normal priority and
// is written back as 1, so the setting itself is corrected by the start. After each stop the
// process is at normal priority again.
TEST_F(PlaybackTest, ThePriorityClassFollowsTheSettingWhilePlaying) {
    const struct {
        unsigned char priority;
        DWORD whilePlaying;
        unsigned char afterwards;
    } cases[] = {{0, IDLE_PRIORITY_CLASS, 0}, {2, HIGH_PRIORITY_CLASS, 2}, {7, NORMAL_PRIORITY_CLASS, 1}};
    Init();
    AddTracks({Track("a.etd", "title=A")});
    for (const auto& c : cases) {
        gSettings.priority = c.priority;
        Play();
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), c.whilePlaying) << int(c.priority);
        EXPECT_EQ(gSettings.priority, c.afterwards);
        StopPlayback(true);
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    }
}

// With readInfoOnAdd off the entry starts without information. The stop asks the decoder for it
// (61000 ms becomes 61 seconds) and renews the current title, yet never calls the decoder's own
// stop, since nothing was playing.
TEST_F(PlaybackTest, AStopWhileStoppedCompletesTheCurrentEntry) {
    Init();
    gSettings.readInfoOnAdd = 0;
    AddTracks({Track("a.etd", "title=Resolved\nlengthms=61000")});
    ASSERT_EQ(EntryHasInfo(0), 0);
    // Lowered beforehand so that the return to normal priority is visible even though no playback
    // had changed it.
    SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
    StopPlayback(true);
    EXPECT_EQ(EntryHasInfo(0), 1);
    EXPECT_EQ(EntryLength(0), 61);
    EXPECT_STREQ(gEngine.currentTitle, "1. Resolved");
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(decoder->stopCalls, 0);
}

// A top-level window with the title a connecting stream decoder shows.
class StreamConnectionWindow {
public:
    StreamConnectionWindow() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "EngineTestConnecting";
        RegisterClassA(&windowClass);
        // The counter is static because the window procedure has no object to reach, so each new
        // window starts it again from zero.
        closes = 0;
        window_ = CreateWindowExA(0, "EngineTestConnecting", "MPEG HTTP/Echovane streaming...", WS_OVERLAPPED, 0, 0,
                                  10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // A WM_CLOSE has already destroyed the window through DefWindowProc; the check keeps the
    // handle from being destroyed a second time.
    ~StreamConnectionWindow() {
        if (IsWindow(window_)) DestroyWindow(window_);
    }
    static int closes;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) ++closes; // and DefWindowProc destroys it
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND window_;
};
int StreamConnectionWindow::closes = 0;

// The stop is issued from inside the event handler, while Play is still running. The log is the
// same in both rounds; the difference is whether a connection window was found, which then gets
// one WM_CLOSE and lets the stop complete the entry.
TEST_F(PlaybackTest, AStopDuringAStartOnlyClosesTheConnectionWindow) {
    for (bool connecting : {false, true}) {
        SCOPED_TRACE(connecting ? "connection window open" : "no connection window");
        Init();
        gSettings.readInfoOnAdd = 0;
        AddTracks({Track("a.xyz", "")});
        std::unique_ptr<StreamConnectionWindow> window;
        if (connecting) window = std::make_unique<StreamConnectionWindow>();
        sink.handler = [](const Event& event) {
            if (event == Msg(101)) StopPlayback(true); // the container's Stop, during the start
        };
        Play();
        EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
        // Only the stop that found the window went on to complete the entry.
        EXPECT_EQ(EntryHasInfo(0), connecting ? 1 : 0);
        // The first round creates no window, so the counter still has its initial 0 there; the
        // order of the rounds matters.
        EXPECT_EQ(StreamConnectionWindow::closes, connecting ? 1 : 0);
        // Removed before Deinitialize so that no event sent during shutdown can call StopPlayback
        // again.
        sink.handler = nullptr;
        ASSERT_EQ(Deinitialize(&control), S_OK);
        initialized = false;
    }
}

// Another program connecting at the same time shows a window with the same title.
TEST_F(PlaybackTest, AStopDuringAStartLeavesAnotherProgramsConnectionWindowAlone) {
    // Both events must exist before the process starts, because it opens them by name and exits
    // with 2 if either is missing. They are manual-reset and begin unset.
    HANDLE shown = CreateEventA(nullptr, TRUE, FALSE, "TunariTestForeignWindowShown");
    HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, "TunariTestForeignWindowQuit");
    std::string command = "\"" + testing_support::BuiltFile("foreign_connection_window.exe") +
                          "\" TunariTestForeignWindowShown TunariTestForeignWindowQuit";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The other program sets this event only after creating its window, so the stop below is
    // certain to run while that window exists.
    ASSERT_EQ(WaitForSingleObject(shown, 30000), WAIT_OBJECT_0);
    Init();
    gSettings.readInfoOnAdd = 0;
    AddTracks({Track("a.xyz", "")});
    sink.handler = [](const Event& event) {
        if (event == Msg(101)) StopPlayback(true);
    };
    Play();
    sink.handler = nullptr;
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    EXPECT_EQ(EntryHasInfo(0), 0) << "the stop found no connection window of its own";
    // Ends the other program's message loop; its exit status then tells whether a WM_CLOSE
    // arrived, 1 for yes and 0 for no.
    SetEvent(quit);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // Starts at a value that fails the check, so an exit code that could not be read does not pass
    // as 0.
    DWORD closed = 2;
    GetExitCodeProcess(process.hProcess, &closed);
    EXPECT_EQ(closed, 0u) << "the other program's window was sent WM_CLOSE";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(shown);
    CloseHandle(quit);
}

} // namespace
} // namespace engine_testing
