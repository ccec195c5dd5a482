/*
 * Turns the data chunk of a WAVE file into PCM on demand. Open parses the chunks, then settles how
 * samples are decoded and what format comes out; Produce follows that choice, either reading
 * straight from the file, converting samples itself, or draining PCM that the ACM codec decoded
 * chunk by chunk. All paths share readPos_, an offset within the data chunk that moves on as input
 * is consumed and that Seek sets anew. Nothing here locks, so Open, Close, Seek and Produce must
 * not overlap.
 */
#include "plugins/in_riff/wave_file.h"

#include <math.h>
#include <string.h>

namespace in_riff {
namespace {

const int kAcmChunkMs = 40;
// MPEG audio has no blocks the ACM can align to: it is handed this much at a time.
const DWORD kMpegPieceBytes = 4096;

// Lets ParseWave, which knows only ByteSource, read from an InputFile. It holds a reference, so
// the file must outlive it.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(tunari_plugin::InputFile &file) : file_(file) {}
    long long Size() const override { return file_.Size(); }
    int ReadAt(long long offset, void *buffer, int bytes) override { return file_.ReadAt(offset, buffer, bytes); }

private:
    tunari_plugin::InputFile &file_;
};

} // namespace

bool OpensAsWave(const char *name, tunari_plugin::InputFile &file)
{
    char header[12];
    // A file shorter than 12 bytes fails the size comparison, so IsWaveHeader never sees a partly
    // filled header. On success the file stays open for the caller to read on.
    return file.Open(name) && file.ReadAt(0, header, sizeof header) == sizeof header && IsWaveHeader(header);
}

bool ReadWaveInfo(tunari_plugin::InputFile &file, WaveInfo *info)
{
    FileBytes bytes(file);
    return ParseWave(bytes, info);
}

bool WaveSource::Open(const char *name)
{
    Close();
    if (!file_.Open(name) || !ReadWaveInfo(file_, &info_)) {
        Close();
        return false;
    }
    const WaveFormat &fields = info_.fields;
    int bits = fields.bitsPerSample;
    int channels = fields.channels;
    // True when samples are packed without padding: 24-bit stereo needs 2 * 24 / 8 = 6 bytes a
    // block. With a blockAlign of 8 the conversions below would misplace samples, so such a file
    // is refused.
    bool whole = fields.blockAlign == channels * bits / 8;
    // A first assumption that fits Pass. The converting branches change the bits to 16, and
    // OpenAcm replaces the whole format.
    output_ = {static_cast<int>(fields.sampleRate), channels, bits};
    if (fields.encoding == kTagPcm && whole && (bits == 8 || bits == 16 || bits == 24)) {
        decode_ = Decode::Pass;
    } else if (fields.encoding == kTagPcm && whole && bits == 32) {
        decode_ = Decode::Int32ToShort;
        output_.bitsPerSample = 16;
    } else if (fields.encoding == kTagIeeeFloat && whole && (bits == 32 || bits == 64)) {
        decode_ = Decode::FloatToShort;
        // PCM or float in a layout not matched above is refused outright; only other encodings are
        // offered to the ACM.
        output_.bitsPerSample = 16;
    } else if (fields.IsPcmOrFloat() || !OpenAcm()) {
        Close();
        return false;
    }
    readPos_ = 0;
    opened_ = true;
    return true;
}

bool WaveSource::OpenAcm()
{
    // The cast relies on ParseWave keeping at least kWaveFormatExBytes in the format vector.
    WAVEFORMATEX *source = reinterpret_cast<WAVEFORMATEX *>(info_.format.data());
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // Only the tag is prescribed; the codec proposes rate, channels and bits. The proposal is
    // checked because output_ and the buffer sizes are derived from it.
    if (acmFormatSuggest(nullptr, source, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
        pcm.wFormatTag != WAVE_FORMAT_PCM || (pcm.wBitsPerSample != 8 && pcm.wBitsPerSample != 16) ||
        pcm.nChannels < 1 || pcm.nChannels > kMaxChannels || pcm.nSamplesPerSec == 0 ||
        pcm.nSamplesPerSec > kMaxSampleRate)
        return false;
    if (!codec_.Open(source, &pcm))
        return false;
    // Must be set before SizeAcmBuffers, which computes with its sample rate and frame size.
    output_ = {static_cast<int>(pcm.nSamplesPerSec), pcm.nChannels, pcm.wBitsPerSample};
    if (!SizeAcmBuffers(*source))
        return false;
    decode_ = Decode::Acm;
    acmEnded_ = false;
    return true;
}

// A chunk is as many blocks (MPEG: pieces) as make about kAcmChunkMs, from what the codec
// says one decodes to; the stream's caps bound both buffers. The format's byte rate, which
// any file can set, sizes nothing.
bool WaveSource::SizeAcmBuffers(const WAVEFORMATEX &source)
{
    using tunari_plugin::AcmStream;
    bool mpeg = info_.fields.IsMpeg();
    DWORD piece = mpeg ? kMpegPieceBytes : source.nBlockAlign;
    DWORD frameBytes = static_cast<DWORD>(output_.FrameBytes());
    DWORD pieceOutput = codec_.PcmBytesFor(piece);
    // At least one frame per piece keeps the division below from dividing by zero, and the upper
    // bound keeps the last cap from coming out as zero pieces.
    if (pieceOutput < frameBytes || pieceOutput > AcmStream::kMaxPcmBytes)
        return false;
    // At 44100 Hz, 40 ms is 1764 frames; if a block decodes to 500 frames, that makes 3 blocks. A
    // block longer than 40 ms gives 0, which the next line raises to 1.
    unsigned long long pieces = static_cast<unsigned long long>(output_.sampleRate) * kAcmChunkMs / 1000 / (pieceOutput / frameBytes);
    pieces = pieces < 1 ? 1 : pieces;
    pieces = pieces * piece > AcmStream::kMaxSourceBytes ? AcmStream::kMaxSourceBytes / piece : pieces;
    pieces = pieces * pieceOutput > AcmStream::kMaxPcmBytes ? AcmStream::kMaxPcmBytes / pieceOutput : pieces;
    if (!codec_.SizeBuffers(static_cast<DWORD>(pieces * piece)))
        return false;
    acmUnitBytes_ = mpeg ? 1 : source.nBlockAlign;
    return true;
}

// Also runs at the start of Open and after a failed one, so it has to cope with a source that is
// only partly set up. output_ and decode_ keep their old values, which Produce and Seek ignore
// while opened_ is false.
void WaveSource::Close()
{
    codec_.Close();
    file_.Close();
    info_ = WaveInfo();
    opened_ = false;
    readPos_ = 0;
    input_.clear();
    acmOutputUsed_ = acmOutputRead_ = 0;
}

int WaveSource::Produce(char *buffer, int capacity)
{
    if (!opened_)
        return -1;
    if (decode_ == Decode::Acm)
        return ProduceAcm(buffer, capacity);
    if (decode_ != Decode::Pass)
        return ProduceConverted(buffer, capacity);
    int blockAlign = info_.fields.blockAlign;
    long long left = info_.dataBytes - readPos_;
    // Rounded down to whole blocks: 1001 bytes of room with 4-byte blocks asks for 1000. At the
    // end of the data left is 0, so nothing more is produced.
    long long want = capacity / blockAlign * static_cast<long long>(blockAlign);
    int bytes = static_cast<int>(want < left ? want : left);
    int got = file_.ReadAt(info_.dataOffset + readPos_, buffer, bytes);
    got -= got % blockAlign;
    readPos_ += got;
    return got;
}

int WaveSource::ProduceConverted(char *buffer, int capacity)
{
    const WaveFormat &fields = info_.fields;
    int sampleBytes = fields.bitsPerSample / 8;
    // Counted in output frames, since input and output differ in size: 4096 bytes hold 1024 stereo
    // 16-bit frames, for which 64-bit float input needs 16384 bytes.
    int frames = capacity / output_.FrameBytes();
    long long left = (info_.dataBytes - readPos_) / fields.blockAlign;
    if (frames > left)
        frames = static_cast<int>(left);
    input_.resize(static_cast<size_t>(frames) * fields.blockAlign);
    int got = file_.ReadAt(info_.dataOffset + readPos_, input_.data(), static_cast<int>(input_.size()));
    frames = got / fields.blockAlign;
    readPos_ += static_cast<long long>(frames) * fields.blockAlign;
    int samples = frames * fields.channels;
    short *out = reinterpret_cast<short *>(buffer);
    for (int i = 0; i < samples; ++i) {
        const char *in = input_.data() + static_cast<size_t>(i) * sampleBytes;
        if (decode_ == Decode::Int32ToShort) {
            // Keeps the upper 16 bits and drops the rest: 0x12345678 becomes 0x1234.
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
        // Clamped before rounding, so that infinities and overshoots never reach lrint: 0.5 gives
        // 16384, while 1.0 would be 32768 and is cut to 32767.
        out[i] = static_cast<short>(value >= 32767.0 ? 32767 : value <= -32768.0 ? -32768 : lrint(value));
    }
    return samples * 2;
}

// Converts the next whole blocks (MPEG: the next bytes); the conversion that reaches the
// last whole block is marked as the stream's end, so the codec hands out what it holds.
bool WaveSource::ConvertNextAcmChunk()
{
    if (acmEnded_)
        return false;
    long long left = info_.dataBytes - readPos_;
    long long capacity = codec_.SourceCapacity();
    int bytes = static_cast<int>(left < capacity ? left : capacity);
    bytes -= bytes % acmUnitBytes_; // a part block at the end cannot be decoded
    int got = file_.ReadAt(info_.dataOffset + readPos_, codec_.Source(), bytes);
    got -= got % acmUnitBytes_;
    if (got <= 0)
        return false;
    // With 2500 bytes left and 1024-byte blocks, 2048 are read; the remaining 452 make no block,
    // so this conversion is the last. A short read ends the stream too.
    bool last = got < bytes || left - got < acmUnitBytes_;
    if (!codec_.Convert(static_cast<DWORD>(got), last))
        return false;
    DWORD used = codec_.SourceUsed();
    // Moves on by what the codec consumed, not by what was read, so bytes it left over are read
    // again for the next chunk.
    readPos_ += used;
    // A codec that takes nothing more has given all it will.
    acmEnded_ = used == 0 || (last && used == static_cast<DWORD>(got));
    acmOutputUsed_ = static_cast<int>(codec_.PcmBytes());
    acmOutputRead_ = 0;
    // True with no output means the codec took input but has nothing to give yet; ProduceAcm then
    // simply asks again.
    return acmOutputUsed_ > 0 || !acmEnded_;
}

int WaveSource::ProduceAcm(char *buffer, int capacity)
{
    int frameBytes = output_.FrameBytes();
    int written = 0;
    while (written + frameBytes <= capacity) {
        // PCM that did not fit the previous buffer is handed out first; a new chunk is converted
        // only when that is used up.
        if (acmOutputRead_ >= acmOutputUsed_ && !ConvertNextAcmChunk())
            break;
        int part = acmOutputUsed_ - acmOutputRead_;
        int room = (capacity - written) / frameBytes * frameBytes;
        part = part < room ? part : room;
        memcpy(buffer + written, codec_.Pcm() + acmOutputRead_, static_cast<size_t>(part));
        acmOutputRead_ += part;
        written += part;
    }
    return written;
}

// Returns the position actually reached in ms, which can lie before the one asked for because
// playback resumes at a whole frame or block.
int WaveSource::Seek(int ms)
{
    if (!opened_)
        return 0;
    const WaveFormat &fields = info_.fields;
    long long target = ms < 0 ? 0 : ms;
    long long frame = target * output_.sampleRate / 1000;
    if (decode_ != Decode::Acm) {
        long long frames = info_.dataBytes / fields.blockAlign;
        // A target past the end lands on the end, where Produce finds nothing left.
        frame = frame < frames ? frame : frames;
        readPos_ = frame * fields.blockAlign;
        return static_cast<int>(frame * 1000 / output_.sampleRate);
    }
    // Decoded PCM and the codec's state belong to the old position and must go. Clearing acmEnded_
    // lets a track that had run out play again.
    acmOutputUsed_ = acmOutputRead_ = 0;
    codec_.Restart();
    acmEnded_ = false;
    if (fields.IsMpeg()) {
        // The codec finds the next frame from any byte; the byte rate only places it.
        long long byte = fields.avgBytesPerSec > 0 ? target * fields.avgBytesPerSec / 1000 : 0;
        // At 16000 bytes per second, 2000 ms maps to byte 32000. Without a byte rate the stream
        // restarts from its beginning and 0 is reported.
        readPos_ = byte < info_.dataBytes ? byte : info_.dataBytes;
        return fields.avgBytesPerSec > 0 ? static_cast<int>(readPos_ * 1000 / fields.avgBytesPerSec) : 0;
    }
    long long framesPerBlock = codec_.PcmBytesFor(fields.blockAlign) / output_.FrameBytes();
    long long blocks = info_.dataBytes / fields.blockAlign;
    // Rounds down to the start of a block: with 1012 frames a block at 22050 Hz, 1000 ms falls in
    // block 21, which starts at frame 21252, so 963 is returned.
    long long block = framesPerBlock > 0 ? frame / framesPerBlock : 0;
    block = block < blocks ? block : blocks;
    readPos_ = block * fields.blockAlign;
    return static_cast<int>(block * framesPerBlock * 1000 / output_.sampleRate);
}

} // namespace in_riff
