// MPEG audio frame headers and the VBR information frame (Xing/Info, VBRI): plain parsing
// over bytes, no platform calls, so that it also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

struct MpegFrameHeader {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 0;           // 1, 2 or 3
    bool crc = false;        // a 16-bit CRC follows the header
    int bitrateKbps = 0;
    int sampleRate = 0;      // Hz
    bool padding = false;
    int channelMode = 0;     // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int channels = 0;        // 1 or 2
    int samplesPerFrame = 0;
    int frameBytes = 0;      // the whole frame, header included
    int freeFormatBytes = 0; // free format: the frame bytes without padding; 0 otherwise
};

constexpr size_t kMpegHeaderBytes = 4;
// For a search within a stream known not to be free format.
constexpr int kNotFreeFormat = -1;
// No frame is longer: 1729 bytes is the largest table frame, free format stays below.
constexpr int kMaxFrameBytes = 4096;

// Reads the 4-byte header at p. False for anything that is not a playable frame header:
// no sync, a reserved version/layer/rate/emphasis, an invalid bitrate, or a free-format
// header when freeFormatBytes (the stream's unpadded frame size) is 0.
bool ParseFrameHeader(const uint8_t* p, size_t available, MpegFrameHeader& header,
                      int freeFormatBytes = 0);

// The unpadded frame size of the free-format stream whose header is at data, from the
// distance to the next header of the same stream; 0 when data holds no such header.
int FreeFormatFrameBytes(const uint8_t* data, size_t size);

// The smallest and the largest frame (padding included) a stream like `header` can have.
void FrameBytesRange(const MpegFrameHeader& header, int& smallest, int& largest);

// What a search within the stream of `first` passes as freeFormatBytes.
inline int FreeFormatOf(const MpegFrameHeader& first) {
    return first.freeFormatBytes > 0 ? first.freeFormatBytes : kNotFreeFormat;
}

// True when b belongs to the same stream as a (version, layer, sample rate, channel count).
bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b);

// The first offset from `from` at which `confirmations` further frames follow one another
// back to back (a frame that ends exactly at `size` counts as confirmed). -1 when none.
// A free-format stream is found too: its size is measured (freeFormatBytes 0), taken from
// freeFormatBytes, or free-format headers are passed over (kNotFreeFormat).
long FindFrameSync(const uint8_t* data, size_t size, size_t from, int confirmations,
                   MpegFrameHeader& header, int freeFormatBytes = 0);

// Within the stream that `first` began: whether a frame of it starts at data, and the next
// offset from `from` at which one starts (-1 when none).
bool IsStreamFrame(const uint8_t* data, size_t size, const MpegFrameHeader& first, MpegFrameHeader& header);
long FindStreamFrame(const uint8_t* data, size_t size, size_t from, const MpegFrameHeader& first,
                     MpegFrameHeader& header);

// What the first frame may say about the whole stream.
struct VbrInfo {
    bool present = false;
    bool isVbr = false;        // "Xing" and "VBRI" say VBR; "Info" is LAME's CBR marker
    uint32_t frames = 0;       // audio frames after the information frame, 0 when not given
    uint32_t bytes = 0;        // bytes of audio including the information frame, 0 when not given
    bool hasToc = false;       // Xing: a table of byte positions by percent of the duration
    bool hasEncoderTag = false; // a LAME-style extension (LAME, Lavc, Lavf, ...) follows
    int encoderDelay = 0;      // samples the encoder put in front, 0 when unknown
    int encoderPadding = 0;    // samples the encoder appended at the end
};

// Looks for a Xing/Info or VBRI header inside the frame at `frame` (header already parsed).
VbrInfo ParseVbrInfo(const uint8_t* frame, size_t available, const MpegFrameHeader& header);

// Milliseconds for a number of frames.
int64_t FramesToMs(uint64_t frames, const MpegFrameHeader& header);
