// The input is MPEG audio as a file or a station hands it to the module's decoder glue
// (libmpg123). The first byte chooses the PCM format asked for, the size of the pieces the
// bytes are fed in and of the buffer decoded into, and whether a seek comes halfway. Every
// result must be whole sample frames within the buffer, a seek must name a place to feed
// from, and the audio must stay within what frames of that many bytes can carry.
#include "plugins/in_mpeg/mpeg_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "mpeg_decoder_fuzz: %s\n", what);
    std::abort();
}

const int kRates[4] = {8000, 22050, 44100, 48000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t choice = data[0];
    data += 1;
    size -= 1;
    const int rate = kRates[choice & 3];
    const int channels = choice & 4 ? 2 : 1;
    const int frameBytes = channels * 2;
    const size_t piece = size_t(choice >> 3) * 61 + 1;
    const bool seeks = choice & 8;
    const int capacity = 1153 * frameBytes + (choice & 16 ? 3 : 0);

    MpegDecoder decoder;
    Require(decoder.Open(rate, channels), "the decoder did not open");
    std::vector<char> out(static_cast<size_t>(capacity));
    size_t fed = 0;
    bool seeked = false;
    uint64_t produced = 0;
    for (;;) {
        int got = decoder.Decode(out.data(), capacity);
        Require(got >= -1 && got <= capacity, "a result outside the buffer");
        Require(got <= 0 || got % frameBytes == 0, "a part of a sample frame");
        if (got > 0) {
            produced += uint64_t(got);
            continue;
        }
        if (got < 0) break;
        if (seeks && !seeked && fed >= size / 2) {
            int64_t offset = -1;
            MpegDecoder::SeekResult result = decoder.Seek(int64_t(choice) * 100, &offset);
            if (result == MpegDecoder::kSeekFailed) break;
            if (result == MpegDecoder::kSeekReady) {
                Require(offset >= 0, "a seek to before the stream");
                seeked = true;
                fed = offset < int64_t(size) ? size_t(offset) : size;
                continue;
            }
        }
        if (fed >= size) break;
        size_t take = size - fed < piece ? size - fed : piece;
        if (!decoder.Feed(data + fed, take)) break;
        fed += take;
    }
    // No frame carries more than 1152 samples in 16 bytes, asked for at up to six times its
    // rate; a few frames more for what the seek feeds again.
    const uint64_t bound = (uint64_t(size) / 16 + 8) * 1152 * 6 * uint64_t(frameBytes);
    Require(produced <= bound, "more audio than the bytes can carry");
    return 0;
}
