// Long runs through the control: Play/Stop/NextTrack cycles through the fast test decoder,
// Initialize/Deinitialize cycles that load and unload module files, events fired to three
// sinks, and controls of the registered class created and released. Each run prints its
// cycles, its time and the growth of the process's handles and memory, and bounds the growth.
// A short warm-up before the first reading lets the platform's caches settle.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/control/control_harness.h"
#include "tests/reliability/late_bound.h"
#include "tests/reliability/process_counters.h"

using testing_support::BuiltFile;
using testing_support::CopyFileTo;
using testing_support::WriteFile;

namespace {

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceCounter(&start_); }
    double Seconds() const {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return double(now.QuadPart - start_.QuadPart) / double(frequency.QuadPart);
    }

private:
    LARGE_INTEGER start_;
};

// Runs cycle() warm-up times, then count times between two readings of the counters.
template <typename Cycle>
void MeasureRun(const char* run, int warmUp, int count, Cycle cycle) {
    for (int i = 0; i < warmUp; ++i) cycle(i);
    const ProcessCounters before = ProcessCounters::Now();
    Stopwatch watch;
    for (int i = 0; i < count; ++i) cycle(i);
    const double seconds = watch.Seconds();
    const ProcessCounters after = ProcessCounters::Now();
    std::printf("[run] %s: %d cycles in %.2f s\n", run, count, seconds);
    ReportGrowth(run, before, after);
    ExpectBoundedGrowth(before, after);
}

class LongRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        decoder = install.AddTestDecoder("IN_TEST.DLL");
        std::strcpy(decoder->claimSuffix, ".tst");
        decoder->quiet = 1;
        control = install.CreateControl();
    }
    void ConnectSinks(int n) {
        for (int i = 0; i < n; ++i) {
            sinks[i].keepCodes = false;
            ConnectEvents(control.Get(), &sinks[i]);
        }
    }
    void AddEntries(int n) {
        for (int i = 0; i < n; ++i) {
            std::string path = install.Folder() / ("entry" + std::to_string(i) + ".tst");
            WriteFile(path, "x");
            control->AppendFileToPlaylist(Bstr(Wide(path).c_str()));
        }
    }

    OleScope ole;
    EventLog sinks[3]; // outlive the control that holds them
    ControlInstall install;
    TestDecoderState* decoder = nullptr;
    ComPtr<ITunariX> control;
};

TEST_F(LongRunTest, TenThousandPlayStopNextTrackCycles) {
    ConnectSinks(1);
    ASSERT_EQ(S_OK, control->Initialize());
    AddEntries(3);
    control->put_Repeat(1);
    MeasureRun("Play/Stop/NextTrack", 100, 10000, [&](int i) {
        control->Play();
        control->Stop();
        control->NextTrack();
        if (i % 100 == 0) DispatchQueued();
    });
    long status = -1;
    control->get_Status(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sinks[0].offThread, 0);
    EXPECT_GT(sinks[0].msgEvents, 3 * 10000) << "each Play fires 1 and 4, each NextTrack 2";
    EXPECT_EQ(control->Deinitialize(), S_OK);
}

TEST_F(LongRunTest, AThousandInitializeDeinitializeCycles) {
    // Module files the test does not hold, so that every cycle loads and unloads them.
    CopyFileTo(BuiltFile("tunari_test_decoder.dll"), install.Folder() / "Plugins\\IN_FREE.DLL");
    CopyFileTo(BuiltFile("tunari_test_output.dll"), install.Folder() / "Plugins\\out_zk.dll");
    const std::string track = install.Folder() / "entry0.tst";
    WriteFile(track, "x");
    MeasureRun("Initialize/Deinitialize", 10, 1000, [&](int) {
        control->Initialize();
        control->AppendFileToPlaylist(Bstr(Wide(track).c_str()));
        control->Play();
        control->Deinitialize();
    });
    EXPECT_EQ(GetModuleHandleA((install.Folder() / "Plugins\\IN_FREE.DLL").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA((install.Folder() / "Plugins\\out_zk.dll").c_str()), nullptr);
}

TEST_F(LongRunTest, AHundredThousandEventsToThreeSinks) {
    ConnectSinks(3);
    ASSERT_EQ(S_OK, control->Initialize());
    AddEntries(3);
    constexpr int kEvents = 100000;
    MeasureRun("events to three sinks", 1000, kEvents, [&](int i) { control->put_PlaylistPos(i % 3); });
    for (EventLog& sink : sinks) {
        EXPECT_EQ(sink.msgEvents, 1 + 1000 + kEvents) << "code 1, then every code 2";
        EXPECT_EQ(sink.offThread, 0);
    }
    EXPECT_EQ(control->Deinitialize(), S_OK);
}

TEST_F(LongRunTest, TenThousandRegisteredControlsCreatedAndReleased) {
    CLSID classId;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"TunariX.ITunariActiveX", &classId));
    MeasureRun("controls created and released", 100, 10000, [&](int) {
        ComPtr<ITunariX> created;
        ASSERT_EQ(S_OK, CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_ITunariX, created.PutVoid()));
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(S_OK, created.QueryTo(IID_IDispatch, dispatch));
        LONG count = -1;
        ASSERT_EQ(S_OK, created->get_Nb_Playlist_Items(&count));
    });
}

} // namespace
