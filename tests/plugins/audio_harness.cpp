/*
 * Builds WAV bytes in memory, plays host to module DLLs, and compares what they played with what
 * was expected. The builders nest: format bodies and samples go into chunks, and the chunks into a
 * RIFF file that a PluginsFolder can write to disk. The sound itself comes back through a capture
 * file, found from an environment variable and judged complete by its last write time. Call
 * ResetCapture() before playing and ReadCapture() afterwards, then hand the result to the Expect
 * functions. An InModule holds a pointer to its output's record, so its OutModule must be built
 * first and destroyed last.
 */
#include "tests/plugins/audio_harness.h"

#include <gtest/gtest.h>
#include <math.h>

#include <stdexcept>

namespace audio_test {

using testing_support::BuiltFile;

std::string Le16(unsigned value)
{
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>((value >> 8) & 0xFF);
    return bytes;
}

std::string Le32(unsigned long value) { return Le16(value & 0xFFFF) + Le16((value >> 16) & 0xFFFF); }

std::string Chunk(const char *id, const std::string &body)
{
    // id must have at least four characters, because exactly four are read. The size leaves out
    // the pad byte: a 5-byte body is stored with size 5 but takes 14 bytes in all.
    std::string chunk = std::string(id, 4) + Le32(body.size()) + body;
    if (body.size() % 2)
        chunk += '\0';
    return chunk;
}

std::string FormatBody(int formatTag, int sampleRate, int channels, int bitsPerSample)
{
    // Bytes in one frame: 16-bit stereo gives 2 * 16 / 8 = 4, so 44100 Hz makes a byte rate of
    // 176400.
    int blockAlign = channels * bitsPerSample / 8;
    return Le16(formatTag) + Le16(channels) + Le32(sampleRate) + Le32(sampleRate * blockAlign) + Le16(blockAlign) +
           Le16(bitsPerSample);
}

std::string ExtensibleFormatBody(int subFormatTag, int sampleRate, int channels, int bitsPerSample)
{
    static const char kGuidTail[] = "\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    // One speaker bit per channel: front centre for mono, front left and right for stereo,
    // otherwise the lowest bits, so 6 channels give 0x3F.
    unsigned long mask = channels == 1 ? 0x4 : channels == 2 ? 0x3 : (1ul << channels) - 1;
    return FormatBody(0xFFFE, sampleRate, channels, bitsPerSample) + Le16(22) + Le16(bitsPerSample) + Le32(mask) +
           Le16(subFormatTag) + std::string(kGuidTail, 14);
}

std::string InfoList(const std::vector<std::pair<std::string, std::string>> &tags)
{
    std::string body = "INFO";
    for (const auto &tag : tags)
        body += Chunk(tag.first.c_str(), tag.second + '\0');
    return Chunk("LIST", body);
}

// The 4 counts "WAVE", which lies inside the RIFF size; the 8 bytes of "RIFF" and the size itself
// do not count.
std::string Riff(const std::string &chunks) { return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks; }

std::string PcmWav(int sampleRate, int channels, int bitsPerSample, const std::string &pcm,
                   const std::string &extraChunks)
{
    return Riff(Chunk("fmt ", FormatBody(1, sampleRate, channels, bitsPerSample)) + extraChunks + Chunk("data", pcm));
}

std::string CountingPcm(int frames, int channels, int bitsPerSample)
{
    int sampleBytes = bitsPerSample / 8;
    std::string pcm;
    pcm.reserve(static_cast<size_t>(frames) * channels * sampleBytes);
    for (int frame = 0; frame < frames; ++frame) {
        // Spread the frame number over the samples of the frame, low bytes first.
        unsigned long counter = static_cast<unsigned long>(frame) * 2654435761ul; // every frame differs
        for (int channel = 0; channel < channels; ++channel) {
            for (int byte = 0; byte < sampleBytes; ++byte) {
                pcm += static_cast<char>(counter & 0xFF);
                // Rotates instead of shifting, so no bits are lost and a frame longer than four
                // bytes repeats the same four. Frame 0 is all zero and therefore counts as silent
                // in the comparisons below.
                counter = (counter >> 8) | ((counter & 0xFF) << 24);
            }
        }
    }
    return pcm;
}

std::string TonePcm16(int sampleRate, int channels, int ms, double hz, double amplitude)
{
    // Multiplied in 64 bits, since 48000 Hz * 60000 ms already overflows an int. A part frame is
    // dropped: 15 ms at 44100 Hz gives 661 frames.
    int frames = static_cast<int>(static_cast<long long>(sampleRate) * ms / 1000);
    std::string pcm;
    for (int frame = 0; frame < frames; ++frame) {
        int value = static_cast<int>(lrint(sin(2 * M_PI * hz * frame / sampleRate) * amplitude * 32767));
        for (int channel = 0; channel < channels; ++channel)
            pcm += Le16(static_cast<unsigned>(value) & 0xFFFF);
    }
    return pcm;
}

double Rms16(const std::string &pcm)
{
    size_t samples = pcm.size() / 2;
    if (samples == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        // The low byte is masked because char may be signed and would spread its sign over the
        // high byte; the high byte keeps its sign on purpose.
        short value = static_cast<short>((pcm[2 * i] & 0xFF) | (pcm[2 * i + 1] << 8));
        sum += static_cast<double>(value) * value;
    }
    // A sine of amplitude 0.5 over whole periods gives about 0.354.
    return sqrt(sum / samples) / 32768.0;
}

std::string WithoutSilentFrames(const std::string &pcm, int frameBytes)
{
    std::string sounding;
    const std::string silent(static_cast<size_t>(frameBytes), '\0');
    // frameBytes must be above zero or the loop never advances. Bytes after the last whole frame
    // are left out, and a frame with sound in just one channel is kept.
    for (size_t at = 0; at + frameBytes <= pcm.size(); at += frameBytes) {
        if (pcm.compare(at, frameBytes, silent) != 0)
            sounding.append(pcm, at, frameBytes);
    }
    return sounding;
}

void ExpectSameAudio(const std::string &expected, const std::string &capture, int frameBytes)
{
    // Both sides are filtered, because the expected audio can hold zero frames of its own, such as
    // the first frame of a tone.
    std::string want = WithoutSilentFrames(expected, frameBytes);
    std::string got = WithoutSilentFrames(capture, frameBytes);
    EXPECT_EQ(want.size(), got.size()) << "audio lost or added";
    EXPECT_TRUE(want == got) << "the device received other audio";
}

void ExpectSeekSplice(const std::string &pcm, size_t seekByte, const std::string &capture, int frameBytes)
{
    // seekByte must lie on a frame boundary and not beyond the end of pcm, where substr throws.
    std::string tail = WithoutSilentFrames(pcm.substr(seekByte), frameBytes);
    std::string got = WithoutSilentFrames(capture, frameBytes);
    ASSERT_GE(got.size(), tail.size()) << "the audio after the seek position never arrived whole";
    // The assertion above keeps this from wrapping below zero. With 10 sounding frames, a seek to
    // frame 6 and 7 frames captured, the tail is 4 frames and the first 3 must match the start of
    // pcm.
    size_t tailAt = got.size() - tail.size();
    EXPECT_TRUE(got.compare(tailAt, tail.size(), tail) == 0) << "the capture does not end with the audio from the seek on";
    EXPECT_TRUE(got.compare(0, tailAt, WithoutSilentFrames(pcm, frameBytes), 0, tailAt) == 0)
        << "the audio before the seek is not the file's beginning";
}

std::string CaptureFile()
{
    char config[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("ALSA_CONFIG_PATH", config, sizeof config);
    // The call returns 0 for an unset variable and the size needed when the buffer is too small.
    if (length == 0 || length >= sizeof config)
        throw std::runtime_error("ALSA_CONFIG_PATH is not set: run the test through ctest");
    std::string path = "Z:" + std::string(config, length);
    for (char &c : path)
        c = c == '/' ? '\\' : c;
    // Wine shows the Unix root as drive Z:, so /build/x.conf becomes Z:\build\x.raw.
    size_t dot = path.rfind(".conf");
    return path.substr(0, dot) + ".raw";
}

namespace {

// An output keeps its device playing the tail of a stream after the track's end, and open
// for a moment after that for the next track: the capture is whole, and the device closed,
// once the sink has written nothing for a while.
const DWORD kCaptureSettledMs = 150;
const DWORD kDeviceClosedMs = 400;

void WaitUntilCaptureIdle(const std::string &path, DWORD quietMs)
{
    testing_support::PumpMessagesUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data;
            // With no capture file there is nothing to wait for.
            if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
                return true;
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER written, current;
            written.LowPart = data.ftLastWriteTime.dwLowDateTime;
            written.HighPart = data.ftLastWriteTime.dwHighDateTime;
            current.LowPart = now.dwLowDateTime;
            current.HighPart = now.dwHighDateTime;
            // File times count 100 ns steps, so 150 ms is 1500000. Adding to the written side
            // avoids an unsigned wrap when the last write is dated later than now.
            return current.QuadPart >= written.QuadPart + quietMs * 10000ull;
        },
        10000);
}

} // namespace

void ResetCapture()
{
    std::string path = CaptureFile();
    WaitUntilCaptureIdle(path, kDeviceClosedMs);
    DeleteFileA(path.c_str());
}

std::string ReadCapture()
{
    std::string path = CaptureFile();
    WaitUntilCaptureIdle(path, kCaptureSettledMs);
    return testing_support::FileExists(path) ? testing_support::ReadFile(path) : std::string();
}

PluginsFolder::PluginsFolder(const std::vector<std::string> &modules)
{
    dir_.MakeDir("Plugins");
    for (const std::string &name : modules)
        testing_support::CopyFileTo(BuiltFile(name), dir_ / ("Plugins\\" + name));
}

std::string PluginsFolder::Write(const std::string &name, const std::string &bytes) const
{
    std::string path = dir_ / name;
    testing_support::WriteFile(path, bytes);
    return path;
}

void PluginsFolder::Rewrite(const std::string &path, const std::string &bytes) const
{
    // The old time must be read before the write below replaces it.
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &before)) << path;
    testing_support::WriteFile(path, bytes);
    ULARGE_INTEGER time;
    time.LowPart = before.ftLastWriteTime.dwLowDateTime;
    time.HighPart = before.ftLastWriteTime.dwHighDateTime;
    // Added to the joined 64-bit value so that a carry reaches the high half.
    time.QuadPart += 60ull * 10000000; // in 100 ns
    FILETIME later = {time.LowPart, time.HighPart};
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &later)) << path;
    CloseHandle(file);
}

bool HostWindow::WaitForTrackEnded(DWORD timeoutMs)
{
    // A track end already counted satisfies this at once, so call Reset() before waiting for
    // another.
    return testing_support::PumpMessagesUntil([this] { return TrackEnded() > 0; }, timeoutMs);
}

namespace {

// The callback receives no context pointer, so its values go to this one global, shared by all
// decoders and cleared whenever an InModule is built.
StreamInfo gStreamInfo;

void TUNARI_CALL RecordStreamInfo(int bitrate, int sampleRate, int channels, int)
{
    // -1 leaves a value as it was, so a call with (128, -1, -1) changes the bitrate alone.
    if (bitrate != -1)
        gStreamInfo.bitrate = bitrate;
    if (sampleRate != -1)
        gStreamInfo.sampleRate = sampleRate;
    if (channels != -1)
        gStreamInfo.channels = channels;
}

int TUNARI_CALL ServiceStub() { return 0; }
void TUNARI_CALL IgnoreLaunchUrl(const char *) {}
int TUNARI_CALL IgnoreStatus(int, int) { return 0; }

} // namespace

StreamInfo LastStreamInfo() { return gStreamInfo; }

OutModule::OutModule(const PluginsFolder &folder, const std::string &fileName, HWND window)
    : file_(folder.Plugins() + "\\" + fileName)
{
    record_ = testing_support::ExportedPointer<TunariOutModule>(file_.Handle(), TUNARI_OUT_EXPORT_NAME);
    // The record keeps a pointer to the name, so it is copied into a member that lives as long as
    // this object.
    lstrcpynA(fileName_, fileName.c_str(), sizeof fileName_);
    record_->fileName = fileName_;
    record_->instance = file_.Handle();
    record_->window = window;
    // Checked before initialise(): when a constructor throws, its destructor does not run, so
    // shutDown() would not follow.
    if (record_->version != TUNARI_OUT_VERSION)
        throw std::runtime_error("output module refused: " + fileName);
    record_->initialise();
}

OutModule::~OutModule() { record_->shutDown(); }

InModule::InModule(const PluginsFolder &folder, const std::string &fileName, HWND window, TunariOutModule *output)
    : file_(folder.Plugins() + "\\" + fileName)
{
    record_ = testing_support::ExportedPointer<TunariInModule>(file_.Handle(), TUNARI_IN_EXPORT_NAME);
    record_->instance = file_.Handle();
    for (void *&slot : record_->serviceSlots)
        slot = reinterpret_cast<void *>(ServiceStub);
    // No callback is set during initialise(); RecordStreamInfo is attached after it.
    record_->streamInfo = nullptr;
    record_->flags &= ~0x6;
    record_->window = window;
    // These two fields are filled only for exactly this version; lower versions are loaded without
    // them and higher ones refused below.
    if (record_->version == TUNARI_IN_VERSION_EXTENDED) {
        record_->launchUrl = IgnoreLaunchUrl;
        record_->status = IgnoreStatus;
    }
    if (record_->version > TUNARI_IN_VERSION_EXTENDED)
        throw std::runtime_error("decoder module refused: " + fileName);
    record_->initialise();
    record_->streamInfo = RecordStreamInfo;
    record_->output = output;
    gStreamInfo = StreamInfo();
}

InModule::~InModule()
{
    // Playback stops before the module shuts down, while the record still points to the output.
    // file_ is destroyed after this body, so the code is still loaded for both calls.
    record_->stop();
    record_->shutDown();
}

} // namespace audio_test
