// IN_MPEG.DLL's streams through its module record, as a host other than ours may drive it:
// stop() from a message handler while play() still connects (also while the name lookup has
// not returned), play() called from inside that wait, and stop() while a station plays. The
// program runs with tests/support/slow_lookup.c preloaded into wine: a name under
// slow-lookup.test takes 5 s to resolve to nothing, as with a resolver that gets no answer.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugins/audio_harness.h"
#include "tests/plugins/in_mpeg/stream_server_process.h"

namespace {

using audio_test::HostWindow;
using audio_test::InModule;
using audio_test::OutModule;
using audio_test::PluginsFolder;
using stream_test::StreamServer;

// What a timer does inside play()'s wait: one call on the decoder record.
TunariInModule* gDecoder = nullptr;
std::string gNestedAddress;
int gNestedResult = 1;
void CALLBACK StopDecoder(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gDecoder->stop();
}
void CALLBACK PlayNested(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gNestedResult = gDecoder->play(gNestedAddress.c_str());
    gDecoder->stop();
}

class StreamModule : public testing::Test {
protected:
    StreamModule()
        : folder_({"IN_MPEG.DLL", "out_zk.dll"}),
          output_(folder_, "out_zk.dll", window_.Handle()),
          decoder_(folder_, "IN_MPEG.DLL", window_.Handle(), output_.Record()) {
        gDecoder = decoder_.Record();
    }
    ~StreamModule() override { gDecoder = nullptr; }

    StreamServer server_;
    PluginsFolder folder_;
    HostWindow window_;
    OutModule output_;
    InModule decoder_;
};

TEST_F(StreamModule, StopFromAHandlerWhilePlayConnectsEndsTheAttempt) {
    SetTimer(nullptr, 0, 300, StopDecoder);
    EXPECT_EQ(decoder_->play(server_.Url("/stall").c_str()), -1);
    EXPECT_EQ(FindWindowA(nullptr, "MPEG HTTP/Echovane streaming..."), nullptr);
    EXPECT_TRUE(server_.SawClosed("/stall"));
    EXPECT_EQ(window_.TrackEnded(), 0);
}

TEST_F(StreamModule, StopWhileTheNameLookupHasNotReturnedEndsTheAttemptAtOnce) {
    const char slowName[] = "http://station.slow-lookup.test/live";
    DWORD began = GetTickCount();
    EXPECT_EQ(decoder_->play(slowName), -1);
    EXPECT_GE(GetTickCount() - began, 4500u) << "unstopped, the start waits for the slow lookup";

    SetTimer(nullptr, 0, 300, StopDecoder);
    began = GetTickCount();
    EXPECT_EQ(decoder_->play(slowName), -1);
    EXPECT_LT(GetTickCount() - began, 300u + 1000u) << "the stop does not wait for the lookup";
    EXPECT_EQ(FindWindowA(nullptr, "MPEG HTTP/Echovane streaming..."), nullptr);
}

TEST_F(StreamModule, PlayFromInsideTheWaitIsRefusedAndTheFirstStartIsEnded) {
    gNestedAddress = server_.Url("/file/sweep.mp3");
    SetTimer(nullptr, 0, 300, PlayNested);
    EXPECT_EQ(decoder_->play(server_.Url("/stall").c_str()), -1);
    EXPECT_EQ(gNestedResult, -1);
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
    // The module plays again afterwards.
    EXPECT_EQ(decoder_->play(server_.Url("/file/sweep.mp3").c_str()), 0);
    EXPECT_TRUE(window_.WaitForTrackEnded());
    decoder_->stop();
}

TEST_F(StreamModule, StopWhilePlayingClosesTheSocketAndEndsNoTrack) {
    ASSERT_EQ(decoder_->play(server_.Url("/station/sweep.mp3").c_str()), 0);
    EXPECT_EQ(decoder_->trackLength(), -1);
    char title[TUNARI_FILEINFO_TITLE_SIZE] = {};
    int length = 0;
    decoder_->fileInfo(nullptr, title, &length);
    EXPECT_EQ(length, -1);
    EXPECT_NE(std::string(title), "") << "the station's name or title";
    // Playback starts once about a second of audio has arrived.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return decoder_->outputTime() > 0; }, 3000));
    int before = decoder_->outputTime();
    testing_support::PumpMessagesFor(300);
    int after = decoder_->outputTime();
    EXPECT_GT(after, before) << "the position counts up";
    decoder_->stop();
    EXPECT_TRUE(server_.SawClosed("/station/sweep.mp3"));
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(window_.TrackEnded(), 0);
    decoder_->stop(); // twice is harmless
}

} // namespace
