// A station of a codec other than MPEG as PCM for the playback thread: the stream's ring
// read by FFmpeg's glue (plugins/common/av/) as an input that cannot seek, decoded as the
// file module decodes files; a chained Ogg stream that changes its shape reopens the output.
#pragma once

#include "plugins/common/av/av_decoder.h"
#include "plugins/common/playback_thread.h"
#include "plugins/common/stream/http_stream.h"

class AvStreamSource : public tunari_plugin::PcmSource {
public:
    // demuxer and shape: as the start found them.
    AvStreamSource(HttpStream& stream, const char* demuxer, const in_av::PcmShape& shape)
        : stream_(stream), input_(stream), demuxer_(demuxer), shape_(shape) {}
    tunari_plugin::PcmFormat Format() const { return {shape_.sampleRate, shape_.channels, shape_.bits}; }

    int Produce(char* buffer, int capacity) override;
    int Seek(int) override { return 0; }
    void OutputHolds(int ms) override { stream_.OutputHolds(ms); }
    bool NextFormat(tunari_plugin::PcmFormat* format) override;
    bool FallbackFormat(tunari_plugin::PcmFormat* format) override;

private:
    class StreamInput : public in_av::ByteInput {
    public:
        explicit StreamInput(HttpStream& stream) : stream_(stream) {}
        int Read(uint8_t* buffer, int bytes) override { return int(stream_.Read(buffer, size_t(bytes), 1)); }
        bool SeekTo(int64_t) override { return false; }
        int64_t Size() const override { return -1; }

    private:
        HttpStream& stream_;
    };

    HttpStream& stream_;
    StreamInput input_;
    const char* demuxer_;
    in_av::PcmShape shape_;  // what the output is opened in
    in_av::AvDecoder decoder_; // opened on the playback thread, where reading may wait
    bool opened_ = false;
    bool decoding_ = false;
};
