#include "plugins/in_mpeg/mpeg_source.h"

#include <cstring>

namespace {

constexpr size_t kWindowBytes = 64 * 1024;
// Frames the codec may refuse one after another before the stream counts as unplayable.
constexpr int kMaxFailuresInARow = 8;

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

bool AcmFrameDecoder::Open(const MpegFrameHeader& header) {
    Close();
    MpegWaveFormat in;
    DescribeFormat(header, in);
    WAVEFORMATEX out = {};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = WORD(header.channels);
    out.nSamplesPerSec = DWORD(header.sampleRate);
    out.wBitsPerSample = 16;
    out.nBlockAlign = WORD(header.channels * 2);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    if (acmStreamOpen(&stream_, nullptr, &in.format, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0) {
        stream_ = nullptr;
        return false;
    }
    // Room for the largest frame there is, and for the audio of several frames at once.
    source_.assign(2 * 1441 + 16, 0);
    decoded_.assign(size_t(4 * 1152 * header.channels * 2), 0);
    header_ = {};
    header_.cbStruct = sizeof header_;
    header_.pbSrc = source_.data();
    header_.cbSrcLength = DWORD(source_.size());
    header_.pbDst = decoded_.data();
    header_.cbDstLength = DWORD(decoded_.size());
    if (acmStreamPrepareHeader(stream_, &header_, 0) != 0) {
        Close();
        return false;
    }
    prepared_ = true;
    return true;
}

void AcmFrameDecoder::Close() {
    if (stream_) {
        if (prepared_) {
            header_.cbSrcLength = DWORD(source_.size());
            acmStreamUnprepareHeader(stream_, &header_, 0);
        }
        acmStreamClose(stream_, 0);
    }
    stream_ = nullptr;
    prepared_ = false;
}

bool AcmFrameDecoder::Decode(const uint8_t* frame, int bytes, std::vector<char>& pcm) {
    if (!stream_ || bytes <= 0 || size_t(bytes) > source_.size()) return false;
    std::memcpy(source_.data(), frame, size_t(bytes));
    header_.cbSrcLength = DWORD(bytes);
    header_.cbDstLengthUsed = 0;
    if (acmStreamConvert(stream_, &header_, ACM_STREAMCONVERTF_BLOCKALIGN) != 0) return false;
    DWORD produced = header_.cbDstLengthUsed;
    if (produced > decoded_.size()) produced = DWORD(decoded_.size());
    pcm.insert(pcm.end(), decoded_.data(), decoded_.data() + produced);
    return true;
}

bool MpegSource::Open(const char* name, const MpegFacts& facts) {
    facts_ = facts;
    if (!facts_.layout.valid || !file_.Open(name)) return false;
    if (!decoder_.Open(facts_.layout.first)) return false;
    position_ = facts_.layout.audioStart;
    sampleIndex_ = 0;
    pcm_.clear();
    pcmRead_ = 0;
    return true;
}

tunari_plugin::PcmFormat MpegSource::Format() const {
    return {facts_.layout.first.sampleRate, facts_.layout.first.channels, 16};
}

const uint8_t* MpegSource::Bytes(uint64_t offset, size_t bytes) {
    if (offset + bytes > facts_.layout.audioEnd) return nullptr;
    if (offset < windowOffset_ || offset + bytes > windowOffset_ + window_.size()) {
        window_.resize(kWindowBytes);
        window_.resize(size_t(file_.ReadAt(offset, window_.data(), int(window_.size()))));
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
        long at = FindFrameSync(data, available, 0, 1, header);
        while (at >= 0 && !SameStream(first, header))
            at = FindFrameSync(data, available, size_t(at) + 1, 1, header);
        if (at >= 0) {
            position_ = offset + uint64_t(at);
            return true;
        }
        if (available < kWindowBytes) return false;
        offset += available - 2 * 1441; // overlap so that a frame across the edge is found
    }
    return false;
}

bool MpegSource::DecodeNextFrame() {
    while (failuresInARow_ < kMaxFailuresInARow) {
        const uint8_t* data = Bytes(position_, kMpegHeaderBytes);
        if (!data) return false;
        MpegFrameHeader header;
        if (!ParseFrameHeader(data, kMpegHeaderBytes, header) ||
            !SameStream(facts_.layout.first, header)) {
            if (!ResyncFrom(position_ + 1)) return false;
            continue;
        }
        data = Bytes(position_, size_t(header.frameBytes));
        if (!data) return false; // a frame cut off by the end of the file
        size_t before = pcm_.size();
        bool decoded = decoder_.Decode(data, header.frameBytes, pcm_);
        position_ += uint64_t(header.frameBytes);
        if (!decoded) {
            ++failuresInARow_;
            continue;
        }
        failuresInARow_ = 0;
        if (pcm_.size() > before) return true;
    }
    return false;
}

int MpegSource::Produce(char* buffer, int capacity) {
    const int frameBytes = Format().FrameBytes();
    const MpegLayout& layout = facts_.layout;
    int written = 0;
    while (written < capacity) {
        if (pcmRead_ >= pcm_.size()) {
            pcm_.clear();
            pcmRead_ = 0;
            if (!DecodeNextFrame()) break;
        }
        // Gapless trimming: drop the encoder's and decoder's delay, stop at the padding.
        size_t available = pcm_.size() - pcmRead_;
        int64_t samples = int64_t(available) / frameBytes;
        if (sampleIndex_ < layout.skipSamples) {
            int64_t drop = layout.skipSamples - sampleIndex_;
            if (drop > samples) drop = samples;
            pcmRead_ += size_t(drop * frameBytes);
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
        std::memcpy(buffer + written, pcm_.data() + pcmRead_, size_t(samples * frameBytes));
        pcmRead_ += size_t(samples * frameBytes);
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
    pcm_.clear();
    pcmRead_ = 0;
    failuresInARow_ = 0;
    // The codec keeps state from the frames before; start it afresh at the new frame.
    decoder_.Open(layout.first);
    if (target == 0) {
        position_ = layout.audioStart;
        sampleIndex_ = 0;
        return 0;
    }
    if (!ResyncFrom(layout.audioStart + offset)) position_ = layout.audioEnd;
    sampleIndex_ = layout.skipSamples + target * layout.first.sampleRate / 1000;
    return int(target);
}
