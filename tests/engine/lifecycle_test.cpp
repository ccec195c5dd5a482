// Initialize and Deinitialize, the hidden window and its messages, the unload shut-down,
// and the engine timer's table.
#include "engine/lifecycle.h"

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "core/notices.h"
#include "modules/module_host.h"
#include "playback/playback.h"
#include "playlist/store.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

constexpr char kClassName[] = "TunariCOM Hidden Window";

using LifecycleTest = EngineFixture;

TEST_F(LifecycleTest, InitializeFiresCodeOneFirstThenBuildsWindowAndLoadsModules) {
    HWND windowAtEvent = reinterpret_cast<HWND>(1);
    TunariInModule* decoderAtEvent = reinterpret_cast<TunariInModule*>(1);
    sink.handler = [&](const Event&) {
        windowAtEvent = gEngine.messageWindow;
        decoderAtEvent = gDecoders[0];
    };
    gEngine.playing = 1;
    gEngine.paused = 1;
    ASSERT_EQ(Initialize(&control), S_OK);
    initialized = true;

    EXPECT_EQ(log, (Events{Msg(1)}));
    EXPECT_EQ(windowAtEvent, nullptr);
    EXPECT_EQ(decoderAtEvent, nullptr);
    EXPECT_EQ(gEngine.eventSource, &control);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(gEngine.paused, 0);
    EXPECT_STREQ(gEngine.moduleFolder, dir.Path().c_str());
    EXPECT_EQ(std::string(gEngine.downloadFile), dir.Path() + "tmp");

    ASSERT_TRUE(IsWindow(gEngine.messageWindow));
    EXPECT_FALSE(IsWindowVisible(gEngine.messageWindow));
    char className[64] = {};
    GetClassNameA(gEngine.messageWindow, className, sizeof className);
    EXPECT_STREQ(className, kClassName);
    WNDCLASSA windowClass = {};
    ASSERT_TRUE(GetClassInfoA(gModuleInstance, kClassName, &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_EQ(windowClass.lpfnWndProc, EngineWindowProc);

    ASSERT_NE(gDecoders[0], nullptr);
    EXPECT_EQ(gDecoders[1], nullptr);
    EXPECT_EQ(gDecoders[0]->window, gEngine.messageWindow);
    EXPECT_EQ(decoder->initialiseCalls, 1);
}

TEST_F(LifecycleTest, ASecondInitializeMovesTheEventSourceAndKeepsTheFirstWindow) {
    Init();
    HWND first = gEngine.messageWindow;
    Events otherLog;
    RecordingSink otherSink(&otherLog);
    {
        TestControl other;
        Connect(other, otherSink);
        ASSERT_EQ(Initialize(&other), S_OK);
        EXPECT_EQ(otherLog, (Events{Msg(1)}));
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(gEngine.eventSource, &other);
        EXPECT_TRUE(IsWindow(first));
        EXPECT_TRUE(IsWindow(gEngine.messageWindow));
        EXPECT_NE(gEngine.messageWindow, first);
        EXPECT_EQ(decoder->initialiseCalls, 2);
        EXPECT_EQ(gDecoders[1], nullptr);
        // Both windows run the same procedure.
        SendMessageA(first, kMsgStatus, 7, 99);
        EXPECT_EQ(otherLog, (Events{Msg(1), Status(7, 99)}));
    }
    // The destroyed control took itself out of the engine.
    EXPECT_EQ(gEngine.eventSource, nullptr);
    DestroyWindow(first);
}

TEST_F(LifecycleTest, DeinitializeStopsClearsUnloadsDeletesAndDestroys) {
    Init();
    AddTracks({Track("a.etd", "title=A")});
    Play();
    ASSERT_EQ(gEngine.playing, 1);
    testing_support::WriteFile(gEngine.downloadFile, "fetched playlist");
    HWND window = gEngine.messageWindow;

    ASSERT_EQ(Deinitialize(&control), S_OK);
    EXPECT_EQ(gEngine.playing, 0);
    EXPECT_EQ(decoder->stopCalls, 1);
    EXPECT_EQ(gEngine.timerId, 0u);
    EXPECT_EQ(control.clearCalls, 1);
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_EQ(decoder->shutDownCalls, 1);
    EXPECT_EQ(gDecoders[0], nullptr);
    EXPECT_FALSE(testing_support::FileExists(gEngine.downloadFile));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(gEngine.messageWindow, nullptr);
    EXPECT_EQ(gEngine.eventSource, &control);

    // The second call finds nothing to stop, unload or destroy.
    ASSERT_EQ(Deinitialize(&control), S_OK);
    EXPECT_EQ(decoder->stopCalls, 1);
    EXPECT_EQ(decoder->shutDownCalls, 1);
    EXPECT_EQ(gEngine.messageWindow, nullptr);
    initialized = false;

    // Notices without a window are dropped.
    log.clear();
    PostEngineEvent(4);
    EXPECT_EQ(RelayStatus(7, 99), 0);
    EXPECT_TRUE(log.empty());
}

// A copy of the control file in a folder whose path is longer than 260 characters (reached
// in its "\\?\" form), loaded as the module instance; unloaded and removed at the end.
class ControlAtLongPath {
public:
    explicit ControlAtLongPath(const std::string& folder)
        : folder_(L"\\\\?\\" + std::wstring(folder.begin(), folder.end())), file_(folder_ + L"\\ctl.dll") {
        const std::string anchor = testing_support::BuiltFile("engine_test_anchor.dll");
        CreateDirectoryW(folder_.c_str(), nullptr);
        CopyFileW(std::wstring(anchor.begin(), anchor.end()).c_str(), file_.c_str(), FALSE);
        module_ = LoadLibraryExW(file_.c_str(), nullptr, 0);
        previous_ = gModuleInstance;
        if (module_) gModuleInstance = module_;
    }
    ~ControlAtLongPath() {
        if (module_) {
            ShutdownEngineForUnload(); // the window class belongs to this instance
            gModuleInstance = previous_;
            FreeLibrary(module_);
        }
        DeleteFileW(file_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    HMODULE module() const { return module_; }

private:
    std::wstring folder_;
    std::wstring file_;
    HMODULE module_ = nullptr;
    HINSTANCE previous_ = nullptr;
};

// The control's file name does not fit the 260-byte buffer and comes back cut inside the
// long folder's name: the folder before the cut is the installation's parent, here holding
// Plugins\IN_ENGTEST.DLL. Nothing may be loaded from there, nor a download file put beside it.
TEST_F(LifecycleTest, AControlFileNameLongerThanItsBufferGivesNoModuleFolder) {
    const std::size_t nameLength = kPathSize + 8 - dir.Path().size();
    ASSERT_LT(nameLength, 256u); // one name in a path
    ControlAtLongPath cut(dir / std::string(nameLength, 'L'));
    ASSERT_NE(cut.module(), nullptr);

    Init();
    EXPECT_STREQ(gEngine.moduleFolder, "");
    EXPECT_STREQ(gEngine.downloadFile, "");
    EXPECT_EQ(gDecoders[0], nullptr);
    EXPECT_EQ(decoder->initialiseCalls, 0);
}

TEST_F(LifecycleTest, TheWindowTurnsMessagesIntoEvents) {
    Init();
    HWND window = gEngine.messageWindow;
    EXPECT_EQ(SendMessageA(window, kMsgEngineEvent, 3, 0), 0);
    EXPECT_EQ(SendMessageA(window, kMsgStatus, 7, 99), 0);
    EXPECT_EQ(SendMessageA(window, kMsgStatus, 210, 5), 0);
    EXPECT_EQ(SendMessageA(window, kMsgStatus, -5, -6), 0);
    EXPECT_EQ(RelayStatus(202, 404), 0);
    EXPECT_EQ(log, (Events{Msg(3), Status(7, 99), Msg(4), Status(-5, -6), Status(202, 404)}));
    // Anything else is the default procedure's.
    EXPECT_EQ(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("hidden")), TRUE);
    EXPECT_EQ(GetWindowTextLengthA(window), 6);
}

TEST_F(LifecycleTest, UnloadShutDownLeavesNothingPointingAtTheModule) {
    Init();
    AddTracks({Track("a.etd", "title=A")});
    Play();
    HWND window = gEngine.messageWindow;
    ASSERT_NE(gEngine.timerId, 0u);

    ShutdownEngineForUnload();
    EXPECT_EQ(gEngine.timerId, 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(gEngine.messageWindow, nullptr);
    WNDCLASSA windowClass = {};
    EXPECT_FALSE(GetClassInfoA(gModuleInstance, kClassName, &windowClass));
    EXPECT_EQ(gEngine.eventSource, nullptr);

    // Loaded again, the module registers its class afresh.
    ASSERT_EQ(Initialize(&control), S_OK);
    EXPECT_TRUE(IsWindow(gEngine.messageWindow));
    EXPECT_TRUE(GetClassInfoA(gModuleInstance, kClassName, &windowClass));
}

TEST_F(LifecycleTest, TheTimerRunsExactlyAsTheTableSays) {
    Init();
    AddTracks({Track("a.etd", "title=A\nendms=20"), Track("b.etd", "title=B"), Track("c.etd", "title=C")});
    std::string missing = dir / "missing.etd";
    AppendEntry(missing.c_str(), "missing", -1, 1);

    SetPlaylistPosition(3);
    Play(); // the start fails, and the timer still runs
    EXPECT_EQ(log, (Events{Msg(1), Msg(104)}));
    EXPECT_NE(gEngine.timerId, 0u);
    scripting::Stop();
    EXPECT_EQ(gEngine.timerId, 0u);

    SetPlaylistPosition(2);
    Play();
    EXPECT_NE(gEngine.timerId, 0u);
    scripting::Pause();
    EXPECT_EQ(gEngine.paused, 1);
    EXPECT_EQ(gEngine.timerId, 0u);
    scripting::Pause();
    EXPECT_EQ(gEngine.paused, 0);
    EXPECT_NE(gEngine.timerId, 0u);
    scripting::Stop();
    EXPECT_EQ(gEngine.timerId, 0u);
    scripting::Pause(); // while stopped: nothing but the timer's end
    EXPECT_EQ(gEngine.timerId, 0u);
    EXPECT_EQ(decoder->pauseCalls, 1);

    // A track end that starts the next entry leaves the timer ended.
    SetPlaylistPosition(0);
    log.clear();
    Play();
    ASSERT_TRUE(WaitForEvents(6));
    EXPECT_EQ(log, (Events{Msg(1), Msg(4), Msg(2), Msg(4), Msg(1), Msg(5)}));
    EXPECT_EQ(gEngine.playing, 1);
    EXPECT_EQ(gEngine.timerId, 0u);

    Play();
    EXPECT_NE(gEngine.timerId, 0u);
    ASSERT_EQ(Deinitialize(&control), S_OK);
    initialized = false;
    EXPECT_EQ(gEngine.timerId, 0u);
}

} // namespace
} // namespace engine_testing
