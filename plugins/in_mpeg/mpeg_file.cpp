#include "plugins/in_mpeg/mpeg_file.h"

#include <vector>

#include "plugins/common/bounded_text.h"
#include "plugins/in_mpeg/ape_tags.h"

namespace {

// Enough for the first frames after any junk an encoder leaves in front of them.
constexpr size_t kHeadBytes = 64 * 1024;
// How much of the file's start tells whether it is MPEG audio at all.
constexpr size_t kSniffBytes = 16 * 1024;
// Tag texts sit in the first frames of a tag; pictures that follow need not be read.
constexpr size_t kMaxTagRead = 1024 * 1024;
// A scan of frame headers reads the file in blocks this large, and at most this much of
// it; the length of what lies beyond is estimated from the frames counted.
constexpr size_t kScanBlockBytes = 256 * 1024;
constexpr uint64_t kMaxScanBytes = 16ull * 1024 * 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::u16string FromAnsi(const std::string& text) {
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(units > 0 ? units : 0), u'\0');
    if (units > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()),
                            reinterpret_cast<wchar_t*>(&out[0]), units);
    return out;
}

void FillEmptyFields(TagTexts& texts, const TagTexts& more) {
    for (std::u16string TagTexts::*field : {&TagTexts::title, &TagTexts::artist, &TagTexts::album,
                                            &TagTexts::comment, &TagTexts::year, &TagTexts::genre})
        if ((texts.*field).empty()) texts.*field = more.*field;
}

// Reads the ID3v1 and APE tags at the end of the file (in either order) and moves audioEnd
// before them, so that their bytes are never taken for audio. The ID3 texts are what most
// players show, so an APE text only fills a field that ID3v2 and ID3v1 left empty.
void ReadTagsAtEnd(tunari_plugin::InputFile& file, uint64_t& audioEnd, MpegFacts& facts) {
    bool haveId3v1 = false, haveApe = false;
    TagTexts apeTexts;
    for (int round = 0; round < 2; ++round) {
        uint8_t tail[kId3v1Bytes];
        if (!haveId3v1 && audioEnd >= kId3v1Bytes &&
            file.ReadAt(int64_t(audioEnd - kId3v1Bytes), tail, sizeof tail) == sizeof tail &&
            ReadId3v1(tail, kId3v1Bytes, facts.tags)) {
            haveId3v1 = facts.hasTags = true;
            audioEnd -= kId3v1Bytes;
        }
        ApeFooter ape;
        if (!haveApe && audioEnd >= kApeFooterBytes &&
            file.ReadAt(int64_t(audioEnd - kApeFooterBytes), tail, kApeFooterBytes) == kApeFooterBytes &&
            ParseApeFooter(tail, kApeFooterBytes, audioEnd, ape)) {
            uint64_t itemsAt = audioEnd - kApeFooterBytes - ape.itemBytes;
            std::vector<uint8_t> items(size_t(ape.itemBytes < kMaxTagRead ? ape.itemBytes : kMaxTagRead));
            items.resize(size_t(file.ReadAt(int64_t(itemsAt), items.data(), int(items.size()))));
            ReadApeItems(items.data(), items.size(), ape.itemCount, apeTexts);
            haveApe = facts.hasTags = true;
            audioEnd -= ape.tagBytes;
        }
    }
    FillEmptyFields(facts.tags, apeTexts);
}

// Counts the frames from their headers when nothing in the first frames gives the length.
void ScanForLength(tunari_plugin::InputFile& file, MpegLayout& layout) {
    if (!NeedsFrameScan(layout)) return;
    FrameScan scan = StartFrameScan(layout);
    const uint64_t bound = scan.next + kMaxScanBytes;
    std::vector<uint8_t> block(kScanBlockBytes);
    while (scan.next < layout.audioEnd && scan.next < bound) {
        uint64_t from = scan.next;
        uint64_t left = layout.audioEnd - from;
        int want = int(left < block.size() ? left : block.size());
        int got = file.ReadAt(int64_t(from), block.data(), want);
        if (got < int(kMpegHeaderBytes)) break;
        ScanFrames(layout, block.data(), size_t(got), from, scan);
        if (scan.next <= from) break;
    }
    ApplyFrameScan(scan, layout);
}

// The file's bytes from offset on, kHeadBytes at most: where they lie in the start the file
// holds in memory, else read into buffer. got says how many there are.
const uint8_t* HeadAt(tunari_plugin::InputFile& file, uint64_t offset, std::vector<uint8_t>& buffer,
                      size_t& got) {
    uint64_t size = uint64_t(file.Size());
    uint64_t left = offset < size ? size - offset : 0;
    got = size_t(left < kHeadBytes ? left : kHeadBytes);
    if (offset + got <= uint64_t(file.StartBytes()))
        return reinterpret_cast<const uint8_t*>(file.Start()) + offset;
    buffer.resize(kHeadBytes);
    got = size_t(file.ReadAt(int64_t(offset), buffer.data(), int(buffer.size())));
    return buffer.data();
}

} // namespace

bool LoadMpegFacts(tunari_plugin::InputFile& file, MpegFacts& facts) {
    facts = MpegFacts();
    uint8_t header[10];
    size_t got = size_t(file.ReadAt(0, header, sizeof header));
    uint64_t tagBytes = Id3v2TagBytes(header, got);
    if (tagBytes > 0) {
        std::vector<uint8_t> tag(size_t(tagBytes < kMaxTagRead ? tagBytes : kMaxTagRead));
        tag.resize(size_t(file.ReadAt(0, tag.data(), int(tag.size()))));
        facts.hasTags = ReadId3v2(tag.data(), tag.size(), facts.tags);
    }

    uint64_t audioEnd = uint64_t(file.Size());
    ReadTagsAtEnd(file, audioEnd, facts);

    std::vector<uint8_t> buffer;
    size_t headBytes = 0;
    uint64_t searchFrom = tagBytes < audioEnd ? tagBytes : 0;
    const uint8_t* head = HeadAt(file, searchFrom, buffer, headBytes);
    facts.layout = DescribeLayout(head, headBytes, searchFrom, audioEnd);
    if (!facts.layout.valid && searchFrom != 0) {
        // A tag whose size is wrong: look for the audio from the start of the file instead.
        head = HeadAt(file, 0, buffer, headBytes);
        facts.layout = DescribeLayout(head, headBytes, 0, audioEnd);
    }
    ScanForLength(file, facts.layout);
    return true;
}

bool LoadMpegFacts(const char* name, MpegFacts& facts) {
    tunari_plugin::InputFile file;
    if (!file.Open(name)) return false;
    return LoadMpegFacts(file, facts);
}

bool SniffMpegFile(const char* name, tunari_plugin::InputFile& file) {
    if (!file.Open(name)) return false;
    // As much as the facts read first, which then come from memory: a small file's every byte.
    size_t got = size_t(file.ReadStart(int(kHeadBytes)));
    const uint8_t* start = reinterpret_cast<const uint8_t*>(file.Start());
    return LooksLikeMpeg(start, got < kSniffBytes ? got : kSniffBytes, uint64_t(file.Size()));
}

std::u16string DisplayTitle(const char* name, const TagTexts& tags) {
    if (!tags.title.empty())
        return tags.artist.empty() ? tags.title : tags.artist + u" - " + tags.title;
    std::string base = name ? name : "";
    size_t slash = base.size();
    while (slash > 0 && !IsSeparator(base[slash - 1])) --slash;
    base.erase(0, slash);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return FromAnsi(base);
}

void CopyConverted(const std::u16string& text, char* out, int size) {
    if (!out || size <= 0) return;
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), &ansi[0], bytes, nullptr, nullptr);
    // Cut before a double-byte character that would not fit whole.
    int keep = 0;
    while (keep < int(ansi.size())) {
        int next = int(CharNextA(ansi.c_str() + keep) - ansi.c_str());
        if (next <= keep || next > size - 1) break;
        keep = next;
    }
    tunari_plugin::CopyBoundedN(out, size, ansi.data(), keep);
}
