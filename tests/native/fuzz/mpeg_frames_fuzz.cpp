// The input is the start of an MPEG audio file (after any ID3v2 tag): the frame search, the
// Xing/Info/VBRI/LAME-style information frame, the frame-header scan in blocks of a size the
// input's first byte chooses. Every result must lie inside the input, and every
// length must come out as a contract length.
#include "plugins/in_mpeg/mpeg_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "mpeg_frames_fuzz: %s\n", what);
    std::abort();
}

void CheckHeader(const MpegFrameHeader& h) {
    Require(h.layer >= 1 && h.layer <= 3, "layer out of range");
    Require(h.channels == 1 || h.channels == 2, "channel count out of range");
    Require(h.frameBytes > int(kMpegHeaderBytes) && h.frameBytes <= kMaxFrameBytes, "frame size out of range");
    Require(h.sampleRate >= 8000 && h.sampleRate <= 48000, "sample rate out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = 64 + size_t(data[0]) * 16;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;

    MpegFrameHeader header;
    long at = FindFrameSync(bytes, length, 0, 2, header);
    if (at >= 0) {
        Require(size_t(at) < length, "frame found past the input");
        CheckHeader(header);
        ParseVbrInfo(bytes + at, length - size_t(at), header);
    }

    MpegLayout layout = DescribeLayout(bytes, length, 0, length);
    if (!layout.valid) return 0;
    CheckHeader(layout.first);
    Require(layout.streamStart <= layout.audioStart && layout.audioStart < layout.audioEnd &&
            layout.audioEnd == length, "audio region outside the input");
    Require(layout.skipSamples >= 0 && layout.playableSamples >= 0, "negative trim");

    FrameScan scan = StartFrameScan(layout);
    while (scan.next < layout.audioEnd) {
        uint64_t from = scan.next;
        size_t piece = length - size_t(from) < block ? length - size_t(from) : block;
        ScanFrames(layout, bytes + from, piece, from, scan);
        Require(scan.next > from, "the scan made no progress");
    }
    Require(scan.frameBytes <= length, "frames counted beyond the input");
    ApplyFrameScan(scan, layout);
    int ms = ContractMs(layout.lengthMs);
    Require(ms >= -1, "contract length below -1");
    return 0;
}
