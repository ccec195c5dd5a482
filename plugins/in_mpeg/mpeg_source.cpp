#include "plugins/in_mpeg/mpeg_source.h"

#include <mmreg.h>

#include <cstring>

namespace {

constexpr size_t kWindowBytes = 256 * 1024;
// Frames per conversion: a good part of a second of audio, so that the codec's cost per
// call is spread thin.
constexpr int kFramesPerConversion = 32;

union MpegWaveFormat {
    WAVEFORMATEX format;
    MPEGLAYER3WAVEFORMAT layer3;
    MPEG1WAVEFORMAT layer12;
};

void DescribeFormat(const MpegFrameHeader& header, MpegWaveFormat& in) {
    std::memset(&in, 0, sizeof in);
    WAVEFORMATEX& f = in.format;
    f.nChannels = WORD(header.channels);
    f.nSamplesPerSec = DWORD(header.sampleRate);
    f.nAvgBytesPerSec = DWORD(header.bitrateKbps * 125);
    if (header.layer == 3) {
        f.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        f.nBlockAlign = 1;
        f.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        in.layer3.wID = MPEGLAYER3_ID_MPEG;
        in.layer3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
        in.layer3.nBlockSize = WORD(header.frameBytes);
        in.layer3.nFramesPerBlock = 1;
    } else {
        f.wFormatTag = WAVE_FORMAT_MPEG;
        f.nBlockAlign = WORD(header.frameBytes);
        f.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
        in.layer12.fwHeadLayer = header.layer == 2 ? ACM_MPEG_LAYER2 : ACM_MPEG_LAYER1;
        in.layer12.dwHeadBitrate = DWORD(header.bitrateKbps * 1000);
        static const WORD kModes[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO,
                                       ACM_MPEG_DUALCHANNEL, ACM_MPEG_SINGLECHANNEL};
        in.layer12.fwHeadMode = kModes[header.channelMode & 3];
        in.layer12.fwHeadModeExt = 1;
        in.layer12.wHeadEmphasis = 1;
        in.layer12.fwHeadFlags = header.version == MpegVersion::Mpeg1 ? ACM_MPEG_ID_MPEG1 : 0;
    }
}

} // namespace

bool OpenMpegCodec(const MpegFrameHeader& header, tunari_plugin::AcmStream& codec) {
    MpegWaveFormat in;
    DescribeFormat(header, in);
    WAVEFORMATEX out = {};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = WORD(header.channels);
    out.nSamplesPerSec = DWORD(header.sampleRate);
    out.wBitsPerSample = 16;
    out.nBlockAlign = WORD(header.channels * 2);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    int smallest = 0, largest = 0;
    FrameBytesRange(header, smallest, largest);
    // Room for the frames of one conversion and for the audio of two frames more, which
    // the codec may still hold from the conversion before.
    DWORD chunk = DWORD(kFramesPerConversion) * DWORD(largest);
    DWORD pcm = DWORD(kFramesPerConversion + 2) * DWORD(header.samplesPerFrame) * out.nBlockAlign;
    return codec.Open(&in.format, &out) && codec.SizeBuffers(chunk, pcm);
}

bool MpegSource::Open(const char* name, tunari_plugin::LastSniffed<MpegFacts>& sniffed) {
    if (!file_.Open(name)) return false;
    if (!sniffed.Take(name, file_.Stamp(), &facts_)) LoadMpegFacts(file_, facts_);
    if (!facts_.layout.valid) return false;
    if (!OpenMpegCodec(facts_.layout.first, codec_)) return false;
    position_ = facts_.layout.audioStart;
    sampleIndex_ = 0;
    pcmRead_ = pcmEnd_ = 0;
    atEnd_ = flushed_ = codecHoldsMore_ = false;
    return true;
}

tunari_plugin::PcmFormat MpegSource::Format() const {
    return {facts_.layout.first.sampleRate, facts_.layout.first.channels, 16};
}

const uint8_t* MpegSource::Bytes(uint64_t offset, size_t bytes) {
    if (offset + bytes > facts_.layout.audioEnd) return nullptr;
    if (offset < windowOffset_ || offset + bytes > windowOffset_ + window_.size()) {
        window_.resize(kWindowBytes);
        window_.resize(size_t(file_.ReadAt(int64_t(offset), window_.data(), int(window_.size()))));
        windowOffset_ = offset;
        if (window_.size() < bytes) return nullptr;
    }
    return window_.data() + (offset - windowOffset_);
}

bool MpegSource::ResyncFrom(uint64_t offset) {
    const MpegFrameHeader& first = facts_.layout.first;
    while (offset < facts_.layout.audioEnd) {
        size_t available = size_t(facts_.layout.audioEnd - offset < kWindowBytes
                                      ? facts_.layout.audioEnd - offset : kWindowBytes);
        const uint8_t* data = Bytes(offset, available);
        if (!data) return false;
        MpegFrameHeader header;
        long at = FindStreamFrame(data, available, 0, first, header);
        if (at >= 0) {
            position_ = offset + uint64_t(at);
            return true;
        }
        if (available < kWindowBytes) return false;
        offset += available - 2 * kMaxFrameBytes; // overlap so that a frame across the edge is found
    }
    return false;
}

DWORD MpegSource::GatherFrames() {
    const MpegFrameHeader& first = facts_.layout.first;
    BYTE* source = codec_.Source();
    const DWORD capacity = codec_.SourceCapacity();
    DWORD gathered = 0;
    for (int frames = 0; frames < kFramesPerConversion;) {
        const uint8_t* data = Bytes(position_, kMpegHeaderBytes);
        MpegFrameHeader header;
        if (!data) {
            atEnd_ = true;
            break;
        }
        if (!IsStreamFrame(data, kMpegHeaderBytes, first, header)) {
            if (!ResyncFrom(position_ + 1)) {
                atEnd_ = true;
                break;
            }
            continue;
        }
        if (gathered + DWORD(header.frameBytes) > capacity) break;
        data = Bytes(position_, size_t(header.frameBytes));
        if (!data) { // a frame cut off by the end of the file
            atEnd_ = true;
            break;
        }
        std::memcpy(source + gathered, data, size_t(header.frameBytes));
        gathered += DWORD(header.frameBytes);
        position_ += uint64_t(header.frameBytes);
        ++frames;
    }
    return gathered;
}

bool MpegSource::DecodeNextChunk() {
    while (failuresInARow_ < kMaxFailuresInARow) {
        DWORD bytes = 0;
        if (!codecHoldsMore_) {
            if (flushed_) return false;
            bytes = GatherFrames();
        }
        bool last = atEnd_;
        pcmRead_ = pcmEnd_ = 0;
        if (!codec_.Convert(bytes, last)) {
            ++failuresInARow_;
            codecHoldsMore_ = false;
            continue;
        }
        failuresInARow_ = 0;
        flushed_ = last;
        codecHoldsMore_ = codec_.PcmFull();
        pcmEnd_ = codec_.PcmBytes();
        if (pcmEnd_ > 0) return true;
        if (flushed_ && !codecHoldsMore_) return false;
    }
    return false;
}

int MpegSource::Produce(char* buffer, int capacity) {
    const int frameBytes = Format().FrameBytes();
    const MpegLayout& layout = facts_.layout;
    int written = 0;
    while (written < capacity) {
        if (pcmRead_ >= pcmEnd_ && !DecodeNextChunk()) break;
        // Gapless trimming: drop the encoder's and decoder's delay, stop at the padding.
        const char* pcm = codec_.Pcm() + pcmRead_;
        int64_t samples = int64_t(pcmEnd_ - pcmRead_) / frameBytes;
        if (samples <= 0) {
            pcmRead_ = pcmEnd_;
            continue;
        }
        if (sampleIndex_ < layout.skipSamples) {
            int64_t drop = layout.skipSamples - sampleIndex_;
            if (drop > samples) drop = samples;
            pcmRead_ += DWORD(drop * frameBytes);
            sampleIndex_ += drop;
            continue;
        }
        if (layout.playableSamples > 0) {
            int64_t left = layout.skipSamples + layout.playableSamples - sampleIndex_;
            if (left <= 0) break;
            if (samples > left) samples = left;
        }
        int64_t room = (capacity - written) / frameBytes;
        if (samples > room) samples = room;
        if (samples <= 0) break;
        std::memcpy(buffer + written, pcm, size_t(samples * frameBytes));
        pcmRead_ += DWORD(samples * frameBytes);
        written += int(samples * frameBytes);
        sampleIndex_ += samples;
    }
    return written;
}

int MpegSource::Seek(int ms) {
    const MpegLayout& layout = facts_.layout;
    int64_t length = layout.lengthMs > 0 ? layout.lengthMs : 0;
    int64_t target = ms < 0 ? 0 : ms > length ? length : ms;
    uint64_t audioBytes = layout.audioEnd - layout.audioStart;
    uint64_t offset = SeekByteOffset(layout.vbr, audioBytes, target, length);
    pcmRead_ = pcmEnd_ = 0;
    atEnd_ = flushed_ = codecHoldsMore_ = false;
    failuresInARow_ = 0;
    // The codec keeps state from the frames before; start it afresh at the new frame.
    codec_.Restart();
    if (target == 0) {
        position_ = layout.audioStart;
        sampleIndex_ = 0;
        return 0;
    }
    if (!ResyncFrom(layout.audioStart + offset)) position_ = layout.audioEnd;
    sampleIndex_ = layout.skipSamples + target * layout.first.sampleRate / 1000;
    return int(target);
}
