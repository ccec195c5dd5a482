#include "plugins/common/av/av_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <stdio.h>
#include <string.h>

namespace in_av {
namespace {

// Decoding reads in large pieces; a look at the header alone (a playlist entry) needs little.
const int kDecodeBufferBytes = 32 * 1024;
const int kHeaderBufferBytes = 4 * 1024;
// A stream whose packets decode to nothing this many times in a row is taken as broken.
const int kMaxPacketsWithoutAudio = 2000;
const int kMaxStreams = 64;
// Opus asks for 80 ms of audio before a seek position; AAC and Vorbis need less.
const int64_t kSeekPrerollMs = 100;

int ReadInput(void *opaque, uint8_t *buffer, int bytes)
{
    int got = static_cast<ByteInput *>(opaque)->Read(buffer, bytes);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekInput(void *opaque, int64_t offset, int whence)
{
    ByteInput *input = static_cast<ByteInput *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return input->Size() >= 0 ? input->Size() : AVERROR(ENOSYS);
    if (whence == SEEK_END && input->Size() >= 0)
        offset += input->Size();
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    return input->SeekTo(offset) ? offset : AVERROR(EIO);
}

AVSampleFormat OutputSampleFormat(int bits)
{
    return bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

bool IsLossy(AVCodecID id)
{
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    return !descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS);
}

// The depth a frame's samples are given out in: their own integer depth, float as 24 bits
// where the codec is lossless (float PCM) and as 16 where it is lossy.
int NativeBits(AVSampleFormat format, int rawBits, bool lossy)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return 8;
    case AV_SAMPLE_FMT_S16:
        return rawBits > 0 && rawBits <= 8 ? 8 : 16;
    case AV_SAMPLE_FMT_S32:
        return rawBits > 0 && rawBits <= 8 ? 8 : rawBits > 0 && rawBits <= 16 ? 16 : 24;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        return lossy ? 16 : 24;
    default:
        return 24;
    }
}

const char *Tag(AVDictionary *first, AVDictionary *second, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(first, key, nullptr, 0);
    if (!entry || !*entry->value)
        entry = av_dict_get(second, key, nullptr, 0);
    return entry && *entry->value ? entry->value : nullptr;
}

void TakeTag(AVDictionary *first, AVDictionary *second, std::initializer_list<const char *> keys, std::string *text,
             bool *found)
{
    for (const char *key : keys) {
        if (const char *value = Tag(first, second, key)) {
            *text = value;
            *found = true;
            return;
        }
    }
}

bool IsVariableRate(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_GSM:
    case AV_CODEC_ID_MACE3:
    case AV_CODEC_ID_MACE6:
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return false;
    default:
        return !(id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT); // the PCM codecs
    }
}

// The total of valid samples in an iTunes gapless tag (" 00000000 priming padding total ..."),
// -1 when there is none.
int64_t GaplessTotal(AVDictionary *metadata)
{
    const AVDictionaryEntry *entry = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
    unsigned zero = 0, priming = 0, padding = 0;
    unsigned long long total = 0;
    if (!entry || sscanf(entry->value, " %x %x %x %llx", &zero, &priming, &padding, &total) != 4 || total == 0)
        return -1;
    return static_cast<int64_t>(total);
}

uint32_t ReadLe32(const uint8_t *bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24; }

// What the last page of an Ogg file says: its stream's serial number and its granule
// position (the samples of that stream up to its end), and the first page's serial.
struct OggEnd {
    uint32_t firstSerial = 0, lastSerial = 0;
    int64_t lastGranule = -1;
};

// Reads the first page's header and the last page (looked for in the file's last 8 KiB, then
// in the last 64 KiB, the largest page there is); false when there is none.
bool ReadOggEnd(AVIOContext *io, OggEnd *end)
{
    const int kOggHeaderBytes = 27;
    int64_t size = avio_size(io), resume = avio_tell(io);
    if (size <= kOggHeaderBytes || resume < 0)
        return false;
    uint8_t first[kOggHeaderBytes] = {};
    bool found = avio_seek(io, 0, SEEK_SET) == 0 && avio_read(io, first, sizeof first) == sizeof first &&
                 memcmp(first, "OggS", 4) == 0;
    for (int64_t span : {int64_t(8192), int64_t(65536)}) {
        if (!found)
            break;
        std::vector<uint8_t> tail(static_cast<size_t>(size < span ? size : span));
        found = avio_seek(io, size - static_cast<int64_t>(tail.size()), SEEK_SET) >= 0 &&
                avio_read(io, tail.data(), static_cast<int>(tail.size())) == static_cast<int>(tail.size());
        for (size_t at = tail.size() - kOggHeaderBytes + 1; found && at-- > 0;) {
            if (memcmp(tail.data() + at, "OggS", 4) != 0)
                continue;
            end->firstSerial = ReadLe32(first + 14);
            end->lastSerial = ReadLe32(tail.data() + at + 14);
            end->lastGranule = static_cast<int64_t>(ReadLe32(tail.data() + at + 6)) |
                               static_cast<int64_t>(ReadLe32(tail.data() + at + 10)) << 32;
            avio_seek(io, resume, SEEK_SET);
            return true;
        }
        if (size <= span)
            break;
    }
    avio_seek(io, resume, SEEK_SET);
    return false;
}

// FLAC's demuxer leaves the rate and channel count to its parser, which only a look at the
// frames runs; the STREAMINFO block it keeps as extradata holds both (after 10 bytes of
// block and frame sizes: 20 bits of rate, 3 of channels less one).
void TakeFlacStreamInfo(AVCodecParameters *parameters)
{
    if (parameters->codec_id != AV_CODEC_ID_FLAC || parameters->sample_rate > 0 || parameters->extradata_size < 18)
        return;
    const uint8_t *info = parameters->extradata + 10;
    int rate = info[0] << 12 | info[1] << 4 | info[2] >> 4;
    if (rate <= 0)
        return;
    parameters->sample_rate = rate;
    av_channel_layout_uninit(&parameters->ch_layout);
    av_channel_layout_default(&parameters->ch_layout, ((info[2] >> 1) & 7) + 1);
}

} // namespace

void SetLibraryLimits()
{
    av_max_alloc(kMaxAllocationBytes);
    av_log_set_level(AV_LOG_QUIET);
}

bool FallbackShape(const PcmShape &refused, PcmShape *next)
{
    PcmShape shape = refused;
    if (shape.bits != 16)
        shape.bits = 16;
    else if (shape.channels > 2)
        shape.channels = 2;
    else if (shape.sampleRate != 44100 || shape.channels != 2)
        shape = PcmShape{44100, 2, 16};
    else
        return false;
    *next = shape;
    return true;
}

std::string YearOfDate(const std::string &date)
{
    for (size_t at = 0; at + 4 <= date.size(); ++at) {
        size_t digits = 0;
        while (digits < 4 && date[at + digits] >= '0' && date[at + digits] <= '9')
            ++digits;
        if (digits == 4)
            return date.substr(at, 4);
    }
    return date;
}

bool AvDecoder::Open(ByteInput &input, const char *demuxer, bool decode)
{
    Close();
    input_ = &input;
    const AVInputFormat *format = demuxer ? av_find_input_format(demuxer) : nullptr;
    if (demuxer && !format)
        return false;
    format_ = avformat_alloc_context();
    int bufferBytes = decode ? kDecodeBufferBytes : kHeaderBufferBytes;
    uint8_t *buffer = static_cast<uint8_t *>(av_malloc(bufferBytes));
    AVIOContext *io = buffer ? avio_alloc_context(buffer, bufferBytes, 0, input_, ReadInput, nullptr, SeekInput)
                             : nullptr;
    if (!format_ || !io) {
        if (io)
            avio_context_free(&io);
        else
            av_free(buffer);
        Close();
        return false;
    }
    io->seekable = input.Size() >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->probesize = kProbeBytes;
    format_->format_probesize = static_cast<int>(kProbeBytes);
    // A stream arrives in real time: a look at its frames waits for them to arrive, so it
    // stops at the first ones that tell what a file's header would.
    format_->max_analyze_duration = input.Size() >= 0 ? kAnalyzeMicroseconds : kStreamAnalyzeMicroseconds;
    format_->max_streams = kMaxStreams;
    format_->max_index_size = 1 << 20;
    format_->max_picture_buffer = 4 << 20;
    // The Ogg reader searches the file's end for the length only where it can seek; a look at
    // the header alone finds it more cheaply (ReadFacts).
    bool oggHeaderOnly = !decode && demuxer && !strcmp(demuxer, "ogg");
    if (oggHeaderOnly)
        io->seekable = 0;
    if (avformat_open_input(&format_, nullptr, format, nullptr) < 0) {
        // The context is freed on failure; the I/O context and its buffer are ours.
        format_ = nullptr;
        av_freep(&io->buffer);
        avio_context_free(&io);
        Close();
        return false;
    }
    io->seekable = input.Size() >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    // The best audio stream is chosen among those whose rate and channels are known; a FLAC
    // file's become known from its STREAMINFO.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        TakeFlacStreamInfo(format_->streams[i]->codecpar);
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Raw streams (ADTS, AC-3) know their rate and length only after a look at their frames;
    // the containers' headers give them at once, and that look costs more than all the rest.
    AVStream *stream = streamIndex_ >= 0 ? format_->streams[streamIndex_] : nullptr;
    if (!stream || stream->codecpar->sample_rate <= 0 ||
        (stream->duration == AV_NOPTS_VALUE && format_->duration == AV_NOPTS_VALUE && !oggHeaderOnly)) {
        avformat_find_stream_info(format_, nullptr);
        streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (streamIndex_ < 0 || !avcodec_find_decoder(format_->streams[streamIndex_]->codecpar->codec_id)) {
        Close();
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    ReadFacts(decode);
    if (!decode)
        return true;
    if (!OpenDecoder() || !NextFrame()) {
        Close();
        return false;
    }
    return true;
}

void AvDecoder::ReadFacts(bool decoding)
{
    AVStream *stream = format_->streams[streamIndex_];
    AVCodecParameters *parameters = stream->codecpar;
    facts_ = TrackFacts();
    AVDictionary *file = format_->metadata, *track = stream->metadata;
    TakeTag(file, track, {"title"}, &facts_.title, &facts_.hasTags);
    TakeTag(file, track, {"artist", "album_artist", "author"}, &facts_.artist, &facts_.hasTags);
    TakeTag(file, track, {"album"}, &facts_.album, &facts_.hasTags);
    TakeTag(file, track, {"comment", "description"}, &facts_.comment, &facts_.hasTags);
    TakeTag(file, track, {"genre"}, &facts_.genre, &facts_.hasTags);
    std::string date;
    TakeTag(file, track, {"date", "year", "originaldate"}, &date, &facts_.hasTags);
    facts_.year = YearOfDate(date);

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        facts_.lengthMs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        facts_.lengthMs = av_rescale(format_->duration, 1000, AV_TIME_BASE);
    // The track's own length, where the library leaves samples beyond it: an M4A's edit list
    // (the library trims only its start), else its iTunes gapless tag; the last granule of an
    // Ogg Vorbis file that holds one stream (the library misses some final pages' trimming).
    validSamples_ = GaplessTotal(file);
    OggEnd oggEnd;
    bool ogg = !strcmp(format_->iformat->name, "ogg") && ReadOggEnd(format_->pb, &oggEnd);
    bool lengthFromContainer = strstr(format_->iformat->name, "mov") ||
                               (decoding && ogg && parameters->codec_id == AV_CODEC_ID_VORBIS &&
                                oggEnd.firstSerial == oggEnd.lastSerial);
    if (validSamples_ < 0 && lengthFromContainer && stream->duration > 0 && parameters->sample_rate > 0)
        validSamples_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, parameters->sample_rate});
    if (validSamples_ > 0 && parameters->sample_rate > 0)
        facts_.lengthMs = validSamples_ * 1000 / parameters->sample_rate;
    // A look at an Ogg header alone leaves the library's search of the file's end out (it
    // checks every page of the last 64 KiB): the last page's granule gives the length, less
    // the pre-skip of an Opus stream.
    if (!decoding && ogg && facts_.lengthMs < 0 && parameters->sample_rate > 0 && oggEnd.lastGranule > 0) {
        int64_t samples = oggEnd.lastGranule - parameters->initial_padding;
        facts_.lengthMs = samples > 0 ? av_rescale(samples, 1000, parameters->sample_rate) : -1;
    }

    int64_t bitrate = parameters->bit_rate;
    if (bitrate <= 0 && facts_.lengthMs > 0 && input_->Size() > 0)
        bitrate = input_->Size() * 8000 / facts_.lengthMs;
    if (bitrate <= 0)
        bitrate = format_->bit_rate;
    facts_.bitrateKbps = bitrate > 0 ? static_cast<int>((bitrate + 500) / 1000) : 0;
    facts_.sampleRate = parameters->sample_rate;
    facts_.channels = parameters->ch_layout.nb_channels;
    facts_.vbr = IsVariableRate(parameters->codec_id);
}

bool AvDecoder::OpenDecoder()
{
    AVStream *stream = format_->streams[streamIndex_];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0)
        return false;
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = 1;
    codec_->max_samples = kMaxFrameSamples;
    return avcodec_open2(codec_, decoder, nullptr) >= 0;
}

void AvDecoder::Close()
{
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_) {
        AVIOContext *io = format_->pb;
        avformat_close_input(&format_);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
    input_ = nullptr;
    streamIndex_ = -1;
    facts_ = TrackFacts();
    sourceShape_ = PcmShape();
    outputShape_ = PcmShape();
    pendingFrame_ = decoderDrained_ = ended_ = packed24_ = copyDirect_ = dropNextFrame_ = false;
    held_.clear();
    heldOffset_ = 0;
    discardUntilSample_ = -1;
    validSamples_ = -1;
    samplesOut_ = 0;
    firstPts_ = AV_NOPTS_VALUE;
    announcedShape_ = PcmShape();
    convertedFrom_ = FrameLayout();
}

bool AvDecoder::NextFrame()
{
    pendingFrame_ = false;
    for (int emptyPackets = 0; emptyPackets < kMaxPacketsWithoutAudio;) {
        int result = avcodec_receive_frame(codec_, frame_);
        if (result >= 0) {
            if (frame_->nb_samples <= 0 || frame_->ch_layout.nb_channels <= 0 || frame_->sample_rate <= 0 ||
                dropNextFrame_) {
                dropNextFrame_ = false;
                av_frame_unref(frame_);
                continue;
            }
            pendingFrame_ = true;
            if (firstPts_ == AV_NOPTS_VALUE)
                firstPts_ = frame_->best_effort_timestamp;
            PcmShape shape{frame_->sample_rate, frame_->ch_layout.nb_channels,
                           NativeBits(static_cast<AVSampleFormat>(frame_->format), codec_->bits_per_raw_sample,
                                      IsLossy(codec_->codec_id))};
            sourceShape_ = shape;
            return true;
        }
        if (result == AVERROR_EOF || decoderDrained_)
            return false;
        if (result != AVERROR(EAGAIN))
            return false;
        int read = av_read_frame(format_, packet_);
        if (read < 0) {
            avcodec_send_packet(codec_, nullptr);
            decoderDrained_ = true;
            continue;
        }
        if (packet_->stream_index == streamIndex_) {
            // A chained Ogg Vorbis stream starts with its headers in band; the decoder then
            // gives out its first audio packet, which only primes the overlap (the library's
            // decoder drops it at the start of a file only).
            if (codec_->codec_id == AV_CODEC_ID_VORBIS && packet_->size > 7 && packet_->data[0] == 1)
                dropNextFrame_ = true;
            // A packet the decoder rejects is skipped, as a damaged frame is.
            avcodec_send_packet(codec_, packet_);
            ++emptyPackets;
        }
        av_packet_unref(packet_);
    }
    return false;
}

bool AvDecoder::ProduceIn(const PcmShape &shape)
{
    if (!codec_ || shape.channels < 1 || shape.sampleRate <= 0 ||
        (shape.bits != 8 && shape.bits != 16 && shape.bits != 24 && shape.bits != 32))
        return false;
    outputShape_ = shape;
    announcedShape_ = sourceShape_;
    held_.clear();
    heldOffset_ = 0;
    // The conversion is set up anew for the next frame, whatever the last one was.
    swr_free(&swr_);
    convertedFrom_ = FrameLayout();
    return !pendingFrame_ || ConfigureConversion();
}

bool AvDecoder::ConfigureConversion()
{
    swr_free(&swr_);
    AVSampleFormat in = static_cast<AVSampleFormat>(frame_->format);
    convertedFrom_ = {frame_->format, frame_->sample_rate, frame_->ch_layout.nb_channels};
    AVSampleFormat out = OutputSampleFormat(outputShape_.bits);
    packed24_ = outputShape_.bits == 24;
    copyDirect_ = in == out && !packed24_ && frame_->sample_rate == outputShape_.sampleRate &&
                  frame_->ch_layout.nb_channels == outputShape_.channels;
    if (copyDirect_)
        return true;
    AVChannelLayout inLayout = {}, outLayout = {};
    if (av_channel_layout_copy(&inLayout, &frame_->ch_layout) < 0)
        return false;
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, inLayout.nb_channels);
    if (outputShape_.channels == inLayout.nb_channels)
        av_channel_layout_copy(&outLayout, &inLayout);
    else
        av_channel_layout_default(&outLayout, outputShape_.channels);
    int result = swr_alloc_set_opts2(&swr_, &outLayout, out, outputShape_.sampleRate, &inLayout, in,
                                     frame_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (result < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    return true;
}

bool AvDecoder::ConvertFrame()
{
    int channels = outputShape_.channels;
    int sampleBytes = outputShape_.bits == 24 ? 4 : outputShape_.bits / 8;
    int frames = frame_->nb_samples;
    const uint8_t *converted = nullptr;
    if (copyDirect_) {
        converted = frame_->extended_data[0];
    } else {
        int room = swr_get_out_samples(swr_, frames);
        if (room <= 0)
            return room == 0;
        scratch_.resize(static_cast<size_t>(room) * channels * sampleBytes);
        uint8_t *out = scratch_.data();
        frames = swr_convert(swr_, &out, room, const_cast<const uint8_t **>(frame_->extended_data), frame_->nb_samples);
        if (frames < 0)
            return false;
        converted = scratch_.data();
    }
    // After a seek, the samples before the target are dropped; a gapless tag ends the track.
    int64_t skip = 0;
    if (discardUntilSample_ > 0 && frame_->best_effort_timestamp != AV_NOPTS_VALUE && firstPts_ != AV_NOPTS_VALUE) {
        AVStream *stream = format_->streams[streamIndex_];
        int64_t first = av_rescale_q(frame_->best_effort_timestamp - firstPts_, stream->time_base,
                                     AVRational{1, outputShape_.sampleRate});
        skip = discardUntilSample_ - first;
        if (skip >= frames)
            return true;
        if (skip < 0)
            skip = 0;
    }
    discardUntilSample_ = -1;
    int64_t keep = frames - skip;
    if (validSamples_ > 0 && frame_->sample_rate == outputShape_.sampleRate && samplesOut_ + keep > validSamples_)
        keep = validSamples_ > samplesOut_ ? validSamples_ - samplesOut_ : 0;
    samplesOut_ += keep;
    const uint8_t *from = converted + skip * channels * sampleBytes;
    size_t values = static_cast<size_t>(keep) * channels;
    if (packed24_) {
        size_t at = held_.size();
        held_.resize(at + values * 3);
        uint8_t *to = held_.data() + at;
        for (size_t i = 0; i < values; ++i, from += 4, to += 3) {
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
        }
    } else {
        held_.insert(held_.end(), from, from + values * sampleBytes);
    }
    return true;
}

void AvDecoder::FlushConversion()
{
    if (!swr_ || swr_get_delay(swr_, outputShape_.sampleRate) <= 0)
        return;
    int room = swr_get_out_samples(swr_, 0);
    if (room <= 0)
        return;
    int sampleBytes = packed24_ ? 4 : outputShape_.bits / 8;
    scratch_.resize(static_cast<size_t>(room) * outputShape_.channels * sampleBytes);
    uint8_t *out = scratch_.data();
    int frames = swr_convert(swr_, &out, room, nullptr, 0);
    if (frames <= 0)
        return;
    size_t values = static_cast<size_t>(frames) * outputShape_.channels;
    const uint8_t *from = scratch_.data();
    if (packed24_) {
        for (size_t i = 0; i < values; ++i, from += 4)
            held_.insert(held_.end(), from + 1, from + 4);
    } else {
        held_.insert(held_.end(), from, from + values * sampleBytes);
    }
}

int AvDecoder::Produce(char *buffer, int capacity)
{
    if (!codec_ || outputShape_.channels <= 0)
        return -1;
    int frameBytes = outputShape_.FrameBytes();
    capacity -= capacity % frameBytes;
    int written = 0;
    while (written < capacity) {
        if (heldOffset_ < held_.size()) {
            size_t count = held_.size() - heldOffset_;
            if (count > static_cast<size_t>(capacity - written))
                count = static_cast<size_t>(capacity - written);
            memcpy(buffer + written, held_.data() + heldOffset_, count);
            heldOffset_ += count;
            written += static_cast<int>(count);
            continue;
        }
        held_.clear();
        heldOffset_ = 0;
        if (ended_)
            break;
        if (!pendingFrame_ && !NextFrame()) {
            ended_ = true;
            FlushConversion();
            continue;
        }
        if (ShapeChanged())
            break; // the stream goes on in another shape: the caller reopens in it
        FrameLayout layout{frame_->format, frame_->sample_rate, frame_->ch_layout.nb_channels};
        if (!(layout == convertedFrom_) && !ConfigureConversion())
            return written > 0 ? written : -1;
        bool converted = ConvertFrame();
        av_frame_unref(frame_);
        pendingFrame_ = false;
        if (!converted)
            return written > 0 ? written : -1;
    }
    return written;
}

int64_t AvDecoder::SeekMs(int64_t ms)
{
    if (!codec_)
        return 0;
    if (ms < 0)
        ms = 0;
    if (facts_.lengthMs > 0 && ms > facts_.lengthMs)
        ms = facts_.lengthMs;
    AVStream *stream = format_->streams[streamIndex_];
    // A lossy decoder needs the frames before the position to rebuild it (their overlap):
    // the seek lands that much earlier, and what lies before the position is dropped.
    int64_t prerollMs = IsLossy(codec_->codec_id) ? kSeekPrerollMs : 0;
    int64_t from = ms > prerollMs ? ms - prerollMs : 0;
    int64_t target = (firstPts_ != AV_NOPTS_VALUE ? firstPts_ : 0) + av_rescale_q(from, AVRational{1, 1000}, stream->time_base);
    if (av_seek_frame(format_, streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, streamIndex_, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return ms;
    avcodec_flush_buffers(codec_);
    if (swr_)
        swr_init(swr_); // drops what it held of the old position
    av_frame_unref(frame_);
    pendingFrame_ = decoderDrained_ = ended_ = dropNextFrame_ = false;
    held_.clear();
    heldOffset_ = 0;
    int rate = outputShape_.sampleRate > 0 ? outputShape_.sampleRate : sourceShape_.sampleRate;
    discardUntilSample_ = rate > 0 ? ms * rate / 1000 : -1;
    samplesOut_ = discardUntilSample_ > 0 ? discardUntilSample_ : 0;
    return ms;
}

} // namespace in_av
