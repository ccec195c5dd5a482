#include "plugins/in_mpeg/station_probe.h"

#include <cstring>

#include "plugins/common/av/container_sniff.h"

namespace {

// An MPEG stream starts at a frame that two more confirm; so does an ADTS stream.
constexpr int kConfirmingFrames = 2;
// The glue tries to decode again only once this much more has arrived.
constexpr size_t kRetryBytes = 4 * 1024;

// Types that name a codec the glue decodes: its start wins a tie with MPEG frames.
const char* const kGlueTypes[] = {"audio/aac", "audio/aacp", "audio/x-aac", "audio/ogg", "application/ogg",
                                  "audio/opus", "audio/vorbis", "audio/x-vorbis", "audio/flac", "audio/x-flac",
                                  "audio/mp4", "audio/x-m4a"};
// Codecs no shipped module decodes from a stream.
const char* const kUnplayedTypes[] = {"audio/x-ms-wma", "audio/wma", "audio/x-ms-wmv", "audio/amr", "audio/amr-wb",
                                      "audio/3gpp", "audio/x-realaudio", "audio/vnd.rn-realaudio",
                                      "audio/x-pn-realaudio", "audio/midi", "audio/x-midi", "audio/webm"};

bool Listed(const std::string& type, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (type == list[i]) return true;
    return false;
}

const int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// The length of an ADTS frame at p (sync, layer 0, a rate index), 0 when there is none.
size_t AdtsFrameBytes(const uint8_t* p, size_t available) {
    if (available < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0 || ((p[2] >> 2) & 0x0F) >= 13) return 0;
    size_t bytes = size_t(p[3] & 0x03) << 11 | size_t(p[4]) << 3 | p[5] >> 5;
    return bytes >= 7 ? bytes : 0;
}

// True when frames of the same rate and channels follow the ADTS frame at `at`; *bytes is
// the confirmed frames' length.
bool ConfirmedAdts(const uint8_t* audio, size_t size, size_t at, size_t* bytes) {
    size_t offset = at;
    for (int frame = 0; frame <= kConfirmingFrames; ++frame) {
        size_t length = AdtsFrameBytes(audio + offset, size - offset);
        if (length == 0 || size - offset < length) return false;
        if (frame > 0 && ((audio[offset + 2] ^ audio[at + 2]) & 0x3D || (audio[offset + 3] ^ audio[at + 3]) & 0xC0))
            return false;
        offset += length;
    }
    if (size - offset < 7) return false;
    *bytes = offset - at;
    return true;
}

bool OggFirstPage(const uint8_t* p, size_t available) {
    return available >= 28 && std::memcmp(p, "OggS", 4) == 0 && p[4] == 0 && (p[5] & 0x02);
}

// Whether an Ogg first page opens a stream of a codec the glue decodes; its first packet
// names it. False, too, when the page is not whole yet.
bool DecodedOggCodec(const uint8_t* page, size_t available, bool* whole) {
    size_t segments = page[26];
    *whole = available >= 27 + segments + 8;
    if (!*whole) return false;
    const uint8_t* packet = page + 27 + segments;
    static const char* const kCodecs[] = {"\x01vorbis", "OpusHead", "\x7F" "FLAC", "Speex   "};
    for (const char* codec : kCodecs)
        if (std::memcmp(packet, codec, std::strlen(codec)) == 0) return true;
    return false;
}

// What arrived, read once by the glue as a stream that cannot seek.
class ArrivedInput : public in_av::ByteInput {
public:
    ArrivedInput(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    int Read(uint8_t* buffer, int bytes) override {
        size_t left = size_ - at_;
        size_t count = size_t(bytes) < left ? size_t(bytes) : left;
        std::memcpy(buffer, bytes_ + at_, count);
        at_ += count;
        return int(count);
    }
    bool SeekTo(int64_t) override { return false; }
    int64_t Size() const override { return -1; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

bool StationProbe::TakesType(const std::string& type) {
    if (type.compare(0, 6, "video/") == 0 || Listed(type, kUnplayedTypes, sizeof kUnplayedTypes / sizeof *kUnplayedTypes))
        return false;
    preferMpeg_ = !Listed(type, kGlueTypes, sizeof kGlueTypes / sizeof *kGlueTypes);
    return true;
}

long StationProbe::FindContainer(const uint8_t* audio, size_t size, const char** demuxer) {
    size_t adtsBytes = 0;
    for (size_t at = 0; at + 7 <= size; ++at) {
        if (audio[at] == 0xFF && ConfirmedAdts(audio, size, at, &adtsBytes)) {
            int rate = kAdtsRates[(audio[at + 2] >> 2) & 0x0F];
            bytesPerSecond_ = adtsBytes * size_t(rate) / (1024 * (kConfirmingFrames + 1));
            *demuxer = "aac";
            return long(at);
        }
        if (audio[at] == 'O' && OggFirstPage(audio + at, size - at)) {
            bool whole = false;
            if (DecodedOggCodec(audio + at, size - at, &whole)) {
                *demuxer = "ogg";
                return long(at);
            }
            return whole ? kNotPlayed : -1;
        }
        if (at == 0 && (*demuxer = in_av::DemuxerForStart(audio, size, false)) && std::strcmp(*demuxer, "aac") &&
            std::strcmp(*demuxer, "ogg"))
            return 0;
    }
    return -1;
}

bool StationProbe::LearnShape(const uint8_t* audio, size_t size, const char* name) {
    if (size < triedAt_ + kRetryBytes && triedAt_ != 0) return false;
    triedAt_ = size;
    ArrivedInput input(audio, size);
    in_av::AvDecoder decoder;
    if (!decoder.Open(input, name, true)) return false;
    shape = decoder.SourceShape();
    bitrateKbps = decoder.Facts().bitrateKbps;
    if (bitrateKbps <= 0) bitrateKbps = int(bytesPerSecond_ * 8 / 1000);
    if (bytesPerSecond_ == 0) bytesPerSecond_ = size_t(bitrateKbps) * 1000 / 8;
    return shape.sampleRate > 0 && shape.channels > 0;
}

long StationProbe::FindStart(const uint8_t* audio, size_t size) {
    MpegFrameHeader header;
    long mpegAt = FindFrameSync(audio, size, 0, kConfirmingFrames, header);
    if (mpegAt >= 0 && size_t(mpegAt) + 3 * size_t(header.frameBytes) > size) mpegAt = -1;
    const char* name = nullptr;
    long containerAt = FindContainer(audio, size, &name);
    bool mpeg = mpegAt >= 0 && (containerAt < 0 || mpegAt < containerAt || (mpegAt == containerAt && preferMpeg_));
    if (mpeg) {
        codec = StationCodec::Mpeg;
        first = header;
        bitrateKbps = header.bitrateKbps;
        bytesPerSecond_ = size_t(header.bitrateKbps) * 1000 / 8;
        return mpegAt;
    }
    if (containerAt < 0) return containerAt;
    if (!LearnShape(audio + containerAt, size - size_t(containerAt), name)) return -1;
    codec = StationCodec::Av;
    demuxer = name;
    return containerAt;
}
