/*
 * Works out from the first bytes of an MPEG stream where its audio lies, how long it plays and at
 * what average bitrate. DescribeLayout takes the figures from an information frame when its counts
 * fit the audio's size, and otherwise estimates them from the first frame's bitrate. The estimate
 * can then be replaced by a scan: a FrameScan starts at the first audio frame, carries position
 * and totals from block to block in file order, and is applied to the layout at the end.
 */
#include "plugins/in_mpeg/mpeg_layout.h"

#include <climits>

#include "plugins/in_mpeg/id3_tags.h"

namespace {

// Whether an information frame's counts can describe audioBytes of frames like `stream`:
// the frames fit between the smallest and the largest frame size, and a byte count, when
// given, is the audio's size give or take a couple of frames (or 2 %).
bool CountsFit(const VbrInfo& vbr, const MpegFrameHeader& stream, uint64_t audioBytes,
               uint64_t infoFrameBytes) {
    if (vbr.frames == 0 || audioBytes == 0) return false;
    int smallest = 0, largest = 0;
    FrameBytesRange(stream, smallest, largest);
    const uint64_t frames = vbr.frames;
    if (frames * uint64_t(smallest) > audioBytes + uint64_t(largest)) return false;
    if (frames * uint64_t(largest) + uint64_t(largest) < audioBytes) return false;
    if (vbr.bytes == 0) return true;
    // The larger tolerance wins: with a largest frame of 1045 bytes it is 2090 for short audio,
    // but 100,000 for 5,000,000 bytes.
    uint64_t slack = audioBytes / 50 > 2 * uint64_t(largest) ? audioBytes / 50 : 2 * uint64_t(largest);
    uint64_t withInfo = audioBytes + infoFrameBytes;
    // The slack is added on both sides rather than subtracted, since an unsigned difference would
    // wrap for short audio.
    return uint64_t(vbr.bytes) + slack >= audioBytes && uint64_t(vbr.bytes) <= withInfo + slack;
}

int64_t MsFromBytes(uint64_t bytes, int kbps) {
    // One kbit/s is one bit per millisecond, so 4,000,000 bytes at 128 kbit/s give 250,000 ms.
    return kbps > 0 ? int64_t(bytes * 8 / uint64_t(kbps)) : -1;
}

int KbpsFromBytes(uint64_t bytes, int64_t ms) {
    // The 0 makes callers fall back to the first frame's bitrate.
    if (ms <= 0) return 0;
    uint64_t kbps = bytes * 8 / uint64_t(ms);
    return kbps > INT_MAX ? INT_MAX : int(kbps);
}

} // namespace

MpegLayout DescribeLayout(const uint8_t* head, size_t headBytes, uint64_t headOffset,
                          uint64_t audioEnd) {
    MpegLayout layout;
    if (headOffset >= audioEnd) return layout;
    // Bytes past audioEnd must not be searched; the cut also lets a last frame ending exactly
    // there confirm the sync. The check above keeps the subtraction from wrapping.
    if (uint64_t(headBytes) > audioEnd - headOffset) headBytes = size_t(audioEnd - headOffset);
    MpegFrameHeader header;
    long at = FindFrameSync(head, headBytes, 0, 2, header);
    // Free-format sizes are measured as the distance to the next look-alike header, so past
    // the start any repeating bytes (a PCM wave near its zero crossings) pass for a stream;
    // further in, only frames of a listed bitrate are taken for audio.
    if (at > 0 && header.freeFormatBytes > 0)
        at = FindFrameSync(head, headBytes, 0, 2, header, kNotFreeFormat);
    if (at < 0) return layout;

    layout.valid = true;
    layout.first = header;
    layout.streamStart = headOffset + uint64_t(at);
    layout.audioStart = layout.streamStart;
    layout.audioEnd = audioEnd;
    layout.vbr = ParseVbrInfo(head + at, headBytes - size_t(at), header);
    uint64_t infoFrameBytes = 0;
    if (layout.vbr.present) {
        // The information frame carries no audio of its own.
        infoFrameBytes = uint64_t(header.frameBytes);
        layout.audioStart += infoFrameBytes;
        if (layout.audioStart >= audioEnd) {
            layout.valid = false;
            return layout;
        }
        // The information frame's bitrate may differ from the audio's, and the estimate below
        // divides by the bitrate of layout.first. If the next header is not within head, the
        // information frame's header stays in use.
        MpegFrameHeader next;
        size_t nextAt = size_t(at) + size_t(header.frameBytes);
        if (nextAt < headBytes && IsStreamFrame(head + nextAt, headBytes - nextAt, header, next))
            layout.first = next;
    }

    const uint64_t audioBytes = audioEnd - layout.audioStart;
    layout.vbrPlausible = layout.vbr.present && CountsFit(layout.vbr, header, audioBytes, infoFrameBytes);
    if (layout.vbrPlausible) {
        layout.isVbr = layout.vbr.isVbr;
        layout.lengthMs = FramesToMs(layout.vbr.frames, header);
        uint64_t bytes = layout.vbr.bytes ? layout.vbr.bytes : audioBytes;
        layout.averageKbps = layout.isVbr ? KbpsFromBytes(bytes, layout.lengthMs) : 0;
    } else {
        layout.lengthMs = MsFromBytes(audioBytes, layout.first.bitrateKbps);
    }
    if (layout.averageKbps <= 0) layout.averageKbps = layout.first.bitrateKbps;

    const VbrInfo& vbr = layout.vbr;
    // With 1000 frames of 1152 samples, delay 576 and padding 1000, skip is 1105 and playable
    // 1,150,424, which at 44100 Hz shortens the length from 26,122 to 26,086 ms.
    if (layout.vbrPlausible && vbr.hasEncoderTag && (vbr.encoderDelay || vbr.encoderPadding)) {
        int64_t total = int64_t(vbr.frames) * header.samplesPerFrame;
        int64_t skip = vbr.encoderDelay + kDecoderDelaySamples;
        int64_t playable = total - vbr.encoderDelay - vbr.encoderPadding;
        if (skip < total && playable > 0) {
            layout.skipSamples = skip;
            layout.playableSamples = playable;
            layout.lengthMs = playable * 1000 / header.sampleRate;
        }
    }
    return layout;
}

bool NeedsFrameScan(const MpegLayout& layout) { return layout.valid && !layout.vbrPlausible; }

FrameScan StartFrameScan(const MpegLayout& layout) {
    FrameScan scan;
    scan.next = layout.audioStart;
    return scan;
}

void ScanFrames(const MpegLayout& layout, const uint8_t* block, size_t blockBytes,
                uint64_t blockOffset, FrameScan& scan) {
    const MpegFrameHeader& stream = layout.first;
    const uint64_t blockEnd = blockOffset + blockBytes;
    while (scan.next < layout.audioEnd) {
        // A header split by the block's end leaves scan.next in place, so the next block must
        // start there or earlier. In the last block the remainder is too short for a header and
        // the scan ends.
        if (scan.next < blockOffset || scan.next + kMpegHeaderBytes > blockEnd) {
            if (blockEnd >= layout.audioEnd) scan.next = layout.audioEnd;
            return;
        }
        size_t at = size_t(scan.next - blockOffset);
        MpegFrameHeader header;
        if (IsStreamFrame(block + at, blockBytes - at, stream, header)) {
            if (scan.next + uint64_t(header.frameBytes) > layout.audioEnd) {
                scan.next = layout.audioEnd; // a frame cut off by the end: not played either
                return;
            }
            // lastKbps means nothing before the first frame is counted, hence the test on frames.
            if (scan.frames > 0 && header.bitrateKbps != scan.lastKbps) scan.mixedBitrates = true;
            scan.lastKbps = header.bitrateKbps;
            ++scan.frames;
            scan.frameBytes += uint64_t(header.frameBytes);
            scan.next += uint64_t(header.frameBytes);
            continue;
        }
        long found = FindStreamFrame(block, blockBytes, at + 1, stream, header);
        if (found >= 0) {
            scan.next = blockOffset + uint64_t(found);
            continue;
        }
        // Nothing in this block: go on where a frame across its end could start.
        if (blockEnd >= layout.audioEnd) {
            scan.next = layout.audioEnd;
        } else {
            // The last 8192 bytes are searched again together with what follows: a 65,536-byte
            // block at offset 0 resumes at 57,344. When that would not move forward, one byte is
            // skipped so that the scan cannot stall.
            uint64_t overlap = 2 * uint64_t(kMaxFrameBytes);
            uint64_t resume = blockBytes > overlap ? blockEnd - overlap : blockEnd;
            scan.next = resume > scan.next ? resume : scan.next + 1;
        }
        return;
    }
}

void ApplyFrameScan(const FrameScan& scan, MpegLayout& layout) {
    // Without a counted frame the earlier estimate stays, and the division below is never by zero.
    if (scan.frames == 0 || scan.frameBytes == 0) return;
    uint64_t frames = scan.frames;
    uint64_t bytes = scan.frameBytes;
    if (scan.next < layout.audioEnd) {
        uint64_t rest = layout.audioEnd - scan.next;
        // If 1000 frames took 400,000 bytes, 2,000,000 unread bytes add 5000 frames.
        frames += rest * scan.frames / scan.frameBytes;
        bytes += rest;
    }
    layout.lengthMs = FramesToMs(frames, layout.first);
    layout.isVbr = scan.mixedBitrates;
    layout.averageKbps = layout.isVbr ? KbpsFromBytes(bytes, layout.lengthMs) : layout.first.bitrateKbps;
    if (layout.averageKbps <= 0) layout.averageKbps = layout.first.bitrateKbps;
}

int ContractMs(int64_t ms) {
    if (ms < 0) return -1;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

bool LooksLikeMpeg(const uint8_t* head, size_t headBytes, uint64_t fileBytes) {
    if (uint64_t(headBytes) > fileBytes) headBytes = size_t(fileBytes);
    if (Id3v2TagBytes(head, headBytes) != 0) return true;
    MpegFrameHeader header;
    // Only a sync at offset 0 counts, as frame-like bytes further in prove little about the file.
    return FindFrameSync(head, headBytes, 0, 2, header) == 0;
}
