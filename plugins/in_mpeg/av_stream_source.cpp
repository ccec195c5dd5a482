/*
 * Pulls PCM from a live stream for the playback thread: the decoder opens on the first read, and a
 * new shape is adopted only after the decoder accepts it.
 */
#include "plugins/in_mpeg/av_stream_source.h"

#include "plugins/in_mpeg/stream_source.h"

int AvStreamSource::Produce(char* buffer, int capacity) {
    // The open is tried once: after a failure decoding_ stays false and the decoder is not asked
    // again.
    if (!opened_) {
        opened_ = true;
        decoding_ = decoder_.Open(input_, demuxer_, true) && decoder_.ProduceIn(shape_);
    }
    int written = decoding_ ? decoder_.Produce(buffer, capacity) : 0;
    if (written <= 0 && stream_.Cancelled()) return SilenceWhileStopping(buffer, capacity, Format().FrameBytes());
    return written;
}

bool AvStreamSource::NextFormat(tunari_plugin::PcmFormat* format) {
    // shape_ is left alone on refusal, so Format() keeps describing the current output.
    if (!decoding_ || !decoder_.ShapeChanged() || !decoder_.ProduceIn(decoder_.SourceShape())) return false;
    shape_ = decoder_.OutputShape();
    *format = Format();
    return true;
}

bool AvStreamSource::FallbackFormat(tunari_plugin::PcmFormat* format) {
    in_av::PcmShape next;
    if (!in_av::FallbackShape({format->sampleRate, format->channels, format->bitsPerSample}, &next)) return false;
    // Before the first read the decoder is not open yet: it opens in the shape asked for.
    if (opened_ && !decoder_.ProduceIn(next)) return false;
    shape_ = next;
    *format = Format();
    return true;
}
