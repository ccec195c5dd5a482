#include "plugins/in_mpeg/stream_source.h"

#include <cstring>

namespace {

// Taken from the ring at a time.
constexpr size_t kReadBytes = 8 * 1024;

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

bool StreamSource::WholeFrameAt(size_t at, MpegFrameHeader& header) const {
    return at + kMpegHeaderBytes <= bytes_.size() && IsStreamFrame(bytes_.data() + at, kMpegHeaderBytes, first_, header) && at + size_t(header.frameBytes) <= bytes_.size();
}

void StreamSource::TakePcm() {
    pcm_.insert(pcm_.end(), codec_.Pcm(), codec_.Pcm() + codec_.PcmBytes());
    for (int more = 0; more < kMaxFailuresInARow && codec_.PcmFull() && codec_.Convert(0, false); ++more)
        pcm_.insert(pcm_.end(), codec_.Pcm(), codec_.Pcm() + codec_.PcmBytes());
}

bool StreamSource::DecodeNextFrames() {
    while (failuresInARow_ < kMaxFailuresInARow) {
        MpegFrameHeader header;
        bool more = Fill(kMpegHeaderBytes);
        if (more && !IsStreamFrame(bytes_.data() + frameAt_, kMpegHeaderBytes, first_, header)) {
            // Not a frame of this stream: look for the next one in what has arrived.
            if (!Fill(2 * kMaxFrameBytes)) return false;
            long at = FindStreamFrame(bytes_.data(), bytes_.size(), frameAt_ + 1, first_, header);
            frameAt_ = at >= 0 ? size_t(at) : bytes_.size() - kMaxFrameBytes;
            continue;
        }
        more = more && Fill(size_t(header.frameBytes)); // a frame cut off by the end is dropped
        if (!more) {
            // The end: what the codec still holds, once.
            if (flushed_ || stream_.Cancelled()) return false;
            flushed_ = true;
            if (codec_.Convert(0, true)) TakePcm();
            return !pcm_.empty();
        }
        DWORD bytes = 0;
        while (WholeFrameAt(frameAt_, header) && bytes + DWORD(header.frameBytes) <= codec_.SourceCapacity()) {
            std::memcpy(codec_.Source() + bytes, bytes_.data() + frameAt_, size_t(header.frameBytes));
            bytes += DWORD(header.frameBytes);
            frameAt_ += size_t(header.frameBytes);
        }
        bool converted = codec_.Convert(bytes, false);
        failuresInARow_ = converted ? 0 : failuresInARow_ + 1;
        if (converted) TakePcm();
        if (!pcm_.empty()) return true;
    }
    return false;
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
            if (!DecodeNextFrames()) break;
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
