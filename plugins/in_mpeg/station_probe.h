// Where a station's audio starts and which decoder plays it: MPEG audio frames go to
// libmpg123 (as files do), ADTS AAC (HE-AAC too), Ogg (Vorbis, Opus, FLAC, Speex) and the
// other containers FFmpeg's glue reads from a stream to that glue. The Content-Type refuses
// what names a codec nothing here plays; otherwise the first bytes decide, the earliest
// start that the following frames confirm winning (a tie goes to the codec the type names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/common/av/av_decoder.h"
#include "plugins/common/stream/http_stream.h"
#include "plugins/in_mpeg/mpeg_frames.h"

enum class StationCodec { Mpeg, Av };

class StationProbe : public StreamProbe {
public:
    bool TakesType(const std::string& contentType) override;
    long FindStart(const uint8_t* audio, size_t size) override;
    size_t BytesPerSecond() const override { return bytesPerSecond_; }

    // Once the start is found:
    StationCodec codec = StationCodec::Mpeg;
    MpegFrameHeader first;          // an MPEG stream's first frame
    const char* demuxer = nullptr;  // the glue's demuxer for any other
    in_av::PcmShape shape;          // and the shape its first frame decodes to
    int bitrateKbps = 0;

private:
    // The earliest start of a container the glue reads: a confirmed ADTS frame, an Ogg
    // stream's first page, or another container at the very start; -1 for none yet,
    // kNotPlayed for an Ogg stream of a codec nothing decodes.
    long FindContainer(const uint8_t* audio, size_t size, const char** demuxer);
    // Decodes the first frame of what arrived from at, to learn its shape.
    bool LearnShape(const uint8_t* audio, size_t size, const char* demuxer);

    bool preferMpeg_ = true;
    size_t bytesPerSecond_ = 0;
    size_t triedAt_ = 0; // the size of what arrived when the glue last tried to decode it
};
