// Decoding MPEG audio (MPEG 1, 2 and 2.5, Layers I, II and III) with libmpg123 from bytes
// handed over in stream order, to 16-bit PCM of one format chosen at the start. No platform
// calls: the native build fuzzes it as the module uses it.
#pragma once

#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

// Bytes without a frame after which the decoder gives up, so that damage (or a file that is
// no MPEG audio after its first frames) ends decoding instead of being searched to its end.
// Larger than any frame and than the junk encoders leave between their frames.
constexpr long kResyncLimitBytes = 64 * 1024;

class MpegDecoder {
public:
    MpegDecoder() = default;
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Starts (or starts afresh) a stream whose bytes are fed from its first frame on, of
    // sampleRate and channels (1 or 2), which its PCM keeps: the stream ends where frames of
    // another rate or channel count begin. A LAME/Info tag in the first frame trims the
    // encoder's and the decoder's delay and the padding at the end (gapless). False when it
    // cannot start.
    bool Open(int sampleRate, int channels);
    // Hands over the next bytes of the stream. False when the decoder could not take them.
    bool Feed(const uint8_t* data, size_t bytes);
    // Decodes into out, at most capacity bytes (whole sample frames). Returns the bytes
    // written; 0 when it needs more bytes first; -1 when the stream ends here: its end was
    // reached, or damage longer than kResyncLimitBytes, or frames of another format.
    int Decode(char* out, int capacity);
    // Moves so that the next Decode() starts exactly at sample (per channel, counted in the
    // trimmed output), reading past frames from the last one its index knows. kSeekReady:
    // the bytes fed next must be those from *inputOffset on (counted from the first byte fed
    // after Open). kSeekNeedsBytes: it has not seen the first frame yet; feed the next bytes
    // and ask again. kSeekFailed: it cannot seek, and the stream ends.
    enum SeekResult { kSeekReady, kSeekNeedsBytes, kSeekFailed };
    SeekResult Seek(int64_t sample, int64_t* inputOffset);

private:
    void Close();

    mpg123_handle_struct* handle_ = nullptr;
    bool decoding_ = false; // audio came out since Open()
    long sampleRate_ = 0;
    int channels_ = 1;
};
