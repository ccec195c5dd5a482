// Where the audio of an MPEG file lies and what its first frames say about the whole stream:
// plain computation over bytes the caller read, no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/in_mpeg/mpeg_frames.h"

// The decoder's own delay, which the encoder's delay figure leaves out: a Layer III decoder
// that outputs from the first frame gives 529 samples before the encoder's first sample.
constexpr int kDecoderDelaySamples = 529;

struct MpegLayout {
    bool valid = false;
    MpegFrameHeader first;      // the first audio frame (after an information frame)
    VbrInfo vbr;
    bool vbrPlausible = false;  // the information frame's counts fit the file
    uint64_t streamStart = 0;   // file offset of the first frame, the information frame when
                                // there is one (the decoder reads its gapless figures there)
    uint64_t audioStart = 0;    // file offset of the first frame of audio
    uint64_t audioEnd = 0;      // file offset where the audio ends (before tags at the end)
    int64_t lengthMs = -1;
    int averageKbps = 0;
    bool isVbr = false;
    // Gapless playback from the encoder's tag: samples to drop at the start, and the number
    // of samples of the whole decoded stream (0 when not known: play everything).
    int64_t skipSamples = 0;
    int64_t playableSamples = 0;
};

// head: bytes read from file offset headOffset (where the search for the first frame
// starts, normally right after an ID3v2 tag); audioEnd: where the audio region ends.
// Without a plausible information frame the length is the constant-bitrate estimate from
// the first frame; NeedsFrameScan says whether a scan should replace it.
MpegLayout DescribeLayout(const uint8_t* head, size_t headBytes, uint64_t headOffset,
                          uint64_t audioEnd);

// True when neither an information frame nor anything else gives the stream's length.
bool NeedsFrameScan(const MpegLayout& layout);

// Counting the frames of a stream from their headers alone, block by block in file order.
struct FrameScan {
    uint64_t frames = 0;
    uint64_t frameBytes = 0;   // bytes of the frames counted
    uint64_t next = 0;         // file offset of the next header to read
    bool mixedBitrates = false;
    int lastKbps = 0;
};

// Starts a scan at the layout's first audio frame.
FrameScan StartFrameScan(const MpegLayout& layout);
// Walks the headers in block (the file's bytes from blockOffset, which holds scan.next) as
// far as whole headers lie in it, resynchronising past damage; scan.next then says where
// the caller reads the next block. scan.next reaches audioEnd at the end of the stream.
void ScanFrames(const MpegLayout& layout, const uint8_t* block, size_t blockBytes,
                uint64_t blockOffset, FrameScan& scan);
// Sets length and average bitrate from a scan; what lies beyond scan.next (a scan stopped
// at its bound) counts at the average frame size seen.
void ApplyFrameScan(const FrameScan& scan, MpegLayout& layout);

// The length as the module contract's int milliseconds: -1 when unknown, clamped above.
int ContractMs(int64_t ms);

// True when the bytes at the start of a file look like MPEG audio: an ID3v2 header, or
// frames back to back from offset 0.
bool LooksLikeMpeg(const uint8_t* head, size_t headBytes, uint64_t fileBytes);
