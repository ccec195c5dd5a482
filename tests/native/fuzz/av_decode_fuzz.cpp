// IN_AV.DLL's glue over FFmpeg's libraries (Debian's -dev packages of the same version) on
// any bytes, as the module meets a file: the demuxer its first bytes name, the header's facts
// as a claim reads them,
// decoding to the end in the file's own shape and again after a seek, a chained stream's new
// shape, and the fallback shapes an output may ask for. Nothing may read out of bounds,
// leak, or run on without an end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/common/av/av_decoder.h"
#include "plugins/common/av/container_sniff.h"

namespace {

const int kMaxProduceCalls = 400;

void DecodeSome(in_av::AvDecoder &decoder)
{
    static char buffer[16384];
    for (int call = 0; call < kMaxProduceCalls; ++call) {
        int produced = decoder.Produce(buffer, sizeof buffer);
        if (produced > 0)
            continue;
        if (produced == 0 && decoder.ShapeChanged() && decoder.ProduceIn(decoder.SourceShape()))
            continue;
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool limited = (in_av::SetLibraryLimits(), true);
    (void)limited;
    int64_t tag = in_av::LeadingId3v2Bytes(data, size);
    const uint8_t *start = tag > 0 && static_cast<uint64_t>(tag) < size ? data + tag : data;
    size_t left = size - static_cast<size_t>(start - data);
    const char *demuxer = in_av::DemuxerForStart(start, left < in_av::kSniffBytes ? left : in_av::kSniffBytes, tag > 0);
    if (!demuxer)
        return 0;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        // A claim's look at the header alone takes other paths (no look at the frames).
        in_av::MemoryInput header(bytes);
        in_av::AvDecoder facts;
        facts.Open(header, demuxer, false);
    }
    in_av::MemoryInput input(bytes);
    in_av::AvDecoder decoder;
    if (!decoder.Open(input, demuxer, true))
        return 0;
    in_av::PcmShape shape = decoder.SourceShape();
    if (!decoder.ProduceIn(shape))
        return 0;
    DecodeSome(decoder);
    decoder.SeekMs(decoder.Facts().lengthMs > 0 ? decoder.Facts().lengthMs / 2 : 100);
    in_av::PcmShape fallback;
    if (in_av::FallbackShape(shape, &fallback) && size % 2 && !decoder.ProduceIn(fallback))
        return 0;
    DecodeSome(decoder);
    return 0;
}
