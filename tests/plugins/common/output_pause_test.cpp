// Each shipped output record alone, loaded from its DLL as the host loads it, driven the way a
// decoder drives it from two threads: a feeder that writes whatever the output has room for,
// paused or not, and a controller that pauses, flushes (a seek) and resumes. While paused the
// device must stay silent and the clock must read the flushed-to position; after resuming,
// what is heard must start with the first frame written after the flush.
#include "tests/plugins/audio_harness.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace audio_test;
using testing_support::PumpMessagesUntil;

const int kRate = 44100;
const int kFrameBytes = 4; // stereo, 16 bits
const int kChunkFrames = kRate * 40 / 1000; // what our playback thread writes at once

// Frame n holds n + 1 as a little-endian 32-bit value: never silent, and the capture tells
// which frames arrived.
void PutFrames(uint32_t first, int count, std::string &into)
{
    into.resize(static_cast<size_t>(count) * kFrameBytes);
    for (int i = 0; i < count; ++i) {
        uint32_t value = first + static_cast<uint32_t>(i) + 1;
        memcpy(&into[static_cast<size_t>(i) * kFrameBytes], &value, kFrameBytes);
    }
}

std::vector<uint32_t> HeardFrames(const std::string &capture)
{
    std::vector<uint32_t> frames;
    for (size_t at = 0; at + kFrameBytes <= capture.size(); at += kFrameBytes) {
        uint32_t value;
        memcpy(&value, &capture[at], kFrameBytes);
        if (value != 0)
            frames.push_back(value - 1);
    }
    return frames;
}

// When a paused waveOut device is reset, wine's driver first plays what ALSA already held
// of the audio queued before the pause, a few tens of ms; nothing beyond that is heard.
const size_t kResetLeftoverFrames = kRate / 10;

// What the device played in this round. The driver keeps a device's sink open across a
// close and the next open, and opens another now and then; so the sink never starts a file
// anew but writes each opening into a file of its own (the capture file's name, then
// .0001, .0002, ...), and a round reads what its files gained since the round began.
class RoundCapture {
public:
    RoundCapture() : start_(Sizes()) {}
    // The sink is not idle while a stream is open: a device that mixes (DirectSound), and a
    // waveOut device once reset, feed it silence. So the files are read once what the device
    // played has stopped growing: a driver thread that runs late on a busy machine still
    // writes audio it played before a pause.
    std::string Now() const
    {
        std::string gained;
        size_t frames = 0;
        for (int look = 0; look < 20; ++look) {
            Sleep(200);
            std::string now = Gained();
            size_t nowFrames = HeardFrames(now).size();
            bool settled = look > 0 && nowFrames == frames;
            gained = now;
            frames = nowFrames;
            if (settled)
                break;
        }
        return gained;
    }
    // Once the device has closed and the sink has written the rest.
    std::string Settled() const
    {
        std::map<std::string, size_t> before = Sizes();
        for (int look = 0; look < 100; ++look) {
            Sleep(150);
            std::map<std::string, size_t> now = Sizes();
            if (now == before)
                break;
            before = now;
        }
        return Gained();
    }
    // Removes every file of the sink; a sink still open writes into a new one.
    static void Remove()
    {
        for (const auto &file : Sizes())
            DeleteFileA(file.first.c_str());
    }

private:
    static std::map<std::string, size_t> Sizes()
    {
        std::map<std::string, size_t> sizes;
        std::string first = CaptureFile();
        std::string folder = first.substr(0, first.rfind('\\') + 1);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((first + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return sizes;
        do
            sizes[folder + found.cFileName] = found.nFileSizeLow;
        while (FindNextFileA(search, &found));
        FindClose(search);
        return sizes;
    }

    // What the file that sounded most gained: one device plays at a time, and another
    // device's sink gains silence at most.
    std::string Gained() const
    {
        std::string most;
        size_t mostFrames = 0;
        for (const auto &file : Sizes()) {
            auto was = start_.find(file.first);
            size_t from = was == start_.end() ? 0 : was->second;
            std::string all = testing_support::ReadFile(file.first);
            std::string gained = all.size() > from ? all.substr(from) : std::string();
            size_t frames = HeardFrames(gained).size();
            if (most.empty() || frames > mostFrames) {
                most = gained;
                mostFrames = frames;
            }
        }
        return most;
    }

    std::map<std::string, size_t> start_;
};

// Whether the frames are 0, 1, 2, ... from the first to the one before end.
bool CountFromZero(const std::vector<uint32_t> &frames, size_t end)
{
    for (size_t i = 0; i < end && i < frames.size(); ++i) {
        if (frames[i] != i)
            return false;
    }
    return end <= frames.size();
}

// The decoder's side: every call into the output is made under one lock, as the contract
// asks of a decoder with two threads.
class Decoder {
public:
    explicit Decoder(TunariOutModule *output) : output_(output) { InitializeCriticalSection(&lock_); }
    ~Decoder()
    {
        StopFeeding();
        DeleteCriticalSection(&lock_);
    }

    template <typename Call>
    auto Locked(Call call) -> decltype(call(static_cast<TunariOutModule *>(nullptr)))
    {
        EnterCriticalSection(&lock_);
        auto result = call(output_);
        LeaveCriticalSection(&lock_);
        return result;
    }

    // Writes from its own thread, pausing jitter ms (0 to 3) between tries.
    void StartFeeding(unsigned seed)
    {
        seed_ = seed;
        stop_ = 0;
        thread_ = CreateThread(nullptr, 0, Feed, this, 0, nullptr);
        ASSERT_NE(nullptr, thread_);
    }

    void StopFeeding()
    {
        if (!thread_)
            return;
        InterlockedExchange(&stop_, 1);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

    // Flushes to ms; the result is the first frame written after the flush.
    uint32_t Flush(int ms)
    {
        return Locked([&](TunariOutModule *out) {
            out->flush(ms);
            return next_;
        });
    }

    uint32_t Written() { return Locked([&](TunariOutModule *) { return next_; }); }

private:
    static DWORD WINAPI Feed(void *self) { return static_cast<Decoder *>(self)->Run(); }

    DWORD Run()
    {
        std::string frames;
        while (!stop_) {
            Locked([&](TunariOutModule *out) {
                int room = out->canWrite() / kFrameBytes;
                int count = room < kChunkFrames ? room : kChunkFrames;
                if (count > 0) {
                    PutFrames(next_, count, frames);
                    if (out->write(frames.data(), count * kFrameBytes) == 0)
                        next_ += static_cast<uint32_t>(count);
                }
                return 0;
            });
            seed_ = seed_ * 1103515245u + 12345u;
            Sleep((seed_ >> 16) % 4);
        }
        return 0;
    }

    TunariOutModule *output_;
    CRITICAL_SECTION lock_;
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    unsigned seed_ = 0;
    uint32_t next_ = 0; // under lock_
};

// One round's choices, drawn from its number.
struct Round {
    explicit Round(int number) : seed(static_cast<unsigned>(number) * 2654435761u + 1)
    {
        playMs = Draw(4) * 30;        // 0: paused before anything was written
        flushDelayMs = Draw(3) * 10;  // the feeder fills the paused output meanwhile, or not
        secondFlush = Draw(2) == 1;   // a second seek while still paused
        flushMs = 1000 + static_cast<int>(Draw(50)) * 100;
    }
    unsigned Draw(unsigned range)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    }
    unsigned seed;
    DWORD playMs;
    DWORD flushDelayMs;
    bool secondFlush;
    int flushMs;
};

struct OutputCase {
    const char *name;
    const char *file;
    bool mixing; // the device converts what it is given: only how much sounds is compared
    int rounds;
};

void PrintTo(const OutputCase &c, std::ostream *out) { *out << c.name; }

class PausedOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PausedOutput, StaysSilentAndKeepsItsClockWhateverTheFeederDoes)
{
    const OutputCase &c = GetParam();
    HostWindow window;
    PluginsFolder folder({c.file});
    OutModule out(folder, c.file, window.Handle());
    auto clock = [](TunariOutModule *o) { return o->outputTime(); };
    RoundCapture::Remove();
    for (int number = 0; number < c.rounds; ++number) {
        SCOPED_TRACE("round " + std::to_string(number));
        Round round(number);
        RoundCapture capture;
        Decoder decoder(out.Record());
        ASSERT_GE(decoder.Locked([](TunariOutModule *o) { return o->open(kRate, 2, 16, -1, -1); }), 0);
        decoder.StartFeeding(round.seed);
        Sleep(round.playMs);
        decoder.Locked([](TunariOutModule *o) { return o->pause(1); });
        size_t heardBeforePause = HeardFrames(capture.Now()).size();

        Sleep(round.flushDelayMs);
        uint32_t firstAfterFlush = decoder.Flush(round.flushMs);
        int flushedTo = round.flushMs;
        if (round.secondFlush) {
            Sleep(20);
            flushedTo += 700;
            firstAfterFlush = decoder.Flush(flushedTo);
        }
        // The feeder refills the output meanwhile; nothing of it may be heard, and the
        // clock stays where the flush put it.
        EXPECT_TRUE(PumpMessagesUntil([&] { return decoder.Written() > firstAfterFlush; }, 2000))
            << "the paused output took nothing after the flush";
        for (int look = 0; look < 10; ++look) {
            ASSERT_EQ(flushedTo, decoder.Locked(clock)) << "the clock moved while paused, look " << look;
            Sleep(15);
        }
        EXPECT_NE(0, decoder.Locked([](TunariOutModule *o) { return o->isPlaying(); }))
            << "audio queued while paused counts as playing";
        std::vector<uint32_t> paused = HeardFrames(capture.Now());
        ASSERT_LE(paused.size(), heardBeforePause + kResetLeftoverFrames) << "the device played while paused";
        if (!c.mixing) {
            ASSERT_TRUE(CountFromZero(paused, paused.size())) << "frames written after the flush were heard while paused";
        }

        decoder.Locked([](TunariOutModule *o) { return o->pause(0); });
        ASSERT_TRUE(PumpMessagesUntil([&] { return decoder.Locked(clock) > flushedTo + 50; }, 5000))
            << "the clock did not go on after resuming";
        decoder.StopFeeding();
        decoder.Locked([](TunariOutModule *o) {
            o->close();
            return 0;
        });
        std::vector<uint32_t> heard = HeardFrames(capture.Settled());
        ASSERT_GT(heard.size(), paused.size()) << "nothing heard after resuming";
        if (c.mixing)
            continue;
        ASSERT_TRUE(CountFromZero(heard, paused.size())) << "what was heard before the flush changed";
        for (size_t i = paused.size(); i < heard.size(); ++i)
            ASSERT_EQ(firstAfterFlush + (i - paused.size()), heard[i])
                << "after resuming, heard frame " << i << " is not the next one written after the flush";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, PausedOutput,
                         ::testing::Values(OutputCase{"WaveOut", "out_zk.dll", false, 24},
                                           OutputCase{"DirectSound", "out_rb5.dll", true, 24}),
                         [](const ::testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

} // namespace
