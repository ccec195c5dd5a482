// Shared by the audio tests: WAV files made in memory, the ALSA file sink that captures
// what reaches the sound device, and a small host that loads our module DLLs from a real
// Plugins folder and fills their records the way the engine does.
//
// For other test programs in this folder (the MPEG tests, for example):
//   - in tests/plugins/CMakeLists.txt add your program with
//       tunari_add_audio_test(NAME SOURCES your_test.cpp [LIBS ...] [DEPENDS IN_X ...])
//     (one line; the function links audio_harness, depends on the shipped modules, and
//     gives the program its own ALSA configuration and capture file; the cases of one
//     program run one at a time, since they share that capture file);
//   - #include "tests/plugins/audio_harness.h" and use audio_test::...;
//   - call ResetCapture() before playing and ReadCapture() after the decoder's 1026.
// The file sink runs faster than real time: never assert on timing.
#pragma once

#include "sdk/tunari_module.h"
#include "tests/support/test_support.h"

#include <string>
#include <utility>
#include <vector>

namespace audio_test {

// ---- WAV files ----

// Little-endian integers as bytes.
std::string Le16(unsigned value);
std::string Le32(unsigned long value);
// A RIFF chunk: id, size, body, pad byte when the size is odd.
std::string Chunk(const char *id, const std::string &body);
// "fmt " body of a plain format (formatTag 1 PCM or 3 IEEE float).
std::string FormatBody(int formatTag, int sampleRate, int channels, int bitsPerSample);
// "fmt " body of WAVE_FORMAT_EXTENSIBLE with the given sub-format tag (1 PCM, 3 float).
std::string ExtensibleFormatBody(int subFormatTag, int sampleRate, int channels, int bitsPerSample);
// A LIST/INFO chunk from (id, text) pairs, texts NUL-terminated.
std::string InfoList(const std::vector<std::pair<std::string, std::string>> &tags);
// "RIFF" size "WAVE" followed by the chunks given.
std::string Riff(const std::string &chunks);
// A whole PCM file: fmt, then extraChunks, then data.
std::string PcmWav(int sampleRate, int channels, int bitsPerSample, const std::string &pcm,
                   const std::string &extraChunks = "");
// PCM in which every frame differs from every other (a counter spread over the samples),
// so a capture shows exactly which frames arrived; 8-bit data stays unsigned.
std::string CountingPcm(int frames, int channels, int bitsPerSample);
// A sine tone of 16-bit samples, the same in every channel.
std::string TonePcm16(int sampleRate, int channels, int ms, double hz, double amplitude = 0.5);
// Root mean square of 16-bit samples (0..1).
double Rms16(const std::string &pcm);

// ---- Comparing what arrived ----

// The audio with every all-zero frame left out: wine's driver fills the device period in
// which playback paused with silence, so paused audio arrives with silence inserted.
std::string WithoutSilentFrames(const std::string &pcm, int frameBytes);
// gtest checks: the capture is expected (apart from inserted silence) ...
void ExpectSameAudio(const std::string &expected, const std::string &capture, int frameBytes);
// ... or, after a seek to seekByte, a beginning of pcm followed by pcm from seekByte on.
void ExpectSeekSplice(const std::string &pcm, size_t seekByte, const std::string &capture, int frameBytes);

// ---- The ALSA file sink ----

// The file this test program's ALSA configuration (ALSA_CONFIG_PATH) writes the default
// device into, as a Windows path.
std::string CaptureFile();
// Both wait until the sink has been idle for a moment: an output plays the tail of a
// track after its end and keeps the device open briefly for the next one. Reset waits
// long enough for such a device to have closed, so the next capture starts afresh.
void ResetCapture();
std::string ReadCapture(); // empty when nothing was captured

// ---- A host for module DLLs ----

// A temporary installation folder with a Plugins subfolder.
class PluginsFolder {
public:
    // Copies the built module files named into Plugins.
    explicit PluginsFolder(const std::vector<std::string> &modules);
    std::string Root() const { return dir_.Path(); }
    std::string Plugins() const { return dir_ / "Plugins"; }
    std::string File(const std::string &name) const { return dir_ / name; }
    // Writes a file into the folder (beside Plugins) and returns its path.
    std::string Write(const std::string &name, const std::string &bytes) const;
    // Writes the file at path anew and dates its last write a minute past what it was, so
    // that the change shows whatever the file system's clock resolution.
    void Rewrite(const std::string &path, const std::string &bytes) const;

private:
    testing_support::TempDir dir_;
};

// The hidden window a decoder posts TUNARI_WM_TRACK_ENDED to; counts them.
class HostWindow {
public:
    HostWindow() : window_(TUNARI_WM_TRACK_ENDED, TUNARI_WM_TRACK_ENDED) {}
    HWND Handle() const { return window_.Handle(); }
    int TrackEnded() const { return static_cast<int>(window_.Messages().size()); }
    void Reset() { window_.Clear(); }
    // Pumps messages until a track-ended message arrived (true) or timeoutMs passed.
    bool WaitForTrackEnded(DWORD timeoutMs = 20000);

private:
    testing_support::RecordingWindow window_;
};

// The last values a decoder passed to the stream-information callback.
struct StreamInfo {
    int bitrate = -1, sampleRate = -1, channels = -1;
};
StreamInfo LastStreamInfo();

// An output module loaded and initialised as the host does (file name, instance, window).
class OutModule {
public:
    OutModule(const PluginsFolder &folder, const std::string &fileName, HWND window);
    ~OutModule();
    TunariOutModule *operator->() const { return record_; }
    TunariOutModule *Record() const { return record_; }

private:
    testing_support::LoadedModule file_;
    TunariOutModule *record_ = nullptr;
    char fileName_[MAX_PATH] = {};
};

// A decoder module loaded and initialised as the host does, attached to output.
class InModule {
public:
    InModule(const PluginsFolder &folder, const std::string &fileName, HWND window, TunariOutModule *output);
    ~InModule();
    TunariInModule *operator->() const { return record_; }
    TunariInModule *Record() const { return record_; }

private:
    testing_support::LoadedModule file_;
    TunariInModule *record_ = nullptr;
};

} // namespace audio_test
