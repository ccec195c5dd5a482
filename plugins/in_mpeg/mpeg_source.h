// Decoding MPEG audio frames to 16-bit PCM through the Audio Compression Manager, and the
// PCM source the playback thread pulls from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "plugins/common/acm_stream.h"
#include "plugins/common/last_sniffed.h"
#include "plugins/common/playback_thread.h"
#include "plugins/in_mpeg/mpeg_file.h"

// Conversions the codec may refuse one after another before a stream counts as unplayable;
// also the most conversions that take out what a full PCM buffer left in the codec.
constexpr int kMaxFailuresInARow = 8;

// Opens codec for MPEG audio like `header` to 16-bit PCM, with buffers for many frames per
// conversion. False when the codec refuses the format or a buffer would exceed its cap.
bool OpenMpegCodec(const MpegFrameHeader& header, tunari_plugin::AcmStream& codec);

// The whole stream of one file as PCM, with gapless trimming when the encoder said how
// much to trim, resynchronising past damaged data, and seeking. The codec is handed many
// whole frames per conversion.
class MpegSource : public tunari_plugin::PcmSource {
public:
    // Opens the file (it stays open until the source is destroyed), takes its facts from
    // sniffed or reads them, and opens the codec. False when the file cannot be opened,
    // holds no MPEG audio the codec takes, or its buffers would exceed their caps.
    bool Open(const char* name, tunari_plugin::LastSniffed<MpegFacts>& sniffed);
    const MpegFacts& Facts() const { return facts_; }
    tunari_plugin::PcmFormat Format() const;

    int Produce(char* buffer, int capacity) override;
    int Seek(int ms) override;

private:
    // Converts the next frames; false at the end of the audio.
    bool DecodeNextChunk();
    // Copies whole frames from position_ on into the codec's source buffer; sets atEnd_
    // when the audio has no further frame.
    DWORD GatherFrames();
    // Makes [offset, offset + bytes) available in window_; false past the audio's end.
    const uint8_t* Bytes(uint64_t offset, size_t bytes);
    bool ResyncFrom(uint64_t offset);

    tunari_plugin::InputFile file_;
    MpegFacts facts_;
    tunari_plugin::AcmStream codec_;
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0;
    uint64_t position_ = 0;       // file offset of the next frame
    int64_t sampleIndex_ = 0;     // samples of the decoded stream produced so far (per channel)
    DWORD pcmRead_ = 0;           // bytes of the codec's PCM already passed on
    DWORD pcmEnd_ = 0;            // bytes of PCM the last conversion gave
    bool atEnd_ = false;          // every frame has gone to the codec
    bool flushed_ = false;        // ... and the codec was told the stream ends
    bool codecHoldsMore_ = false; // the last conversion filled the PCM buffer
    int failuresInARow_ = 0;
};
