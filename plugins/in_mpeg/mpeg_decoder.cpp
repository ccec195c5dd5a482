#include "plugins/in_mpeg/mpeg_decoder.h"

#include <mpg123.h>

#include <cstdio>
#include <limits>

namespace {

// Reads that give neither audio nor a request for more bytes (frames the gapless start
// trims away whole) before Decode() asks for more bytes anyway: it never spins.
constexpr int kMaxEmptyReads = 64;

} // namespace

MpegDecoder::~MpegDecoder() { Close(); }

void MpegDecoder::Close() {
    if (handle_) mpg123_delete(handle_);
    handle_ = nullptr;
}

bool MpegDecoder::Open(int sampleRate, int channels) {
    // A new handle each time: reopening a feed keeps the synthesis state of the frames
    // before, which a seek to the start must not hear.
    Close();
    if (channels != 1 && channels != 2) return false;
    mpg123_init();
    handle_ = mpg123_new(nullptr, nullptr);
    if (!handle_) return false;
    // The tags are read by the module itself: the decoder only steps over an ID3v2 tag.
    bool ready = mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0) == MPG123_OK &&
                 mpg123_param(handle_, MPG123_RESYNC_LIMIT, kResyncLimitBytes, 0) == MPG123_OK &&
                 mpg123_format_none(handle_) == MPG123_OK;
    // Every rate and channel count it decodes, as they are, in 16 bits: its conversions to
    // other rates hung on a hostile stream, and a frame of another format ends the stream.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; ready && i < rateCount; ++i)
        ready = mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    ready = ready && mpg123_open_feed(handle_) == MPG123_OK;
    if (!ready) {
        Close();
        return false;
    }
    decoding_ = false;
    sampleRate_ = sampleRate;
    channels_ = channels;
    return true;
}

bool MpegDecoder::Feed(const uint8_t* data, size_t bytes) {
    return handle_ && mpg123_feed(handle_, data, bytes) == MPG123_OK;
}

int MpegDecoder::Decode(char* out, int capacity) {
    if (!handle_) return -1;
    const int frameBytes = channels_ * 2;
    const size_t room = capacity > 0 ? size_t(capacity / frameBytes * frameBytes) : 0;
    if (room == 0) return 0;
    for (int reads = 0; reads < kMaxEmptyReads; ++reads) {
        size_t done = 0;
        int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out), room, &done);
        // On a hostile stream it once gave a part of a sample frame: that is no audio of the
        // format asked for, and the stream ends there.
        if (done % size_t(frameBytes) != 0) return -1;
        if (done > 0) {
            decoding_ = true;
            return int(done);
        }
        if (result == MPG123_NEED_MORE) return 0;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            if (rate != sampleRate_ || channels != channels_ || encoding != MPG123_ENC_SIGNED_16) return -1;
            continue;
        }
        if (result != MPG123_OK) return -1;
    }
    return 0;
}

MpegDecoder::SeekResult MpegDecoder::Seek(int64_t sample, int64_t* inputOffset) {
    if (!handle_ || sample < 0 || sample > int64_t(std::numeric_limits<off_t>::max())) return kSeekFailed;
    // A seek before any audio was decoded primes the decoder wrongly (what follows it is off
    // by dozens of steps): one sample frame is decoded first, and dropped.
    if (!decoding_) {
        char first[4];
        int got = Decode(first, channels_ * 2);
        if (got == 0) return kSeekNeedsBytes;
        if (got < 0) return kSeekFailed;
    }
    off_t input = 0;
    off_t result = mpg123_feedseek(handle_, off_t(sample), SEEK_SET, &input);
    if (result == MPG123_NEED_MORE) return kSeekNeedsBytes;
    if (result < 0 || input < 0) return kSeekFailed;
    *inputOffset = int64_t(input);
    return kSeekReady;
}
