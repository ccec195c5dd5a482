#include "plugins/in_mpeg/mpeg_source.h"

namespace {

// Fed at a time: few reads of the file, and little held in the decoder.
constexpr size_t kFeedBytes = 32 * 1024;

} // namespace

bool MpegSource::Open(const char* name, tunari_plugin::LastSniffed<MpegFacts>& sniffed) {
    if (!file_.Open(name)) return false;
    if (!sniffed.Take(name, file_.Stamp(), &facts_)) LoadMpegFacts(file_, facts_);
    if (!facts_.layout.valid) return false;
    chunk_.resize(kFeedBytes);
    return Restart();
}

tunari_plugin::PcmFormat MpegSource::Format() const {
    return {facts_.layout.first.sampleRate, facts_.layout.first.channels, 16};
}

bool MpegSource::Restart() {
    position_ = facts_.layout.streamStart;
    ended_ = !decoder_.Open(facts_.layout.first.sampleRate, facts_.layout.first.channels);
    return !ended_;
}

bool MpegSource::FeedMore() {
    const uint64_t end = facts_.layout.audioEnd;
    if (position_ >= end) return false;
    int want = int(end - position_ < chunk_.size() ? end - position_ : chunk_.size());
    int got = file_.ReadAt(int64_t(position_), chunk_.data(), want);
    if (got <= 0 || !decoder_.Feed(chunk_.data(), size_t(got))) return false;
    position_ += uint64_t(got);
    return true;
}

int MpegSource::Produce(char* buffer, int capacity) {
    const int frameBytes = Format().FrameBytes();
    int written = 0;
    while (!ended_ && capacity - written >= frameBytes) {
        int got = decoder_.Decode(buffer + written, capacity - written);
        if (got > 0)
            written += got;
        else if (got < 0 || !FeedMore())
            ended_ = true;
    }
    return written;
}

int MpegSource::Seek(int ms) {
    const MpegLayout& layout = facts_.layout;
    int64_t length = layout.lengthMs > 0 ? layout.lengthMs : 0;
    int64_t target = ms < 0 ? 0 : ms > length ? length : ms;
    // From the start, a fresh decoder: nothing of the frames played before may sound.
    if (target == 0) {
        Restart();
        return 0;
    }
    const int64_t sample = target * layout.first.sampleRate / 1000;
    int64_t inputOffset = 0;
    MpegDecoder::SeekResult result = decoder_.Seek(sample, &inputOffset);
    // Right after the start the decoder has not met the first frame: it takes bytes until it
    // has, which the resync limit bounds.
    for (int64_t fed = 0; result == MpegDecoder::kSeekNeedsBytes && fed <= 2 * kResyncLimitBytes; fed += kFeedBytes) {
        if (!FeedMore()) break;
        result = decoder_.Seek(sample, &inputOffset);
    }
    ended_ = result != MpegDecoder::kSeekReady;
    if (!ended_) position_ = layout.streamStart + uint64_t(inputOffset);
    return int(target);
}
