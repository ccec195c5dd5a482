// Where the audio of an MPEG file lies and what its first frames say about the whole stream:
// plain computation over bytes the caller read, no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/in_mpeg/mpeg_frames.h"

// The decoder's own delay, which LAME's delay figure leaves out.
constexpr int kDecoderDelaySamples = 529;

struct MpegLayout {
    bool valid = false;
    MpegFrameHeader first;      // the first audio frame (after an information frame)
    VbrInfo vbr;
    uint64_t audioStart = 0;    // file offset of the first frame to decode
    uint64_t audioEnd = 0;      // file offset where the audio ends (before an ID3v1 tag)
    int64_t lengthMs = -1;
    int averageKbps = 0;
    bool isVbr = false;
    // Gapless playback from LAME's tag: samples to drop at the start, and the number of
    // samples of the whole decoded stream (0 when not known: play everything).
    int64_t skipSamples = 0;
    int64_t playableSamples = 0;
};

// head: bytes read from file offset headOffset (where the search for the first frame
// starts, normally right after an ID3v2 tag); audioEnd: where the audio region ends.
MpegLayout DescribeLayout(const uint8_t* head, size_t headBytes, uint64_t headOffset,
                          uint64_t audioEnd);

// True when the bytes at the start of a file look like MPEG audio: an ID3v2 header, or
// frames back to back from offset 0.
bool LooksLikeMpeg(const uint8_t* head, size_t headBytes, uint64_t fileBytes);
