// IN_MPEG.DLL's start while the name lookup has not returned. The program runs with
// tests/support/slow_lookup.c preloaded into wine, so that a name under slow-lookup.test takes
// 5 s to resolve to nothing, as with a resolver that gets no answer.
#include <gtest/gtest.h>

#include "tests/plugins/audio_harness.h"

namespace {

using audio_test::HostWindow;
using audio_test::InModule;
using audio_test::OutModule;
using audio_test::PluginsFolder;

const char kSlowName[] = "http://station.slow-lookup.test/live";

TunariInModule* gDecoder = nullptr;
void CALLBACK StopDecoder(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gDecoder->stop();
}

class StreamLookup : public testing::Test {
protected:
    StreamLookup()
        : folder_({"IN_MPEG.DLL", "out_zk.dll"}),
          output_(folder_, "out_zk.dll", window_.Handle()),
          decoder_(folder_, "IN_MPEG.DLL", window_.Handle(), output_.Record()) {
        gDecoder = decoder_.Record();
    }
    ~StreamLookup() override { gDecoder = nullptr; }

    PluginsFolder folder_;
    HostWindow window_;
    OutModule output_;
    InModule decoder_;
};

TEST_F(StreamLookup, AStopEndsTheStartAtOnceWhileTheLookupHasNotReturned) {
    DWORD began = GetTickCount();
    EXPECT_EQ(decoder_->play(kSlowName), -1);
    EXPECT_GE(GetTickCount() - began, 4500u) << "unstopped, the start waits for the slow lookup";

    SetTimer(nullptr, 0, 300, StopDecoder);
    began = GetTickCount();
    EXPECT_EQ(decoder_->play(kSlowName), -1);
    EXPECT_LT(GetTickCount() - began, 300u + 1000u) << "the stop does not wait for the lookup";
    // The lookup left behind holds the module; it returns, and lets go, meanwhile.
    EXPECT_EQ(FindWindowA(nullptr, "MPEG HTTP/Echovane streaming..."), nullptr);
}

} // namespace
