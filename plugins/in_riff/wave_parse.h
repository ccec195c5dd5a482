// The RIFF WAVE chunk walk and format parsing, free of platform calls: RIFF and the 64-bit
// forms RF64 and BW64 (sizes from their ds64 chunk), format, data, fact and LIST/INFO
// chunks, anything else skipped. Every size is checked against the bytes the file holds;
// nothing a header says sizes more than the fixed limits below.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace in_riff {

enum TagField { kTagTitle, kTagArtist, kTagAlbum, kTagComment, kTagYear, kTagGenre, kTagFieldCount };

// Format tags the parsing itself needs to know.
const uint16_t kTagPcm = 0x0001;
const uint16_t kTagIeeeFloat = 0x0003;
const uint16_t kTagMpeg = 0x0050;
const uint16_t kTagMpegLayer3 = 0x0055;
const uint16_t kTagExtensible = 0xFFFE;

// The bytes of a WAVEFORMATEX as the platform lays it out.
const int kWaveFormatExBytes = 18;
// The most of a format chunk that is kept: far more than any codec's extra bytes.
const int kMaxFormatBytes = 4096;
const int kMaxChannels = 8;
const uint32_t kMaxSampleRate = 384000;

// Where the bytes come from: a file, or memory in the fuzzer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long long Size() const = 0;
    // Reads up to bytes at offset; returns how many arrived (fewer only at the end).
    virtual int ReadAt(long long offset, void *buffer, int bytes) = 0;
};

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t encoding = 0; // formatTag, or the sub-format's tag for WAVE_FORMAT_EXTENSIBLE

    bool IsMpeg() const { return encoding == kTagMpeg || encoding == kTagMpegLayer3; }
    bool IsPcmOrFloat() const { return encoding == kTagPcm || encoding == kTagIeeeFloat; }
};

struct WaveInfo {
    // The format chunk as the platform's codecs take it: at least kWaveFormatExBytes, at
    // most kMaxFormatBytes, its extra-size field cut to the bytes that follow.
    std::vector<char> format;
    WaveFormat fields;
    long long dataOffset = 0;
    long long dataBytes = 0; // cut to what the file holds
    bool hasFactSamples = false;
    long long factSamples = 0;
    std::string tags[kTagFieldCount];

    // The length in ms, clamped to 0..0x7FFFFFFF; -1 when the format gives none.
    int LengthMs() const;
};

// A little-endian 32-bit value.
uint32_t Le32(const char *bytes);
// The first 12 bytes of a file: "RIFF", "RF64" or "BW64", a size, then "WAVE".
bool IsWaveHeader(const char *header);

// Walks the chunks. False when the source is not RIFF/RF64/BW64 WAVE or has no usable
// format and data chunk.
bool ParseWave(ByteSource &source, WaveInfo *info);

} // namespace in_riff
