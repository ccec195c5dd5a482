// The shared decoder playback thread against an output record of the test's own, which
// records what it is asked and never drains: the thread hands it the whole stream and
// leaves the tail to it.
#include "plugins/common/playback_thread.h"
#include "tests/plugins/audio_harness.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// The thread under test updates these counters through the fake output while the test's thread
// reads them, hence volatile and the Interlocked calls. writtenWhenAsked starts at -1, so "never
// asked" differs from "asked before the first write", which gives 0.
struct FakeDevice {
    volatile LONG written = 0;
    volatile LONG isPlayingCalls = 0;
    volatile LONG writtenWhenAsked = -1; // what had been written at the last isPlaying()
    volatile LONG flushed = 0;
    volatile LONG closed = 0;
} gFake;

int TUNARI_CALL FakeOpen(int, int, int, int, int) { return 100; }
void TUNARI_CALL FakeClose() { InterlockedIncrement(&gFake.closed); }
int TUNARI_CALL FakeWrite(const char *, int bytes)
{
    InterlockedExchangeAdd(&gFake.written, bytes);
    return 0;
}
// Reports 1048576 free bytes whatever has been written, so the thread never finds the output full.
int TUNARI_CALL FakeCanWrite() { return 1 << 20; }
int TUNARI_CALL FakeIsPlaying()
{
    // Takes a snapshot of the byte count, so a test can tell whether the last isPlaying() came
    // after the last write.
    InterlockedExchange(&gFake.writtenWhenAsked, gFake.written);
    InterlockedIncrement(&gFake.isPlayingCalls);
    // Stays 1 for ever: a thread that waited for the output to drain before posting the track end
    // would never post it.
    return 1;
}
int TUNARI_CALL FakePause(int) { return 0; }
void TUNARI_CALL FakeVolume(int) {}
void TUNARI_CALL FakeFlush(int) { InterlockedIncrement(&gFake.flushed); }
int TUNARI_CALL FakeTime() { return 0; }

// The initialisers are positional and must follow the field order of TunariOutModule. FakeVolume
// and FakeTime each fill two slots.
TunariOutModule gFakeOutput = {TUNARI_OUT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, FakeOpen, FakeClose, FakeWrite, FakeCanWrite, FakeIsPlaying, FakePause,
                               FakeVolume, FakeVolume, FakeFlush, FakeTime, FakeTime};

// Produces a fixed amount of silence; optionally sends a message to a window first, as a
// decoder calling the host's status callback does.
class SilenceSource : public tunari_plugin::PcmSource {
public:
    SilenceSource(int bytes, HWND sendTo) : left_(bytes), sendTo_(sendTo) {}
    int Produce(char *buffer, int capacity) override
    {
        // SendMessageA returns only when the window's own thread has handled the message, so
        // Produce blocks until the test's thread delivers it.
        if (sendTo_)
            SendMessageA(sendTo_, WM_NULL, 0, 0);
        // Hands out what is left, at most one buffer at a time. With 10000 bytes left and a
        // capacity of 8192 the calls return 8192, 1808 and then 0, the end of the stream.
        int bytes = left_ < capacity ? left_ : capacity;
        memset(buffer, 0, static_cast<size_t>(bytes));
        left_ -= bytes;
        return bytes;
    }
    int Seek(int) override { return 0; }

private:
    int left_;
    HWND sendTo_;
};

// Produces a fixed amount of silence, but only once the test opens its gate.
class GatedSource : public SilenceSource {
public:
    // The event is manual-reset and starts unset: Produce blocks until Open(), and after that no
    // call waits again.
    explicit GatedSource(int bytes) : SilenceSource(bytes, nullptr), gate_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~GatedSource() override { CloseHandle(gate_); }
    int Produce(char *buffer, int capacity) override
    {
        WaitForSingleObject(gate_, INFINITE);
        return SilenceSource::Produce(buffer, capacity);
    }
    void Open() { SetEvent(gate_); }

private:
    HANDLE gate_;
};

// Four bytes a frame, 176400 bytes a second: the 17640 bytes used below are 4410 frames, or 100
// ms.
const tunari_plugin::PcmFormat kFormat = {44100, 2, 16};

class PlaybackThreadTest : public ::testing::Test {
protected:
    // gFake is global, so counts left by the previous test would otherwise carry over.
    PlaybackThreadTest() { gFake = FakeDevice(); }
    audio_test::HostWindow window_;
};

TEST_F(PlaybackThreadTest, PostsTrackEndedOnceWhenTheOutputHoldsTheWholeStreamAndLeavesItTheTail)
{
    SilenceSource source(17640, nullptr);
    tunari_plugin::PlaybackThread thread;
    ASSERT_TRUE(thread.Start(&gFakeOutput, window_.Handle(), kFormat, &source));
    EXPECT_TRUE(window_.WaitForTrackEnded(5000));
    // Goes on pumping after the first message, so that a second track-end message would be
    // counted.
    PumpMessagesFor(100);
    EXPECT_EQ(1, window_.TrackEnded());
    EXPECT_EQ(17640, gFake.written);
    EXPECT_EQ(17640, gFake.writtenWhenAsked) << "the output was not asked to send on its part block after the last write";
    thread.Stop();
    EXPECT_EQ(1, gFake.closed);
    EXPECT_EQ(0, gFake.flushed) << "the tail of a whole stream was thrown away";
}

TEST_F(PlaybackThreadTest, TrackEndWaitsWhilePaused)
{
    // Declared before the thread, so it is destroyed after it; the same order holds in the other
    // tests.
    GatedSource source(17640);
    tunari_plugin::PlaybackThread thread;
    ASSERT_TRUE(thread.Start(&gFakeOutput, window_.Handle(), kFormat, &source));
    // Pausing while the gate is still shut makes sure the stream cannot end before the pause. The
    // whole stream is then written although paused; only the track end is held back.
    thread.Pause();
    source.Open();
    EXPECT_TRUE(PumpMessagesUntil([] { return gFake.written == 17640; }));
    PumpMessagesFor(200);
    EXPECT_EQ(0, window_.TrackEnded()) << "a paused track ended";
    thread.Resume();
    EXPECT_TRUE(window_.WaitForTrackEnded(5000));
    thread.Stop();
}

TEST_F(PlaybackThreadTest, StopBeforeTheStreamsEndDiscardsWhatIsQueued)
{
    // 1 GiB is about 6087 s of audio in kFormat, so Stop() is meant to come in mid-stream, where
    // queued audio is flushed instead of played out.
    SilenceSource source(1 << 30, nullptr);
    tunari_plugin::PlaybackThread thread;
    ASSERT_TRUE(thread.Start(&gFakeOutput, window_.Handle(), kFormat, &source));
    EXPECT_TRUE(PumpMessagesUntil([] { return gFake.written > 0; }));
    thread.Stop();
    EXPECT_EQ(1, gFake.flushed);
    EXPECT_EQ(1, gFake.closed);
    EXPECT_EQ(0, window_.TrackEnded());
}

TEST_F(PlaybackThreadTest, StopReturnsWhileTheSourceWaitsOnAMessageSentToTheHost)
{
    // The window belongs to the test's thread, the one that calls Stop(), so the source can be
    // stuck in SendMessageA while Stop() waits for the playback thread.
    SilenceSource source(1 << 30, window_.Handle());
    tunari_plugin::PlaybackThread thread;
    ASSERT_TRUE(thread.Start(&gFakeOutput, window_.Handle(), kFormat, &source));
    EXPECT_TRUE(PumpMessagesUntil([] { return gFake.written > 0; }));
    thread.Stop(); // would wait for ever if it did not deliver the sent message
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(0, window_.TrackEnded());
}

TEST_F(PlaybackThreadTest, RefusesWhatCannotPlay)
{
    SilenceSource source(4, nullptr);
    tunari_plugin::PlaybackThread thread;
    // Refused in turn: no output, no channels, and 12-bit samples. As no start succeeds, the
    // output time stays 0.
    EXPECT_FALSE(thread.Start(nullptr, window_.Handle(), kFormat, &source));
    EXPECT_FALSE(thread.Start(&gFakeOutput, window_.Handle(), {44100, 0, 16}, &source));
    EXPECT_FALSE(thread.Start(&gFakeOutput, window_.Handle(), {44100, 2, 12}, &source));
    EXPECT_EQ(0, thread.OutputTimeMs());
}

} // namespace
