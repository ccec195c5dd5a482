// The input is a whole file for IN_RIFF's chunk walk and format parsing. Whatever it holds,
// a file that parses describes only bytes that are there: the data within the file, a
// format block the platform's codecs can read whole, tags within their limit, a length
// that fits the contract's milliseconds.
#include "plugins/in_riff/wave_parse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "wave_parse_fuzz: %s\n", what);
    std::abort();
}

class MemoryBytes : public in_riff::ByteSource {
public:
    MemoryBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(static_cast<long long>(size)) {}
    long long Size() const override { return size_; }
    int ReadAt(long long offset, void* buffer, int bytes) override {
        Require(offset >= 0 && bytes >= 0, "a read with a negative offset or count");
        if (offset >= size_) return 0;
        const long long left = size_ - offset;
        const int got = bytes < left ? bytes : static_cast<int>(left);
        if (got > 0) std::memcpy(buffer, data_ + offset, static_cast<std::size_t>(got));
        return got;
    }

private:
    const std::uint8_t* data_;
    long long size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryBytes bytes(data, size);
    in_riff::WaveInfo info;
    if (!in_riff::ParseWave(bytes, &info)) return 0;
    const long long fileSize = static_cast<long long>(size);
    Require(info.dataOffset >= 12 && info.dataBytes >= 0, "data outside the file");
    Require(info.dataOffset + info.dataBytes <= fileSize, "data past the end of the file");
    const std::size_t formatBytes = info.format.size();
    Require(formatBytes >= in_riff::kWaveFormatExBytes && formatBytes <= in_riff::kMaxFormatBytes,
            "format block of the wrong size");
    const unsigned extra = static_cast<unsigned char>(info.format[16]) | static_cast<unsigned char>(info.format[17]) << 8;
    Require(extra <= formatBytes - in_riff::kWaveFormatExBytes, "format claims extra bytes it does not hold");
    Require(info.fields.channels >= 1 && info.fields.channels <= in_riff::kMaxChannels, "channel count out of range");
    Require(info.fields.sampleRate >= 1 && info.fields.sampleRate <= in_riff::kMaxSampleRate, "rate out of range");
    Require(info.fields.blockAlign > 0, "no block size");
    Require(info.factSamples >= 0, "negative sample count");
    Require(info.LengthMs() >= -1, "length below -1");
    for (const std::string& tag : info.tags) Require(tag.size() <= 255, "tag longer than its limit");
    return 0;
}
