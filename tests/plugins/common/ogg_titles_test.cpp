// The titles an Ogg stream's chains carry, read from pages built here by hand: the chain's
// first stream's comment header, whichever of Vorbis, Opus, FLAC or Speex it holds, fed in
// any pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/common/stream/ogg_titles.h"

namespace {

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// One page holding packets (each ended in it unless continued is set for the last).
std::string Page(uint32_t serial, bool first, const std::vector<std::string>& packets, bool lastGoesOn = false) {
    std::string lacing, body;
    for (size_t i = 0; i < packets.size(); ++i) {
        size_t size = packets[i].size();
        while (size >= 255) lacing += char(255), size -= 255;
        if (!(lastGoesOn && i + 1 == packets.size())) lacing += char(size);
        body += packets[i];
    }
    std::string page = "OggS";
    page += char(0);
    page += char(first ? 2 : 0);
    page += std::string(8, '\0') + Le32(serial) + Le32(0) + Le32(0);
    page += char(lacing.size());
    return page + lacing + body;
}

std::string Comments(const std::vector<std::string>& entries, const std::string& vendor = "test") {
    std::string block = Le32(uint32_t(vendor.size())) + vendor + Le32(uint32_t(entries.size()));
    for (const std::string& entry : entries) block += Le32(uint32_t(entry.size())) + entry;
    return block;
}

std::string VorbisChain(uint32_t serial, const std::vector<std::string>& entries) {
    return Page(serial, true, {std::string("\x01vorbis") + std::string(23, '\0')}) +
           Page(serial, false, {"\x03vorbis" + Comments(entries) + "\x01", "\x05vorbis setup"});
}

// The titles read when the bytes are fed in pieces of piece bytes.
std::vector<std::string> Titles(const std::string& bytes, size_t piece) {
    OggChainTitles reader;
    std::vector<std::string> titles;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        std::string title;
        size_t size = bytes.size() - at < piece ? bytes.size() - at : piece;
        if (reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, size, &title)) titles.push_back(title);
    }
    return titles;
}

// Pieces smaller than any chain give every title; bytes that bring several chains at once
// give the last, the one that plays when they have been heard.
void ExpectTitles(const std::string& bytes, const std::vector<std::string>& expected) {
    for (size_t piece : {size_t(1), size_t(7)}) EXPECT_EQ(Titles(bytes, piece), expected) << piece;
    std::vector<std::string> last;
    if (!expected.empty()) last.push_back(expected.back());
    EXPECT_EQ(Titles(bytes, bytes.size()), last);
}

TEST(OggChainTitles, EachChainOfEachCodecNamesItsSong) {
    std::string audio = Page(1, false, {"audio", "more audio"});
    std::string opus = Page(3, true, {"OpusHead" + std::string(11, '\0')}) +
                       Page(3, false, {"OpusTags" + Comments({"TITLE=Only A Title"})});
    std::string flac = Page(4, true, {"\x7F" "FLAC\x01\x00\x00\x02" "fLaC" + std::string(38, '\0')}) +
                       Page(4, false, {std::string("\x00\x00\x00\x22", 4) + std::string(34, '\0')}) +
                       Page(4, false, {std::string("\x84\x00\x00\x10", 4) + Comments({"artist=Low Case", "Title=Keys"})});
    std::string speex = Page(5, true, {"Speex   " + std::string(72, '\0')}) +
                        Page(5, false, {Comments({"ARTIST=Only An Artist"})});
    ExpectTitles(VorbisChain(2, {"ARTIST=One", "TITLE=First", "ARTIST=Ignored"}) + audio + opus + audio + flac + speex +
                     VorbisChain(6, {"GENRE=none"}),
                 {"One - First", "Only A Title", "Low Case - Keys", "Only An Artist", ""});
}

TEST(OggChainTitles, ACommentAcrossPagesAndALongPacketAreRead) {
    std::string comment = "\x03vorbis" + Comments({"ARTIST=" + std::string(600, 'a'), "TITLE=Long"});
    std::string head = Page(9, true, {std::string("\x01vorbis") + std::string(23, '\0')});
    std::string first = Page(9, false, {comment.substr(0, 510)}, true);
    std::string second = Page(9, false, {comment.substr(510)});
    second[5] = 1; // continued
    ExpectTitles(head + first + second, {std::string(600, 'a') + " - Long"});
}

TEST(OggChainTitles, OtherStreamsAndBrokenBlocksGiveNoTitle) {
    // Not Ogg at all (an MPEG stream), a codec without comments of this kind, lying lengths.
    ExpectTitles(std::string("\xFF\xFB\x90\x00", 4) + VorbisChain(1, {"TITLE=Never"}), {});
    ExpectTitles(Page(1, true, {"\x80theora"}) + Page(1, false, {"\x81theora" + Comments({"TITLE=No"})}), {});
    std::string lying = "\x03vorbis" + Le32(0xFFFFFFF0u) + "x";
    ExpectTitles(Page(2, true, {std::string("\x01vorbis") + std::string(23, '\0')}) + Page(2, false, {lying}), {""});
    std::string count = "\x03vorbis" + Le32(0) + Le32(1000) + Le32(0xFFFFFFFFu) + "TITLE=x";
    ExpectTitles(Page(3, true, {std::string("\x01vorbis") + std::string(23, '\0')}) + Page(3, false, {count}), {""});
    // Garbage between chains is passed over.
    ExpectTitles(VorbisChain(4, {"TITLE=A"}) + std::string(5000, 'O') + VorbisChain(5, {"TITLE=B"}), {"A", "B"});
}

} // namespace
