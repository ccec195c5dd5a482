#include "plugins/in_mpeg/stream_source.h"

#include <cstring>

namespace {

// Taken from the ring at a time.
constexpr size_t kReadBytes = 8 * 1024;
// The largest MPEG audio frame there is.
constexpr size_t kMaxFrameBytes = 1441;
// Frames the codec may refuse one after another before the stream counts as unplayable.
constexpr int kMaxFailuresInARow = 8;

} // namespace

bool StreamSource::Fill(size_t bytes) {
    if (frameAt_ > 0 && frameAt_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + long(frameAt_));
        frameAt_ = 0;
    }
    while (bytes_.size() - frameAt_ < bytes) {
        size_t had = bytes_.size();
        size_t missing = bytes - (had - frameAt_);
        bytes_.resize(had + kReadBytes);
        size_t got = stream_.Read(bytes_.data() + had, kReadBytes, missing);
        bytes_.resize(had + got);
        if (got == 0) return false;
    }
    return true;
}

bool StreamSource::DecodeNextFrame() {
    for (;;) {
        if (!Fill(kMpegHeaderBytes)) return false;
        MpegFrameHeader header;
        if (!ParseFrameHeader(bytes_.data() + frameAt_, kMpegHeaderBytes, header) ||
            !SameStream(first_, header)) {
            // Not a frame of this stream: look for the next one in what has arrived.
            if (!Fill(2 * kMaxFrameBytes)) return false;
            long at = FindFrameSync(bytes_.data(), bytes_.size(), frameAt_ + 1, 1, header);
            while (at >= 0 && !SameStream(first_, header))
                at = FindFrameSync(bytes_.data(), bytes_.size(), size_t(at) + 1, 1, header);
            frameAt_ = at >= 0 ? size_t(at) : bytes_.size() - kMaxFrameBytes;
            continue;
        }
        if (!Fill(size_t(header.frameBytes))) return false; // cut off by the end: dropped
        size_t before = pcm_.size();
        bool decoded = decoder_.Decode(bytes_.data() + frameAt_, header.frameBytes, pcm_);
        frameAt_ += size_t(header.frameBytes);
        failuresInARow_ = decoded ? 0 : failuresInARow_ + 1;
        if (failuresInARow_ >= kMaxFailuresInARow) return false;
        if (decoded && pcm_.size() > before) return true;
    }
}

int StreamSource::Produce(char* buffer, int capacity) {
    const int frameBytes = Format().FrameBytes();
    int written = 0;
    while (capacity - written >= frameBytes) {
        if (pcmRead_ >= pcm_.size()) {
            pcm_.clear();
            pcmRead_ = 0;
            // Hand over what is ready rather than wait for the network in the middle of a chunk.
            if (written > 0 && !stream_.Ready()) break;
            if (!DecodeNextFrame()) break;
        }
        size_t take = pcm_.size() - pcmRead_;
        size_t room = size_t(capacity - written) / size_t(frameBytes) * size_t(frameBytes);
        if (take > room) take = room;
        std::memcpy(buffer + written, pcm_.data() + pcmRead_, take);
        pcmRead_ += take;
        written += int(take);
    }
    if (written == 0 && stream_.Cancelled()) {
        // A stop cancels the stream just before it stops the playback thread: silence until
        // then, so that the thread does not take the stop for the stream's end and report it.
        written = capacity / frameBytes * frameBytes;
        std::memset(buffer, 0, size_t(written));
    }
    return written;
}
