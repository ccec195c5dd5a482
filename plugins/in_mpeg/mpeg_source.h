// Decoding MPEG audio frames to 16-bit PCM through the Audio Compression Manager, and the
// PCM source the playback thread pulls from.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdint>
#include <vector>

#include "plugins/common/playback_thread.h"
#include "plugins/in_mpeg/mpeg_file.h"

// One ACM conversion stream from the MPEG format of a frame header to PCM 16-bit, fed one
// whole frame at a time (the codec gives its first frame's audio with the second).
class AcmFrameDecoder {
public:
    AcmFrameDecoder() = default;
    ~AcmFrameDecoder() { Close(); }
    AcmFrameDecoder(const AcmFrameDecoder&) = delete;
    AcmFrameDecoder& operator=(const AcmFrameDecoder&) = delete;

    bool Open(const MpegFrameHeader& header);
    void Close();
    // Decodes one frame; appends the PCM that came out to pcm. False when the codec
    // refused the frame.
    bool Decode(const uint8_t* frame, int bytes, std::vector<char>& pcm);

private:
    HACMSTREAM stream_ = nullptr;
    ACMSTREAMHEADER header_ = {};
    std::vector<uint8_t> source_;
    std::vector<uint8_t> decoded_;
    bool prepared_ = false;
};

// The whole stream of one file as PCM, with gapless trimming when the encoder said how
// much to trim, resynchronising past damaged data, and seeking.
class MpegSource : public tunari_plugin::PcmSource {
public:
    // Opens the file the facts were read from; it stays open until the source is destroyed.
    bool Open(const char* name, const MpegFacts& facts);
    tunari_plugin::PcmFormat Format() const;

    int Produce(char* buffer, int capacity) override;
    int Seek(int ms) override;

private:
    // Decodes the next frame into pcm_; false at the end of the audio.
    bool DecodeNextFrame();
    // Makes [offset, offset + bytes) available in window_; false past the audio's end.
    const uint8_t* Bytes(uint64_t offset, size_t bytes);
    bool ResyncFrom(uint64_t offset);

    tunari_plugin::InputFile file_;
    MpegFacts facts_;
    AcmFrameDecoder decoder_;
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0;
    uint64_t position_ = 0;       // file offset of the next frame
    int64_t sampleIndex_ = 0;     // samples of the decoded stream produced so far (per channel)
    std::vector<char> pcm_;
    size_t pcmRead_ = 0;
    int failuresInARow_ = 0;
};
