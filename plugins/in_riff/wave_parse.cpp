/*
 * Walks the chunks of a WAVE source from front to back and gathers the format, the place of the
 * audio, the sample count and the text tags in one WaveInfo. ParseWave bounds each chunk by the
 * bytes that remain and hands size-limited copies of the bodies to the small readers. In the
 * 64-bit forms, sizes from a leading ds64 chunk stand in for 32-bit sizes that hold the unknown
 * marker. Where a size stays unknown, FindNextChunk searches for the place to go on. LengthMs
 * later works out a duration from the gathered fields.
 */
#include "plugins/in_riff/wave_parse.h"

#include <string.h>

namespace in_riff {

uint32_t Le32(const char *bytes)
{
    // Unsigned bytes keep values from 0x80 up from spreading a sign into the higher bits.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

namespace {

const int kMaxInfoBytes = 65536;
const int kMaxTagLength = 255;
const int kMaxSizeTableEntries = 16;
// How far past a chunk of unknown size the walk looks for the next format or data chunk.
const long long kMaxResyncBytes = 16 * 1024 * 1024;
const int kResyncPieceBytes = 65536;
const uint32_t kUnknownChunkSize = 0xFFFFFFFF; // recorders that never finished; the 64-bit forms
// The sub-format follows the 18-byte base, 2 bytes of sample information and a 4-byte channel
// mask, hence offset 24; its 16 bytes end at 40.
const int kWaveFormatExtensibleBytes = 40;
const int kSubFormatOffset = 24;

uint16_t Le16(const char *bytes)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint64_t Le64(const char *bytes) { return Le32(bytes) | (static_cast<uint64_t>(Le32(bytes + 4)) << 32); }

bool SameId(const char *bytes, const char *id) { return memcmp(bytes, id, 4) == 0; }

// value * multiplier / divisor without overflow, as an int count of ms (clamped).
int ScaledMs(long long value, long long multiplier, long long divisor)
{
    if (value <= 0 || divisor <= 0)
        return 0;
    // Whole seconds and the remainder are scaled apart. For 100000 frames at 44100 Hz, 2 gives
    // 2000 and the remaining 11800 gives 267, so 2267 ms.
    long long whole = value / divisor;
    if (whole > 0x7FFFFFFF / multiplier)
        return 0x7FFFFFFF;
    long long ms = whole * multiplier + value % divisor * multiplier / divisor;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// The 64-bit sizes of an RF64/BW64 file's ds64 chunk.
struct WideSizes {
    uint64_t data = 0;
    uint64_t samples = 0;
    // Only this many places in ids and sizes hold values; the rest are uninitialised.
    int entries = 0;
    char ids[kMaxSizeTableEntries][4];
    uint64_t sizes[kMaxSizeTableEntries];

    // The size of a chunk whose 32-bit size says "see ds64"; false when ds64 has none.
    bool SizeOf(const char *id, uint64_t *size) const
    {
        if (SameId(id, "data")) {
            *size = data;
            return true;
        }
        for (int entry = 0; entry < entries; ++entry) {
            if (SameId(id, ids[entry])) {
                *size = sizes[entry];
                return true;
            }
        }
        return false;
    }
};

void ReadWideSizes(const char *body, int bytes, WideSizes *sizes)
{
    // Three 64-bit values, the first passed over, and a 32-bit row count take 28 bytes. Anything
    // shorter leaves every size at zero.
    if (bytes < 28)
        return;
    sizes->data = Le64(body + 8);
    sizes->samples = Le64(body + 16);
    uint32_t table = Le32(body + 24);
    // Each row is a 4-byte id and a 64-bit size. The claimed count, the bytes read and the room in
    // the arrays each end the loop.
    for (int at = 28; table > 0 && at + 12 <= bytes && sizes->entries < kMaxSizeTableEntries; --table, at += 12) {
        memcpy(sizes->ids[sizes->entries], body + at, 4);
        sizes->sizes[sizes->entries++] = Le64(body + at + 4);
    }
}

void ReadInfoList(const char *list, int bytes, WaveInfo *info)
{
    // The order must match TagField, because the index found here is the index into tags.
    static const char *const kIds[kTagFieldCount] = {"INAM", "IART", "IPRD", "ICMT", "ICRD", "IGNR"};
    int pos = 4; // after "INFO"
    while (pos + 8 <= bytes) {
        const char *id = list + pos;
        uint32_t size = Le32(list + pos + 4);
        pos += 8;
        int available = bytes - pos;
        // Compared as unsigned before the cast, since a huge size would turn negative as an int.
        int length = size < static_cast<uint32_t>(available) ? static_cast<int>(size) : available;
        // The text may lack a terminator, so the search for one stops at the item's end.
        int text = static_cast<int>(strnlen(list + pos, static_cast<size_t>(length)));
        for (int field = 0; field < kTagFieldCount; ++field) {
            if (SameId(id, kIds[field]))
                info->tags[field].assign(list + pos, static_cast<size_t>(text < kMaxTagLength ? text : kMaxTagLength));
        }
        if (size >= static_cast<uint32_t>(available))
            return;
        // Items start on even offsets: a size of 5 moves on by 6.
        pos += static_cast<int>(size + (size & 1));
    }
}

void ReadFormat(const char *body, int bytes, WaveInfo *info)
{
    // A 16-byte PCM chunk is padded with zeros to a full WAVEFORMATEX. The caller ensures at least
    // 16 bytes, which cover the fields read below.
    std::vector<char> format(static_cast<size_t>(bytes > kWaveFormatExBytes ? bytes : kWaveFormatExBytes), 0);
    memcpy(format.data(), body, static_cast<size_t>(bytes));
    // The extra bytes the format claims, cut to what the chunk holds.
    int extra = static_cast<int>(format.size()) - kWaveFormatExBytes;
    // A 50-byte chunk that claims 100 extra bytes has the claim rewritten to 32, so a codec that
    // trusts the field stays inside the vector.
    if (bytes < kWaveFormatExBytes || Le16(format.data() + 16) > extra) {
        format[16] = static_cast<char>(extra & 0xFF);
        format[17] = static_cast<char>(extra >> 8);
    }
    WaveFormat &fields = info->fields;
    fields.formatTag = Le16(format.data());
    fields.channels = Le16(format.data() + 2);
    fields.sampleRate = Le32(format.data() + 4);
    fields.avgBytesPerSec = Le32(format.data() + 8);
    fields.blockAlign = Le16(format.data() + 12);
    fields.bitsPerSample = Le16(format.data() + 14);
    fields.encoding = fields.formatTag;
    if (fields.formatTag == kTagExtensible && bytes >= kWaveFormatExtensibleBytes)
        fields.encoding = Le16(format.data() + kSubFormatOffset);
    info->format.swap(format);
}

// The offset of the next "fmt " or "data" chunk header at or after from, within the
// resync limit; -1 when there is none.
long long FindNextChunk(ByteSource &source, long long from)
{
    long long end = source.Size();
    if (end - from > kMaxResyncBytes)
        end = from + kMaxResyncBytes;
    std::vector<char> piece(kResyncPieceBytes);
    // Pieces overlap by 7 bytes so that a header cut by a boundary is whole in the next piece: one
    // at 65530 is found at index 1 of the piece that starts at 65529.
    for (long long at = from; at + 8 <= end; at += kResyncPieceBytes - 7) {
        long long want = end - at < kResyncPieceBytes ? end - at : kResyncPieceBytes;
        int got = source.ReadAt(at, piece.data(), static_cast<int>(want));
        for (int i = 0; i + 8 <= got; ++i) {
            if (SameId(&piece[i], "fmt ") || SameId(&piece[i], "data"))
                return at + i;
        }
        if (got < want)
            break;
    }
    return -1;
}

} // namespace

int WaveInfo::LengthMs() const
{
    if (fields.sampleRate == 0 || fields.blockAlign == 0)
        return -1;
    // Blocks give an exact length here: 176400 bytes in 4-byte blocks at 44100 Hz is 1000 ms.
    // Other formats use the fact chunk's count first and the average byte rate last.
    if (fields.IsPcmOrFloat())
        return ScaledMs(dataBytes / fields.blockAlign, 1000, fields.sampleRate);
    if (hasFactSamples)
        return ScaledMs(factSamples, 1000, fields.sampleRate);
    if (fields.avgBytesPerSec > 0)
        return ScaledMs(dataBytes, 1000, fields.avgBytesPerSec);
    return -1;
}

bool IsWaveHeader(const char *header)
{
    return SameId(header + 8, "WAVE") && (SameId(header, "RIFF") || SameId(header, "RF64") || SameId(header, "BW64"));
}

bool ParseWave(ByteSource &source, WaveInfo *info)
{
    *info = WaveInfo();
    char header[12];
    if (source.ReadAt(0, header, sizeof header) != sizeof header || !IsWaveHeader(header))
        return false;
    bool wide = !SameId(header, "RIFF");
    WideSizes wideSizes;
    bool hasData = false;
    const long long end = source.Size(); // the real end: the RIFF size is not trusted
    long long pos = sizeof header;
    while (pos + 8 <= end) {
        char chunk[8];
        if (source.ReadAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        uint32_t size32 = Le32(chunk + 4);
        uint64_t size = size32;
        // A successful lookup replaces size with the 64-bit value. In a plain RIFF file the marker
        // always means unknown.
        bool unknown = size32 == kUnknownChunkSize && !(wide && wideSizes.SizeOf(chunk, &size));
        long long body = pos + 8;
        long long available = end - body;
        // Comparing before the cast keeps a 64-bit size from turning negative. With 600 bytes
        // left, a claimed 1000 becomes 600.
        long long length = unknown || size >= static_cast<uint64_t>(available) ? available : static_cast<long long>(size);
        // Taken only as the first chunk, so its sizes are in place before any other chunk needs
        // them.
        if (SameId(chunk, "ds64") && wide && pos == sizeof header) {
            char sizes[28 + 12 * kMaxSizeTableEntries];
            int bytes = length < static_cast<long long>(sizeof sizes) ? static_cast<int>(length) : sizeof sizes;
            ReadWideSizes(sizes, source.ReadAt(body, sizes, bytes), &wideSizes);
        } else if (SameId(chunk, "fmt ") && length >= 16) {
            char format[kMaxFormatBytes];
            int bytes = length < kMaxFormatBytes ? static_cast<int>(length) : kMaxFormatBytes;
            if (source.ReadAt(body, format, bytes) != bytes)
                break;
            ReadFormat(format, bytes, info);
        } else if (SameId(chunk, "data") && !hasData) {
            // The first data chunk wins and later ones are skipped, whereas a later format chunk
            // replaces an earlier one.
            hasData = true;
            info->dataOffset = body;
            info->dataBytes = length;
        } else if (SameId(chunk, "fact") && length >= 4) {
            char samples[4];
            info->hasFactSamples = source.ReadAt(body, samples, 4) == 4;
            uint64_t count = Le32(samples);
            if (count == kUnknownChunkSize && wide)
                count = wideSizes.samples;
            info->factSamples = count > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(count);
        } else if (SameId(chunk, "LIST") && length >= 4) {
            std::vector<char> list(static_cast<size_t>(length < kMaxInfoBytes ? length : kMaxInfoBytes));
            int bytes = static_cast<int>(list.size());
            if (source.ReadAt(body, list.data(), bytes) == bytes && SameId(list.data(), "INFO"))
                ReadInfoList(list.data(), bytes, info);
        }
        if (unknown) {
            // Audio of unknown size runs to the end, unless the format is still to come:
            // then it ends where the next chunk the walk needs begins.
            if (!info->format.empty() && hasData)
                break;
            long long next = FindNextChunk(source, body);
            if (next < 0)
                break;
            // The offset check limits this to the recorded data chunk, not a later one.
            if (SameId(chunk, "data") && info->dataOffset == body)
                info->dataBytes = next - body;
            pos = next;
            continue;
        }
        // A chunk that reaches the end is the last. Past this test size is below available, so the
        // sum that follows cannot overflow.
        if (size >= static_cast<uint64_t>(available))
            break;
        pos = body + static_cast<long long>(size) + static_cast<long long>(size & 1);
    }
    // The breaks above lead here too, so a walk cut short still succeeds if it has found both
    // chunks.
    if (info->format.empty() || !hasData)
        return false;
    const WaveFormat &fields = info->fields;
    return fields.channels >= 1 && fields.channels <= kMaxChannels && fields.sampleRate >= 1 &&
           fields.sampleRate <= kMaxSampleRate && fields.blockAlign > 0;
}

} // namespace in_riff
