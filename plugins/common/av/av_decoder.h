// Decoding through FFmpeg's libraries (libavformat, libavcodec, libswresample), over a
// ByteInput read through an I/O context of our own, so that the same code serves a file
// and, later, a stream. No platform calls: the fuzzing build compiles it natively.
//
// The audio comes out in the source's own rate, channel count and depth (lossless files
// bit-exact: 8, 16 or 24 bits; float sources of lossy codecs as 16 bits, float PCM as
// 24), or in any other shape asked for, converted by libswresample. Encoder delay and
// padding are trimmed as the containers give them (Opus pre-skip and end trimming, MP4 edit
// lists; the iTunes gapless tag of an M4A without an edit list is applied here), and a
// chained Ogg stream that changes rate or channels tells its caller, who reopens its
// output in the new shape.
#pragma once

#include "plugins/common/av/byte_input.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace in_av {

// The bounds every file is read within, whatever its fields claim.
const int64_t kProbeBytes = 1 << 20;
const int64_t kAnalyzeMicroseconds = 3000000;
const int64_t kStreamAnalyzeMicroseconds = 100000;
const size_t kMaxAllocationBytes = 64u << 20;
const int kMaxFrameSamples = 1 << 20;

// Sets the libraries' process-wide limits (largest single allocation, no log output);
// called once before the first file is opened.
void SetLibraryLimits();

struct PcmShape {
    int sampleRate = 0;
    int channels = 0;
    int bits = 0; // 8 (unsigned), 16, 24 or 32 (signed little-endian)

    int FrameBytes() const { return channels * (bits / 8); }
    bool operator==(const PcmShape &other) const
    {
        return sampleRate == other.sampleRate && channels == other.channels && bits == other.bits;
    }
    bool operator!=(const PcmShape &other) const { return !(*this == other); }
};

// The next shape to try when an output refuses shape: 16 bits, then stereo, then
// 44.1 kHz stereo 16 bits. False when nothing is left to try.
bool FallbackShape(const PcmShape &refused, PcmShape *next);

// What a file's header says. Texts are UTF-8, as the containers hold them.
struct TrackFacts {
    std::string title, artist, album, comment, year, genre;
    bool hasTags = false;
    int64_t lengthMs = -1;
    int bitrateKbps = 0;
    int sampleRate = 0;
    int channels = 0;
    bool vbr = false;
};

// The year in a date text: its first run of four digits, or the text when there is none.
std::string YearOfDate(const std::string &date);

class AvDecoder {
public:
    AvDecoder() = default;
    ~AvDecoder() { Close(); }
    AvDecoder(const AvDecoder &) = delete;
    AvDecoder &operator=(const AvDecoder &) = delete;

    // Opens input with the named demuxer (null: probe, within kProbeBytes) and reads its
    // header and the facts. With decode, also opens the decoder of its first audio stream and
    // decodes up to the first audio, so that SourceShape() is known. False when there is no
    // audio this build decodes.
    bool Open(ByteInput &input, const char *demuxer, bool decode);
    void Close();
    const TrackFacts &Facts() const { return facts_; }

    // The shape of the audio decoded next, in its own depth.
    PcmShape SourceShape() const { return sourceShape_; }
    // Produces audio in shape from now on. False when it cannot be converted to it.
    bool ProduceIn(const PcmShape &shape);
    PcmShape OutputShape() const { return outputShape_; }

    // Writes up to capacity bytes (whole frames) of PCM in the output shape. 0 at the end
    // of the stream, and also when the source's shape changed (a chained stream), which
    // ShapeChanged() then tells: the caller reopens in SourceShape() and calls ProduceIn().
    // Below 0 when decoding cannot go on.
    int Produce(char *buffer, int capacity);
    bool ShapeChanged() const { return pendingFrame_ && sourceShape_ != announcedShape_; }

    // Repositions to ms (clamped to the stream), exactly to the sample when the stream's
    // timestamps allow. Returns the position reached in ms.
    int64_t SeekMs(int64_t ms);

private:
    bool OpenDecoder();
    void ReadFacts(bool decoding);
    // The next decoded frame into frame_; false at the end or on a failure.
    bool NextFrame();
    bool ConfigureConversion();
    // Converts frame_ into held_, after the seek and gapless trimming.
    bool ConvertFrame();
    void FlushConversion();

    ByteInput *input_ = nullptr;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    int streamIndex_ = -1;
    TrackFacts facts_;
    PcmShape sourceShape_;
    PcmShape outputShape_;
    bool pendingFrame_ = false;  // frame_ holds a decoded frame not yet converted
    bool decoderDrained_ = false; // the end was sent to the decoder
    bool ended_ = false;
    bool dropNextFrame_ = false; // the next frame only primes the decoder (a chained stream's first)
    bool packed24_ = false; // 24-bit output: converted to 32 bits, then packed
    bool copyDirect_ = false; // the frame's bytes are already the output's
    std::vector<uint8_t> held_; // converted audio not yet handed out
    size_t heldOffset_ = 0;
    std::vector<uint8_t> scratch_;
    int64_t discardUntilSample_ = -1; // after a seek: samples before this are dropped
    int64_t validSamples_ = -1;       // iTunes gapless tag: samples after which the track ends
    int64_t samplesOut_ = 0;          // samples handed out since the start (or the seek target)
    int64_t firstPts_ = INT64_MIN;    // the timestamp of the first sample handed out
    PcmShape announcedShape_;          // the source's shape when ProduceIn() was called
    struct FrameLayout {
        int format = -1, sampleRate = 0, channels = 0;
        bool operator==(const FrameLayout &other) const
        {
            return format == other.format && sampleRate == other.sampleRate && channels == other.channels;
        }
    };
    FrameLayout convertedFrom_; // the frames the conversion is set up for
};

} // namespace in_av
