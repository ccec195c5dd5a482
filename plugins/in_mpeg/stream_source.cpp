#include "plugins/in_mpeg/stream_source.h"

#include <cstring>

namespace {

// Taken from the ring at a time.
constexpr size_t kReadBytes = 8 * 1024;

} // namespace

bool StreamSource::FeedMore() {
    bytes_.resize(kReadBytes);
    // At least a frame's worth, so that the thread wakes about once a frame and not for
    // every packet the server sends.
    size_t frame = size_t(first_.frameBytes) < kReadBytes ? size_t(first_.frameBytes) : kReadBytes;
    size_t got = stream_.Read(bytes_.data(), bytes_.size(), frame);
    return got > 0 && decoder_.Feed(bytes_.data(), got);
}

int StreamSource::Produce(char* buffer, int capacity) {
    const int frameBytes = Format().FrameBytes();
    int written = 0;
    while (!ended_ && capacity - written >= frameBytes) {
        int got = decoder_.Decode(buffer + written, capacity - written);
        if (got > 0) {
            written += got;
            continue;
        }
        // A station may send more junk than the decoder searches through: it starts afresh
        // on what follows, as a listener tuning in would.
        if (got < 0 && !Open()) {
            ended_ = true;
            break;
        }
        // Hand over what is ready rather than wait for the network in the middle of a chunk.
        if (written > 0 && !stream_.Ready()) break;
        if (!FeedMore()) ended_ = true;
    }
    if (written == 0 && stream_.Cancelled()) written = SilenceWhileStopping(buffer, capacity, frameBytes);
    return written;
}

int SilenceWhileStopping(char* buffer, int capacity, int frameBytes) {
    int written = capacity / frameBytes * frameBytes;
    std::memset(buffer, 0, size_t(written));
    return written;
}
