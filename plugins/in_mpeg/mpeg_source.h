// The PCM source the playback thread pulls from for an MPEG audio file: its bytes fed in
// order to libmpg123 (which trims the gapless start and end its tag gives), and seeking.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/last_sniffed.h"
#include "plugins/common/playback_thread.h"
#include "plugins/in_mpeg/mpeg_decoder.h"
#include "plugins/in_mpeg/mpeg_file.h"

class MpegSource : public tunari_plugin::PcmSource {
public:
    // Opens the file (it stays open until the source is destroyed), takes its facts from
    // sniffed or reads them, and starts the decoder. False when the file cannot be opened,
    // holds no MPEG audio, or the decoder cannot start.
    bool Open(const char* name, tunari_plugin::LastSniffed<MpegFacts>& sniffed);
    const MpegFacts& Facts() const { return facts_; }
    tunari_plugin::PcmFormat Format() const;

    int Produce(char* buffer, int capacity) override;
    // To the sample: the decoder reads its way from the last frame it knows to the one that
    // holds it, and primes itself with the frames before.
    int Seek(int ms) override;

private:
    // Starts decoding from the first frame again.
    bool Restart();
    // Hands the decoder the file's next bytes; false at the end of the audio.
    bool FeedMore();

    tunari_plugin::InputFile file_;
    MpegFacts facts_;
    MpegDecoder decoder_;
    std::vector<uint8_t> chunk_;
    uint64_t position_ = 0; // file offset of the next byte to feed
    bool ended_ = false;    // the decoder has given all it will
};
