// The example decoder of the module author's kit (examples/module/in_tone.c), built from
// sdk/ alone with the README's command, played by the registered control through out_zk.dll
// into the ALSA file sink, for an address it claims and for a file of its own type; and the
// file type and titles it gives the control.
#include "tests/plugins/control_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using namespace audio_test;

struct ToneCase {
    const char* name;
    const char* entry;       // the name appended, or the file name when content is given
    const char* fileContent; // written into the file; null for an address
    double hz;
    int ms;
};

void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }

class ExampleModule : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ExampleModule, PlaysTheToneThroughTheRegisteredControl) {
    const ToneCase& c = GetParam();
    testing_support::TempDir dir;
    std::string entry = c.entry;
    if (c.fileContent) {
        entry = dir / c.entry;
        testing_support::WriteFile(entry, c.fileContent);
    }
    ResetCapture();
    ControlSession session;
    session->put_Volume(255); // the samples reach the device unchanged
    session.Append(entry);
    ASSERT_TRUE(session.PlayToEnd());
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4, 1, 5}));

    // The device gets the tone, then the silence that fills its last block.
    const std::string expected = TonePcm16(44100, 2, c.ms, c.hz, 0.5);
    const std::string capture = ReadCapture();
    ASSERT_GE(capture.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < expected.size(); i += 2) {
        const short heard = static_cast<short>((capture[i] & 0xFF) | (capture[i + 1] << 8));
        const short meant = static_cast<short>((expected[i] & 0xFF) | (expected[i + 1] << 8));
        worst = std::max(worst, std::abs(heard - meant));
    }
    EXPECT_LE(worst, 1) << "the largest difference from the tone, in sample steps";
    EXPECT_EQ(capture.substr(expected.size()), std::string(capture.size() - expected.size(), '\0'));
}

TEST(ExampleModuleTypes, TheFilterNamesItsFileTypeAndItsFilesGetItsTitle) {
    testing_support::TempDir dir;
    const std::string file = dir / "beep.tone";
    testing_support::WriteFile(file, "880 250");
    ControlSession session;
    testing_support::Variant types;
    ASSERT_EQ(S_OK, session->GetFiletypes(&types));
    const BSTR filter = V_BSTR(&types.Get());
    const std::wstring texts(filter, SysStringLen(filter));
    const std::wstring pair(L"Tones (frequency and milliseconds)\0*.tone\0", 42);
    EXPECT_NE(texts.find(pair), std::wstring::npos) << "the description and pattern of its extension list";

    session.Append(file);
    testing_support::Variant name, title, length;
    ASSERT_EQ(S_OK, session->GetPlaylistItem(0, &name, &title, &length));
    EXPECT_EQ(title.Text(), L"Tone 880 Hz") << "the title its file information gives";
}

// Ends the test program when the cycles below do not finish: a stop() that waits for its
// thread without delivering the status callback's message never returns.
class Watchdog {
public:
    explicit Watchdog(DWORD ms) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), ms_(ms) {
        thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(done_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        Watchdog* watchdog = static_cast<Watchdog*>(self);
        if (WaitForSingleObject(watchdog->done_, watchdog->ms_) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "FAILED: Play and Stop hung\n");
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }
    HANDLE done_;
    HANDLE thread_ = nullptr;
    DWORD ms_;
};

// The tone thread reports its frequency through the status callback as it starts, so a Stop
// right after Play meets it inside that callback; the container's handler reads the position
// meanwhile, which calls into the module.
TEST(ExampleModuleStops, ThirtyPlayStopCyclesWithStatusCallsReturn) {
    ResetCapture();
    ControlSession session;
    long position = -1;
    session.Sink().onEvent = [&](const testing_support::HeardEvent&) { session->get_Position(&position); };
    session.Append("tone://440");
    Watchdog watchdog(120000);
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_EQ(S_OK, session->Play());
        EXPECT_EQ(1, session.StatusNow());
        if (cycle % 3 == 2) testing_support::PumpMessagesFor(20);
        ASSERT_EQ(S_OK, session->Stop());
        EXPECT_EQ(0, session.StatusNow());
    }
    const std::vector<testing_support::HeardEvent>& heard = session.Heard();
    const testing_support::HeardEvent playing{2, {400, 440}};
    EXPECT_GE(std::count(heard.begin(), heard.end(), playing), 10) << "TunariStatus(400, 440) as the tone starts";
    EXPECT_EQ(std::count(session.Events().begin(), session.Events().end(), 4), 30) << "each Play started the tone";
}

INSTANTIATE_TEST_SUITE_P(Tones, ExampleModule,
                         ::testing::Values(ToneCase{"Address", "tone://440", nullptr, 440.0, 1000},
                                           ToneCase{"FileOfItsOwnType", "beep.tone", "880 250", 880.0, 250}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

} // namespace
