// A network stream as PCM for the playback thread: MPEG frames taken whole from the
// stream's ring and decoded through the same codec path as files. A frame cut off by the
// end of the stream is dropped; bytes that are no frame of the stream are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/playback_thread.h"
#include "plugins/in_mpeg/http_stream.h"
#include "plugins/in_mpeg/mpeg_source.h"

class StreamSource : public tunari_plugin::PcmSource {
public:
    // first: the header of the stream's first frame, as the start found it.
    StreamSource(HttpStream& stream, const MpegFrameHeader& first) : stream_(stream), first_(first) {}
    bool Open() { return decoder_.Open(first_); }
    tunari_plugin::PcmFormat Format() const { return {first_.sampleRate, first_.channels, 16}; }

    int Produce(char* buffer, int capacity) override;
    // A stream cannot seek: it goes on where it is.
    int Seek(int) override { return 0; }

private:
    // Makes at least bytes available from frameAt_; false at the end of the stream.
    bool Fill(size_t bytes);
    // Decodes the next frame into pcm_; false at the end of the stream.
    bool DecodeNextFrame();

    HttpStream& stream_;
    MpegFrameHeader first_;
    AcmFrameDecoder decoder_;
    std::vector<uint8_t> bytes_;
    size_t frameAt_ = 0;
    std::vector<char> pcm_;
    size_t pcmRead_ = 0;
    int failuresInARow_ = 0;
};
