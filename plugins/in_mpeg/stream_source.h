// A network stream as PCM for the playback thread: MPEG frames taken whole from the
// stream's ring and decoded through the same codec path as files, as many at once as have
// arrived. A frame cut off by the end of the stream is dropped; bytes that are no frame of
// the stream are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/acm_stream.h"
#include "plugins/common/playback_thread.h"
#include "plugins/common/stream/http_stream.h"
#include "plugins/in_mpeg/mpeg_source.h"

class StreamSource : public tunari_plugin::PcmSource {
public:
    // first: the header of the stream's first frame, as the start found it.
    StreamSource(HttpStream& stream, const MpegFrameHeader& first) : stream_(stream), first_(first) {}
    bool Open() { return OpenMpegCodec(first_, codec_); }
    tunari_plugin::PcmFormat Format() const { return {first_.sampleRate, first_.channels, 16}; }

    int Produce(char* buffer, int capacity) override;
    // A stream cannot seek: it goes on where it is.
    int Seek(int) override { return 0; }
    void OutputHolds(int ms) override { stream_.OutputHolds(ms); }

private:
    // Makes at least bytes available from frameAt_; false at the end of the stream.
    bool Fill(size_t bytes);
    // True when a whole frame of this stream lies at `at` in what has arrived.
    bool WholeFrameAt(size_t at, MpegFrameHeader& header) const;
    // Appends what the codec gave, and what it still holds when its buffer came back full.
    void TakePcm();
    // Decodes the next frames into pcm_; false at the end of the stream.
    bool DecodeNextFrames();

    HttpStream& stream_;
    MpegFrameHeader first_;
    tunari_plugin::AcmStream codec_;
    std::vector<uint8_t> bytes_;
    size_t frameAt_ = 0;
    std::vector<char> pcm_;
    size_t pcmRead_ = 0;
    int failuresInARow_ = 0;
    bool flushed_ = false; // the codec was told the stream ends
};
