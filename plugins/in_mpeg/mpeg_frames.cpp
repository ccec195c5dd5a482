/*
 * Turns raw bytes into MPEG audio frame headers and finds where the frames of a stream begin.
 * Everything rests on ParseFrameHeader, which checks four bytes and works out the frame's size;
 * the searches use that size to jump to the next header and accept a position only if the chain
 * holds. Free format frames carry no bitrate, so their size is first measured as the distance
 * between two like headers and then passed along. Once a first frame is known, its Xing, Info or
 * VBRI tag can be read for frame counts and encoder delay. The functions share no mutable state.
 */
#include "plugins/in_mpeg/mpeg_frames.h"

#include <cstring>

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 (free format) and 15 are invalid.
const int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// MPEG-2 halves these rates and MPEG-2.5 quarters them: 44100 becomes 22050 and 11025.
const int kMpeg1SampleRates[3] = {44100, 48000, 32000};

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// What the padding bit adds to a frame: one slot, 4 bytes in Layer I and 1 byte otherwise.
int PaddingSlotBytes(int layer) { return layer == 1 ? 4 : 1; }

// The unpadded size of a frame of a listed bitrate.
int TableFrameBytes(int layer, int samplesPerFrame, int kbps, int sampleRate) {
    return layer == 1 ? 12 * kbps * 1000 / sampleRate * 4 : samplesPerFrame / 8 * kbps * 1000 / sampleRate;
}

size_t SideInfoBytes(const MpegFrameHeader& header) {
    bool mono = header.channels == 1;
    if (header.version == MpegVersion::Mpeg1) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

// An encoder's name starts with a letter and goes on in printable text.
bool IsEncoderName(const uint8_t* name) {
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (!letter) return false;
    for (int i = 1; i < 4; ++i)
        if (name[i] < 0x20 || name[i] > 0x7E) return false;
    return true;
}

bool ParseXing(const uint8_t* tag, size_t available, VbrInfo& info) {
    if (available < 8) return false;
    bool xing = std::memcmp(tag, "Xing", 4) == 0;
    if (!xing && std::memcmp(tag, "Info", 4) != 0) return false;
    // Set before the optional fields are read: a tag cut short still counts as found, with the
    // missing fields at their defaults.
    info.present = true;
    // "Info" has the same layout as "Xing" but marks a constant bitrate.
    info.isVbr = xing;
    uint32_t flags = ReadBigEndian32(tag + 4);
    size_t at = 8;
    // Each flag bit says whether its field is there, and absent fields take no room, so the
    // position slides. With all four present the extension starts at 8 + 4 + 4 + 100 + 4 = 120.
    if (flags & 1) {
        if (available < at + 4) return true;
        info.frames = ReadBigEndian32(tag + at);
        at += 4;
    }
    if (flags & 2) {
        if (available < at + 4) return true;
        info.bytes = ReadBigEndian32(tag + at);
        at += 4;
    }
    if (flags & 4) {
        if (available < at + 100) return true;
        info.hasToc = true;
        at += 100;
    }
    if (flags & 8) at += 4;
    // The LAME-style extension: 9 bytes of encoder name and version ("LAME3.100", "Lavc59.37"
    // and whatever else an encoder writes), then at +21 the delay and padding, 12 bits each.
    const size_t delayAt = at + 21;
    // The size test comes first and covers the name bytes too, as they lie before the delay.
    if (available >= delayAt + 3 && IsEncoderName(tag + at)) {
        const uint8_t* d = tag + delayAt;
        info.hasEncoderTag = true;
        // The two 12-bit values share the middle byte: 24 05 4C in hex gives a delay of 0x240 =
        // 576 and a padding of 0x54C = 1356.
        info.encoderDelay = (d[0] << 4) | (d[1] >> 4);
        info.encoderPadding = ((d[1] & 0x0F) << 8) | d[2];
    }
    return true;
}

bool ParseVbri(const uint8_t* tag, size_t available, VbrInfo& info) {
    if (available < 18 || std::memcmp(tag, "VBRI", 4) != 0) return false;
    info.present = true;
    info.isVbr = true;
    info.bytes = ReadBigEndian32(tag + 10);
    info.frames = ReadBigEndian32(tag + 14);
    return true;
}

} // namespace

bool ParseFrameHeader(const uint8_t* p, size_t available, MpegFrameHeader& header,
                      int freeFormatBytes) {
    if (available < kMpegHeaderBytes) return false;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    // These are the reserved values of version, layer, bitrate, sample rate and emphasis. Refusing
    // them weeds out many chance sync patterns and keeps the table lookups below in range.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        (p[3] & 3) == 2)
        return false;
    // A free format header is accepted only with a size from the caller. The upper bound leaves 4
    // bytes for the largest padding slot.
    if (bitrateIndex == 0 && (freeFormatBytes <= int(kMpegHeaderBytes) ||
                              freeFormatBytes > kMaxFrameBytes - 4))
        return false;

    // Filled locally, so the caller's header is untouched when parsing fails.
    MpegFrameHeader h;
    h.version = versionBits == 3 ? MpegVersion::Mpeg1
              : versionBits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
    h.layer = 4 - layerBits;
    h.crc = (p[1] & 1) == 0;
    bool mpeg1 = h.version == MpegVersion::Mpeg1;
    int divisor = mpeg1 ? 1 : h.version == MpegVersion::Mpeg2 ? 2 : 4;
    h.sampleRate = kMpeg1SampleRates[rateIndex] / divisor;
    h.padding = (p[2] >> 1) & 1;
    h.channelMode = p[3] >> 6;
    h.channels = h.channelMode == 3 ? 1 : 2;
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !mpeg1) ? 576 : 1152;
    const int paddingBytes = h.padding ? PaddingSlotBytes(h.layer) : 0;
    if (bitrateIndex == 0) {
        h.freeFormatBytes = freeFormatBytes;
        h.frameBytes = freeFormatBytes + paddingBytes;
        const int64_t perFrame = int64_t(h.samplesPerFrame) * 1000;
        // Adding half the divisor rounds to the nearest kbit/s: 417 bytes of 1152 samples at 44100
        // Hz come to 127.7, stored as 128 instead of 127.
        h.bitrateKbps = int((int64_t(freeFormatBytes) * 8 * h.sampleRate + perFrame / 2) / perFrame);
    } else {
        h.bitrateKbps = kBitrates[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex];
        h.frameBytes = TableFrameBytes(h.layer, h.samplesPerFrame, h.bitrateKbps, h.sampleRate) + paddingBytes;
    }
    if (h.frameBytes <= int(kMpegHeaderBytes) || h.bitrateKbps <= 0) return false;
    header = h;
    return true;
}

int FreeFormatFrameBytes(const uint8_t* data, size_t size) {
    if (size < kMpegHeaderBytes || (data[2] >> 4) != 0) return 0;
    MpegFrameHeader probe;
    // The size here is a placeholder within the accepted range: this call only checks the other
    // fields and learns the padding.
    if (!ParseFrameHeader(data, size, probe, kMaxFrameBytes - 8)) return 0;
    const int paddingBytes = probe.padding ? PaddingSlotBytes(probe.layer) : 0;
    // The next header of the stream: the same bytes apart from the padding bit (and the
    // mode extension, private and copyright bits, which may change from frame to frame).
    auto sameHeader = [data](const uint8_t* q) {
        return q[0] == data[0] && q[1] == data[1] && (q[2] & 0xFD) == (data[2] & 0xFD) &&
               (q[3] & 0xC3) == (data[3] & 0xC3);
    };
    for (size_t next = kMpegHeaderBytes + 1; next + kMpegHeaderBytes <= size &&
                                             next < size_t(kMaxFrameBytes); ++next) {
        if (!sameHeader(data + next)) continue;
        // The distance includes this frame's own padding. A Layer III frame with the padding bit
        // set and the next header 1045 bytes on has an unpadded size of 1044.
        int unpadded = int(next) - paddingBytes;
        MpegFrameHeader checked;
        if (ParseFrameHeader(data, size, checked, unpadded)) return unpadded;
    }
    return 0;
}

void FrameBytesRange(const MpegFrameHeader& header, int& smallest, int& largest) {
    const int paddingBytes = PaddingSlotBytes(header.layer);
    if (header.freeFormatBytes > 0) {
        smallest = header.freeFormatBytes;
        largest = header.freeFormatBytes + paddingBytes;
        return;
    }
    const int* rates = kBitrates[header.version == MpegVersion::Mpeg1 ? 0 : 1][header.layer - 1];
    // Entries 1 and 14 are the lowest and highest listed bitrates. MPEG-1 Layer III at 44100 Hz
    // ranges from 104 to 1044 + 1 = 1045 bytes.
    smallest = TableFrameBytes(header.layer, header.samplesPerFrame, rates[1], header.sampleRate);
    largest = TableFrameBytes(header.layer, header.samplesPerFrame, rates[14], header.sampleRate) + paddingBytes;
}

bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
    // Bitrate, padding and the exact stereo mode are left out, as they may differ between frames
    // of one stream.
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
           a.channels == b.channels && (a.freeFormatBytes == 0) == (b.freeFormatBytes == 0);
}

long FindFrameSync(const uint8_t* data, size_t size, size_t from, int confirmations,
                   MpegFrameHeader& header, int freeFormatBytes) {
    for (size_t at = from; at + kMpegHeaderBytes <= size; ++at) {
        if (data[at] != 0xFF) continue;
        MpegFrameHeader first;
        int freeBytes = freeFormatBytes;
        // Unless the caller knows the free format size, it is measured afresh for each candidate,
        // then used for the frames that follow it.
        if ((data[at + 2] >> 4) == 0 && freeBytes == 0)
            freeBytes = FreeFormatFrameBytes(data + at, size - at);
        if (!ParseFrameHeader(data + at, size - at, first, freeBytes)) continue;
        size_t next = at + size_t(first.frameBytes);
        bool confirmed = true;
        // Data ending exactly on a frame boundary needs no further proof: two 417-byte frames in
        // 834 bytes pass even if three confirmations are asked for. A frame running past the end
        // is refused.
        for (int i = 0; i < confirmations && next != size; ++i) {
            MpegFrameHeader following;
            if (next > size || !ParseFrameHeader(data + next, size - next, following, freeBytes) ||
                !SameStream(first, following)) {
                confirmed = false;
                break;
            }
            next += size_t(following.frameBytes);
        }
        if (confirmed && next <= size) {
            header = first;
            return long(at);
        }
    }
    return -1;
}

bool IsStreamFrame(const uint8_t* data, size_t size, const MpegFrameHeader& first, MpegFrameHeader& header) {
    // header is already overwritten when SameStream() says no, so it means something only on true.
    return ParseFrameHeader(data, size, header, first.freeFormatBytes) && SameStream(first, header);
}

long FindStreamFrame(const uint8_t* data, size_t size, size_t from, const MpegFrameHeader& first,
                     MpegFrameHeader& header) {
    long at = FindFrameSync(data, size, from, 1, header, FreeFormatOf(first));
    // A well-formed frame of another stream is skipped by one byte, not by its length, since it
    // may be a false sync lying over a real frame.
    while (at >= 0 && !SameStream(first, header))
        at = FindFrameSync(data, size, size_t(at) + 1, 1, header, FreeFormatOf(first));
    return at;
}

VbrInfo ParseVbrInfo(const uint8_t* frame, size_t available, const MpegFrameHeader& header) {
    VbrInfo info;
    // Keeps the tag search inside this frame, so that bytes of the next one are never read as a
    // tag.
    if (available > size_t(header.frameBytes)) available = size_t(header.frameBytes);
    if (header.layer != 3) return info;
    // The tag follows the side information; some encoders count the CRC in, some do not.
    size_t at = kMpegHeaderBytes + SideInfoBytes(header);
    if (at < available && ParseXing(frame + at, available - at, info)) return info;
    if (header.crc && at + 2 < available && ParseXing(frame + at + 2, available - at - 2, info))
        return info;
    // VBRI sits at a fixed 36 bytes from the frame's start, whatever the version or channel count.
    // The failed Xing attempts left info untouched.
    const size_t vbriAt = kMpegHeaderBytes + 32;
    if (vbriAt < available) ParseVbri(frame + vbriAt, available - vbriAt, info);
    return info;
}

int64_t FramesToMs(uint64_t frames, const MpegFrameHeader& header) {
    if (header.sampleRate <= 0) return 0;
    // Multiplying before the one division keeps rounding from adding up: 1000 frames of 1152
    // samples at 44100 Hz give 26122 ms, where 26 ms per frame would give 26000.
    return int64_t(frames * uint64_t(header.samplesPerFrame) * 1000 / uint64_t(header.sampleRate));
}
