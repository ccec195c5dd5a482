// A network stream as PCM for the playback thread: the bytes of the stream's ring fed to
// libmpg123 as they arrive, as many at once as have arrived. A frame cut off by the end of
// the stream is not played; bytes that are no frame of the stream are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/playback_thread.h"
#include "plugins/common/stream/http_stream.h"
#include "plugins/in_mpeg/mpeg_decoder.h"
#include "plugins/in_mpeg/mpeg_frames.h"

// A stop cancels the stream just before it stops the playback thread: a source that has
// nothing because of it gives silence until then, so that the thread does not take the stop
// for the stream's end and report it. Returns the bytes written.
int SilenceWhileStopping(char* buffer, int capacity, int frameBytes);

class StreamSource : public tunari_plugin::PcmSource {
public:
    // first: the header of the stream's first frame, as the start found it.
    StreamSource(HttpStream& stream, const MpegFrameHeader& first) : stream_(stream), first_(first) {}
    bool Open() { return decoder_.Open(first_.sampleRate, first_.channels); }
    tunari_plugin::PcmFormat Format() const { return {first_.sampleRate, first_.channels, 16}; }

    int Produce(char* buffer, int capacity) override;
    // A stream cannot seek: it goes on where it is.
    int Seek(int) override { return 0; }
    void OutputHolds(int ms) override { stream_.OutputHolds(ms); }

private:
    // Hands the decoder what has arrived (waiting for something); false at the end.
    bool FeedMore();

    HttpStream& stream_;
    MpegFrameHeader first_;
    MpegDecoder decoder_;
    std::vector<uint8_t> bytes_;
    bool ended_ = false;
};
