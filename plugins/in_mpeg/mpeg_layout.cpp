#include "plugins/in_mpeg/mpeg_layout.h"

#include "plugins/in_mpeg/id3_tags.h"

MpegLayout DescribeLayout(const uint8_t* head, size_t headBytes, uint64_t headOffset,
                          uint64_t audioEnd) {
    MpegLayout layout;
    if (headOffset >= audioEnd) return layout;
    if (uint64_t(headBytes) > audioEnd - headOffset) headBytes = size_t(audioEnd - headOffset);
    MpegFrameHeader header;
    long at = FindFrameSync(head, headBytes, 0, 2, header);
    if (at < 0) return layout;

    layout.valid = true;
    layout.first = header;
    layout.audioStart = headOffset + uint64_t(at);
    layout.audioEnd = audioEnd;
    layout.vbr = ParseVbrInfo(head + at, headBytes - size_t(at), header);
    if (layout.vbr.present) {
        // The information frame carries no audio of its own.
        layout.audioStart += uint64_t(header.frameBytes);
        MpegFrameHeader next;
        size_t nextAt = size_t(at) + size_t(header.frameBytes);
        if (nextAt < headBytes && ParseFrameHeader(head + nextAt, headBytes - nextAt, next) &&
            SameStream(header, next))
            layout.first = next;
    }
    layout.isVbr = layout.vbr.isVbr;

    const uint64_t audioBytes = audioEnd - layout.audioStart;
    if (layout.vbr.frames > 0) {
        layout.lengthMs = FramesToMs(layout.vbr.frames, header);
        uint64_t bytes = layout.vbr.bytes ? layout.vbr.bytes : audioBytes;
        if (layout.lengthMs > 0) layout.averageKbps = int(bytes * 8 / uint64_t(layout.lengthMs));
    } else {
        layout.averageKbps = layout.first.bitrateKbps;
        layout.lengthMs = int64_t(audioBytes * 8 / uint64_t(layout.averageKbps));
    }
    if (!layout.isVbr || layout.averageKbps <= 0) layout.averageKbps = layout.first.bitrateKbps;

    if (layout.vbr.frames > 0 && (layout.vbr.encoderDelay || layout.vbr.encoderPadding)) {
        int64_t total = int64_t(layout.vbr.frames) * header.samplesPerFrame;
        int64_t skip = layout.vbr.encoderDelay + kDecoderDelaySamples;
        int64_t playable = total - skip - layout.vbr.encoderPadding + kDecoderDelaySamples;
        if (skip < total && playable > 0) {
            layout.skipSamples = skip;
            layout.playableSamples = playable;
            layout.lengthMs = playable * 1000 / header.sampleRate;
        }
    }
    return layout;
}

bool LooksLikeMpeg(const uint8_t* head, size_t headBytes, uint64_t fileBytes) {
    if (uint64_t(headBytes) > fileBytes) headBytes = size_t(fileBytes);
    if (Id3v2TagBytes(head, headBytes) != 0) return true;
    MpegFrameHeader header;
    return ParseFrameHeader(head, headBytes, header) &&
           FindFrameSync(head, headBytes, 0, 2, header) == 0;
}
