#include "plugins/in_riff/wave_file.h"

#include <math.h>
#include <string.h>

namespace in_riff {
namespace {

const int kMaxFormatBytes = 4096;
const int kMaxInfoBytes = 65536;
const int kMaxTagLength = 255;
const int kAcmChunkMs = 40;
const DWORD kUnknownChunkSize = 0xFFFFFFFF; // written by recorders that never finished

DWORD Le32(const char *bytes)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
}

bool SameId(const char *bytes, const char *id) { return memcmp(bytes, id, 4) == 0; }

void ReadInfoList(const char *list, int bytes, WaveInfo *info)
{
    static const char *const kIds[kTagFieldCount] = {"INAM", "IART", "IPRD", "ICMT", "ICRD", "IGNR"};
    int pos = 4; // after "INFO"
    while (pos + 8 <= bytes) {
        const char *id = list + pos;
        DWORD size = Le32(list + pos + 4);
        pos += 8;
        int available = bytes - pos;
        int length = size < static_cast<DWORD>(available) ? static_cast<int>(size) : available;
        int text = static_cast<int>(strnlen(list + pos, static_cast<size_t>(length)));
        for (int field = 0; field < kTagFieldCount; ++field) {
            if (SameId(id, kIds[field]))
                info->tags[field].assign(list + pos, static_cast<size_t>(text < kMaxTagLength ? text : kMaxTagLength));
        }
        if (size >= static_cast<DWORD>(available))
            return;
        pos += static_cast<int>(size + (size & 1));
    }
}

} // namespace

WORD WaveInfo::Encoding() const
{
    const WAVEFORMATEX &base = Format();
    if (base.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.size() >= sizeof(WAVEFORMATEXTENSIBLE))
        return static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format.data())->SubFormat.Data1);
    return base.wFormatTag;
}

int WaveInfo::LengthMs() const
{
    const WAVEFORMATEX &base = Format();
    long long ms;
    WORD encoding = Encoding();
    if (encoding == WAVE_FORMAT_PCM || encoding == WAVE_FORMAT_IEEE_FLOAT)
        ms = dataBytes / base.nBlockAlign * 1000 / base.nSamplesPerSec;
    else if (hasFactSamples)
        ms = static_cast<long long>(factSamples) * 1000 / base.nSamplesPerSec;
    else if (base.nAvgBytesPerSec > 0)
        ms = dataBytes * 1000 / base.nAvgBytesPerSec;
    else
        return -1;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

bool LooksLikeWave(const char *name)
{
    tunari_plugin::InputFile file;
    char header[12];
    return file.Open(name) && file.ReadAt(0, header, sizeof header) == sizeof header && SameId(header, "RIFF") &&
           SameId(header + 8, "WAVE");
}

bool ReadWaveInfo(tunari_plugin::InputFile &file, WaveInfo *info)
{
    *info = WaveInfo();
    char header[12];
    if (file.ReadAt(0, header, sizeof header) != sizeof header || !SameId(header, "RIFF") ||
        !SameId(header + 8, "WAVE"))
        return false;
    bool hasData = false;
    long long pos = sizeof header;
    while (pos + 8 <= file.Size()) {
        char chunk[8];
        if (file.ReadAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        DWORD size = Le32(chunk + 4);
        long long body = pos + 8;
        long long available = file.Size() - body;
        long long length = size < available ? size : available;
        if (SameId(chunk, "fmt ") && length >= static_cast<long long>(sizeof(PCMWAVEFORMAT))) {
            int bytes = length < kMaxFormatBytes ? static_cast<int>(length) : kMaxFormatBytes;
            std::vector<char> format(static_cast<size_t>(bytes > static_cast<int>(sizeof(WAVEFORMATEX))
                                                             ? bytes
                                                             : static_cast<int>(sizeof(WAVEFORMATEX))), 0);
            if (file.ReadAt(body, format.data(), bytes) != bytes)
                break;
            WAVEFORMATEX *base = reinterpret_cast<WAVEFORMATEX *>(format.data());
            // The extra bytes the format claims, cut to what the chunk holds.
            int extra = static_cast<int>(format.size() - sizeof(WAVEFORMATEX));
            if (bytes < static_cast<int>(sizeof(WAVEFORMATEX)) || base->cbSize > extra)
                base->cbSize = static_cast<WORD>(extra);
            info->format.swap(format);
        } else if (SameId(chunk, "data") && !hasData) {
            hasData = true;
            info->dataOffset = body;
            info->dataBytes = size == kUnknownChunkSize ? available : length;
        } else if (SameId(chunk, "fact") && length >= 4) {
            char samples[4];
            info->hasFactSamples = file.ReadAt(body, samples, 4) == 4;
            info->factSamples = Le32(samples);
        } else if (SameId(chunk, "LIST") && length >= 4) {
            int bytes = length < kMaxInfoBytes ? static_cast<int>(length) : kMaxInfoBytes;
            std::vector<char> list(static_cast<size_t>(bytes));
            if (file.ReadAt(body, list.data(), bytes) == bytes && SameId(list.data(), "INFO"))
                ReadInfoList(list.data(), bytes, info);
        }
        if (size == kUnknownChunkSize)
            break;
        pos = body + size + (size & 1);
    }
    if (info->format.empty() || !hasData)
        return false;
    const WAVEFORMATEX &base = info->Format();
    return base.nChannels >= 1 && base.nChannels <= 8 && base.nSamplesPerSec >= 1 &&
           base.nSamplesPerSec <= 384000 && base.nBlockAlign > 0;
}

bool WaveSource::Open(const char *name)
{
    Close();
    if (!file_.Open(name) || !ReadWaveInfo(file_, &info_)) {
        Close();
        return false;
    }
    const WAVEFORMATEX &base = info_.Format();
    int bits = base.wBitsPerSample;
    int channels = base.nChannels;
    WORD encoding = info_.Encoding();
    bool whole = base.nBlockAlign == channels * bits / 8;
    output_ = {static_cast<int>(base.nSamplesPerSec), channels, bits};
    if (encoding == WAVE_FORMAT_PCM && whole && (bits == 8 || bits == 16 || bits == 24)) {
        decode_ = Decode::Pass;
    } else if (encoding == WAVE_FORMAT_PCM && whole && bits == 32) {
        decode_ = Decode::Int32ToShort;
        output_.bitsPerSample = 16;
    } else if (encoding == WAVE_FORMAT_IEEE_FLOAT && whole && (bits == 32 || bits == 64)) {
        decode_ = Decode::FloatToShort;
        output_.bitsPerSample = 16;
    } else if (encoding == WAVE_FORMAT_PCM || encoding == WAVE_FORMAT_IEEE_FLOAT || !OpenAcm()) {
        Close();
        return false;
    }
    readPos_ = 0;
    opened_ = true;
    return true;
}

bool WaveSource::OpenAcm()
{
    const WAVEFORMATEX *source = &info_.Format();
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX *>(source), &pcm, sizeof pcm,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
        pcm.wFormatTag != WAVE_FORMAT_PCM || (pcm.wBitsPerSample != 8 && pcm.wBitsPerSample != 16) ||
        pcm.nChannels < 1 || pcm.nChannels > 8 || pcm.nSamplesPerSec == 0)
        return false;
    if (acmStreamOpen(&acm_, nullptr, const_cast<WAVEFORMATEX *>(source), &pcm, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        acm_ = nullptr;
        return false;
    }
    output_ = {static_cast<int>(pcm.nSamplesPerSec), pcm.nChannels, pcm.wBitsPerSample};
    DWORD blockOutput = 0;
    if (acmStreamSize(acm_, source->nBlockAlign, &blockOutput, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
        blockOutput < static_cast<DWORD>(output_.FrameBytes()))
        return false;
    framesPerBlock_ = static_cast<int>(blockOutput) / output_.FrameBytes();
    long long chunkBytes = static_cast<long long>(source->nAvgBytesPerSec) * kAcmChunkMs / 1000;
    acmChunkBlocks_ = chunkBytes > source->nBlockAlign ? static_cast<int>(chunkBytes / source->nBlockAlign) : 1;
    input_.assign(static_cast<size_t>(acmChunkBlocks_) * source->nBlockAlign, 0);
    DWORD chunkOutput = 0;
    if (acmStreamSize(acm_, static_cast<DWORD>(input_.size()), &chunkOutput, ACM_STREAMSIZEF_SOURCE) !=
        MMSYSERR_NOERROR)
        return false;
    acmOutput_.assign(chunkOutput, 0);
    decode_ = Decode::Acm;
    acmRestart_ = true;
    return true;
}

void WaveSource::Close()
{
    if (acm_)
        acmStreamClose(acm_, 0);
    acm_ = nullptr;
    file_.Close();
    info_ = WaveInfo();
    opened_ = false;
    readPos_ = 0;
    input_.clear();
    acmOutput_.clear();
    acmOutputUsed_ = acmOutputRead_ = 0;
    framesProduced_ = 0;
}

int WaveSource::Produce(char *buffer, int capacity)
{
    if (!opened_)
        return -1;
    if (decode_ == Decode::Acm)
        return ProduceAcm(buffer, capacity);
    if (decode_ != Decode::Pass)
        return ProduceConverted(buffer, capacity);
    int blockAlign = info_.Format().nBlockAlign;
    long long left = info_.dataBytes - readPos_;
    long long want = capacity / blockAlign * static_cast<long long>(blockAlign);
    int bytes = static_cast<int>(want < left ? want : left);
    int got = file_.ReadAt(info_.dataOffset + readPos_, buffer, bytes);
    got -= got % blockAlign;
    readPos_ += got;
    return got;
}

int WaveSource::ProduceConverted(char *buffer, int capacity)
{
    const WAVEFORMATEX &base = info_.Format();
    int sampleBytes = base.wBitsPerSample / 8;
    int frames = capacity / output_.FrameBytes();
    long long left = (info_.dataBytes - readPos_) / base.nBlockAlign;
    if (frames > left)
        frames = static_cast<int>(left);
    input_.resize(static_cast<size_t>(frames) * base.nBlockAlign);
    int got = file_.ReadAt(info_.dataOffset + readPos_, input_.data(), static_cast<int>(input_.size()));
    frames = got / base.nBlockAlign;
    readPos_ += static_cast<long long>(frames) * base.nBlockAlign;
    int samples = frames * base.nChannels;
    short *out = reinterpret_cast<short *>(buffer);
    for (int i = 0; i < samples; ++i) {
        const char *in = input_.data() + static_cast<size_t>(i) * sampleBytes;
        if (decode_ == Decode::Int32ToShort) {
            out[i] = static_cast<short>(static_cast<int>(Le32(in)) >> 16);
            continue;
        }
        double value;
        if (sampleBytes == 4) {
            float single;
            memcpy(&single, in, sizeof single);
            value = single;
        } else {
            memcpy(&value, in, sizeof value);
        }
        value = value != value ? 0.0 : value * 32768.0; // NaN is silence
        out[i] = static_cast<short>(value >= 32767.0 ? 32767 : value <= -32768.0 ? -32768 : lrint(value));
    }
    return samples * 2;
}

bool WaveSource::ConvertNextAcmChunk()
{
    int blockAlign = info_.Format().nBlockAlign;
    long long left = info_.dataBytes - readPos_;
    int bytes = static_cast<int>(left < static_cast<long long>(input_.size()) ? left : input_.size());
    bytes -= bytes % blockAlign; // a part block at the end cannot be decoded
    int got = file_.ReadAt(info_.dataOffset + readPos_, input_.data(), bytes);
    got -= got % blockAlign;
    if (got <= 0)
        return false;
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof header;
    header.pbSrc = reinterpret_cast<BYTE *>(input_.data());
    header.cbSrcLength = static_cast<DWORD>(got);
    header.pbDst = reinterpret_cast<BYTE *>(acmOutput_.data());
    header.cbDstLength = static_cast<DWORD>(acmOutput_.size());
    if (acmStreamPrepareHeader(acm_, &header, 0) != MMSYSERR_NOERROR)
        return false;
    DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (acmRestart_ ? ACM_STREAMCONVERTF_START : 0);
    MMRESULT result = acmStreamConvert(acm_, &header, flags);
    acmStreamUnprepareHeader(acm_, &header, 0);
    if (result != MMSYSERR_NOERROR || header.cbSrcLengthUsed == 0)
        return false;
    acmRestart_ = false;
    readPos_ += header.cbSrcLengthUsed;
    acmOutputUsed_ = static_cast<int>(header.cbDstLengthUsed);
    acmOutputRead_ = 0;
    return true;
}

int WaveSource::ProduceAcm(char *buffer, int capacity)
{
    int frameBytes = output_.FrameBytes();
    int written = 0;
    while (written + frameBytes <= capacity) {
        if (acmOutputRead_ >= acmOutputUsed_ && !ConvertNextAcmChunk())
            break;
        int part = acmOutputUsed_ - acmOutputRead_;
        int room = (capacity - written) / frameBytes * frameBytes;
        part = part < room ? part : room;
        if (info_.hasFactSamples) {
            long long frameLimit = static_cast<long long>(info_.factSamples) - framesProduced_;
            long long byteLimit = frameLimit > 0 ? frameLimit * frameBytes : 0;
            part = part < byteLimit ? part : static_cast<int>(byteLimit);
            if (part == 0)
                break;
        }
        memcpy(buffer + written, acmOutput_.data() + acmOutputRead_, static_cast<size_t>(part));
        acmOutputRead_ += part;
        written += part;
        framesProduced_ += part / frameBytes;
    }
    return written;
}

int WaveSource::Seek(int ms)
{
    if (!opened_)
        return 0;
    const WAVEFORMATEX &base = info_.Format();
    long long frame = static_cast<long long>(ms < 0 ? 0 : ms) * output_.sampleRate / 1000;
    if (decode_ != Decode::Acm) {
        long long frames = info_.dataBytes / base.nBlockAlign;
        frame = frame < frames ? frame : frames;
        readPos_ = frame * base.nBlockAlign;
        return static_cast<int>(frame * 1000 / output_.sampleRate);
    }
    long long blocks = info_.dataBytes / base.nBlockAlign;
    long long block = frame / framesPerBlock_;
    block = block < blocks ? block : blocks;
    readPos_ = block * base.nBlockAlign;
    framesProduced_ = block * framesPerBlock_;
    acmOutputUsed_ = acmOutputRead_ = 0;
    acmRestart_ = true;
    return static_cast<int>(framesProduced_ * 1000 / output_.sampleRate);
}

} // namespace in_riff
