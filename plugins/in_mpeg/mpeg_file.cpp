#include "plugins/in_mpeg/mpeg_file.h"

#include <vector>

#include "plugins/common/bounded_text.h"

namespace {

// Enough for the first frames after any junk an encoder leaves in front of them.
constexpr size_t kHeadBytes = 64 * 1024;
// Tag texts sit in the first frames of a tag; pictures that follow need not be read.
constexpr size_t kMaxTagRead = 1024 * 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::u16string FromAnsi(const std::string& text) {
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(units > 0 ? units : 0), u'\0');
    if (units > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()),
                            reinterpret_cast<wchar_t*>(&out[0]), units);
    return out;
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

    uint64_t audioEnd = file.Size();
    if (audioEnd >= kId3v1Bytes) {
        uint8_t tail[kId3v1Bytes];
        if (file.ReadAt(audioEnd - kId3v1Bytes, tail, sizeof tail) == sizeof tail &&
            ReadId3v1(tail, kId3v1Bytes, facts.tags)) {
            facts.hasTags = true;
            audioEnd -= kId3v1Bytes;
        }
    }

    std::vector<uint8_t> head(kHeadBytes);
    uint64_t searchFrom = tagBytes < audioEnd ? tagBytes : 0;
    head.resize(size_t(file.ReadAt(searchFrom, head.data(), int(head.size()))));
    facts.layout = DescribeLayout(head.data(), head.size(), searchFrom, audioEnd);
    if (!facts.layout.valid && searchFrom != 0) {
        // A tag whose size is wrong: look for the audio from the start of the file instead.
        head.resize(kHeadBytes);
        head.resize(size_t(file.ReadAt(0, head.data(), int(head.size()))));
        facts.layout = DescribeLayout(head.data(), head.size(), 0, audioEnd);
    }
    return true;
}

bool LoadMpegFacts(const char* name, MpegFacts& facts) {
    tunari_plugin::InputFile file;
    if (!file.Open(name)) return false;
    return LoadMpegFacts(file, facts);
}

bool FileLooksLikeMpeg(const char* name) {
    tunari_plugin::InputFile file;
    if (!file.Open(name)) return false;
    uint8_t head[16 * 1024];
    size_t got = size_t(file.ReadAt(0, head, sizeof head));
    return LooksLikeMpeg(head, got, file.Size());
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
