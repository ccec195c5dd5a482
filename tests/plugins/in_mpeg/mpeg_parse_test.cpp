// The MPEG parsing core of IN_MPEG.DLL: frame headers, ID3 tags, Xing/Info/VBRI headers and
// the stream layout, on small byte fixtures built here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugins/in_mpeg/ape_tags.h"
#include "plugins/in_mpeg/id3_tags.h"
#include "plugins/in_mpeg/mpeg_frames.h"
#include "plugins/in_mpeg/mpeg_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a std::string so that text built with an explicit length keeps its embedded zero bytes;
// the ID3 fixtures rely on this for separators inside a frame.
void Append(Bytes& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// Writes the lowest `count` bytes of value, highest first; anything above them is dropped. With
// count 3, 0x0ABC becomes 00 0A BC.
void AppendBigEndian(Bytes& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}
// Puts seven bits into each of four bytes, so no byte has its top bit set and a size can never
// look like an MPEG sync. 200 becomes 00 00 01 48, since 200 = 1 * 128 + 72. Only the low 28 bits
// of value survive.
void AppendSyncSafe(Bytes& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t((value >> (7 * i)) & 0x7F));
}

// An ID3v2 frame: id, size (plain for 2.2/2.3, sync-safe for 2.4), flags, data.
Bytes Frame(int version, const std::string& id, const Bytes& data, uint16_t flags = 0) {
    Bytes out;
    Append(out, id);
    // The version decides the layout: 2.2 has a three-byte size and no flags, 2.3 a plain
    // four-byte size, 2.4 a sync-safe one. The id must fit too, three letters for 2.2 and four for
    // the others, because it is written as given.
    if (version == 2) AppendBigEndian(out, uint32_t(data.size()), 3);
    else if (version == 3) AppendBigEndian(out, uint32_t(data.size()), 4);
    else AppendSyncSafe(out, uint32_t(data.size()));
    if (version > 2) AppendBigEndian(out, flags, 2);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The first data byte of a text frame names the encoding: 0 Latin-1, 1 UTF-16 with a byte order
// mark, 2 big-endian UTF-16 without one, 3 UTF-8. The bytes are not converted here, so the caller
// must pass text already in that encoding.
Bytes Text(uint8_t encoding, const std::string& bytes) {
    Bytes out{encoding};
    Append(out, bytes);
    return out;
}

Bytes Tag(int version, uint8_t flags, const std::vector<Bytes>& frames, int claimedExtra = 0) {
    Bytes body;
    for (const Bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
    Bytes out;
    Append(out, "ID3");
    out.push_back(uint8_t(version));
    out.push_back(0);
    out.push_back(flags);
    // The header's size leaves out the ten header bytes themselves. claimedExtra raises only this
    // number and adds no bytes, which gives a tag that promises more than the buffer holds.
    AppendSyncSafe(out, uint32_t(int(body.size()) + claimedExtra));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string Utf16Le(const std::u16string& text, bool bom) {
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) { out.push_back(char(c & 0xFF)); out.push_back(char(c >> 8)); }
    return out;
}
std::string Utf16Be(const std::u16string& text, bool bom) {
    std::string out = bom ? std::string("\xFE\xFF", 2) : std::string();
    for (char16_t c : text) { out.push_back(char(c >> 8)); out.push_back(char(c & 0xFF)); }
    return out;
}

// Builds the fixed 128-byte block that ends a file: "TAG", then fields at fixed offsets, with
// zeros wherever a text is shorter than its field.
Bytes Id3v1(const std::string& title, const std::string& artist, const std::string& album,
            const std::string& year, const std::string& comment, uint8_t genre, int track = 0) {
    Bytes out(128, 0);
    std::memcpy(out.data(), "TAG", 3);
    auto put = [&out](size_t at, const std::string& text, size_t room) {
        // Copies no more than the field holds and adds no terminator, so a 30-character title runs
        // straight into the artist field. A reader has to stop at the field's width, not at a zero
        // byte.
        std::memcpy(out.data() + at, text.data(), text.size() < room ? text.size() : room);
    };
    put(3, title, 30); put(33, artist, 30); put(63, album, 30); put(93, year, 4);
    put(97, comment, 30);
    // The ID3v1.1 form: a zero at 125 followed by the track number at 126 takes the last two bytes
    // of the comment, leaving it 28. Track 0 means no number, and the comment keeps all 30.
    if (track) { out[125] = 0; out[126] = uint8_t(track); }
    out[127] = genre;
    return out;
}

// One ID3v2 tag and the texts it must give. The name also becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct TagCase {
    const char* name;
    Bytes bytes;
    TagTexts expected;
};

// The arguments go to TagTexts by position, so their order must stay that of its fields: comment
// comes before year and genre. A text left out is expected to be empty, not ignored.
TagTexts Texts(std::u16string title, std::u16string artist = {}, std::u16string album = {},
               std::u16string comment = {}, std::u16string year = {}, std::u16string genre = {}) {
    return TagTexts{title, artist, album, comment, year, genre};
}

std::vector<TagCase> Id3v2Cases() {
    std::vector<TagCase> cases;
    // A comment frame holds a language, a description ended by a zero, then the text. Here the
    // description is empty, and the length 8 (3 + 1 + 4) keeps the zero inside the string. The
    // genre "(17)" is a reference into the numbered ID3v1 list, where 17 is Rock.
    cases.push_back({"v22_latin1",
        Tag(2, 0, {Frame(2, "TT2", Text(0, "Caf\xE9")), Frame(2, "TP1", Text(0, "Band")),
                   Frame(2, "TAL", Text(0, "Disc")), Frame(2, "TYE", Text(0, "1999")),
                   Frame(2, "TCO", Text(0, "(17)")),
                   Frame(2, "COM", Text(0, std::string("eng\0note", 8)))}),
        Texts(u"Caf\u00E9", u"Band", u"Disc", u"note", u"1999", u"Rock")});
    // Each UTF-16 string carries its own byte order mark, so two frames of one tag may differ in
    // order. In the comment frame the empty description has a mark as well, ends with two zero
    // bytes, and the text after it starts with a mark again.
    cases.push_back({"v23_utf16_bom_both_orders",
        Tag(3, 0, {Frame(3, "TIT2", Text(1, Utf16Le(u"Gr\u00FC\u00DFe", true))),
                   Frame(3, "TPE1", Text(1, Utf16Be(u"\u00C9cole", true))),
                   Frame(3, "COMM", Text(1, "eng" + Utf16Le(u"", true) + std::string(2, '\0') +
                                            Utf16Le(u"Hi", true))),
                   Frame(3, "TCON", Text(1, Utf16Le(u"(13)", true)))}),
        Texts(u"Gr\u00FC\u00DFe", u"\u00C9cole", {}, u"Hi", {}, u"Pop")});
    // Encoding 2 has no byte order mark. A 2.4 date is cut to its year, and of several genre
    // values separated by a zero the first one counts.
    cases.push_back({"v24_utf8_and_utf16be",
        Tag(4, 0, {Frame(4, "TIT2", Text(3, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")),
                   Frame(4, "TALB", Text(2, Utf16Be(u"Album", false))),
                   Frame(4, "TDRC", Text(3, "2004-05-01")),
                   Frame(4, "TCON", Text(3, std::string("Jazz\0Blues", 10)))}),
        Texts(u"\u00E9t\u00E9 \u20AC", {}, u"Album", {}, u"2004", u"Jazz")});
    {
        // Unsynchronisation over the whole 2.3 tag: FF 00 pairs lose their 00, frame sizes
        // count the bytes after that. An extended header comes first.
        Bytes body;
        // The first four bytes give the size of what follows them, 6, so the extended header takes
        // ten bytes in all. A reader that took 6 for the whole would start looking for frames four
        // bytes too early.
        Bytes extended = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
        body.insert(body.end(), extended.begin(), extended.end());
        // The literal is split because a hex escape takes every hex digit after it: "\xFFB" would
        // be read as one oversized character. The frame's size is 4 (encoding byte, A, FF, B),
        // counted before the extra zero goes in.
        Bytes title = Frame(3, "TIT2", Text(0, "A\xFF" "B"));
        for (uint8_t b : title) { body.push_back(b); if (b == 0xFF) body.push_back(0); }
        Bytes tag;
        Append(tag, "ID3");
        tag.insert(tag.end(), {3, 0, 0x80 | 0x40});
        // The tag's size, unlike the frame's, counts the stored bytes including the inserted zero:
        // 10 for the extended header, 14 for the frame and 1 for the zero, 25 together.
        AppendSyncSafe(tag, uint32_t(body.size()));
        tag.insert(tag.end(), body.begin(), body.end());
        cases.push_back({"v23_unsynchronised_with_extended_header", tag, Texts(u"A\u00FFB")});
    }
    {
        // 2.4: unsynchronisation and a data length indicator per frame.
        Bytes data = {0, 0, 0, 4, 0, 'X', 0xFF, 0x00, 'Y'};
        Bytes frame;
        Append(frame, "TIT2");
        // The size counts the nine stored bytes: four of length indicator and five of data. The
        // indicator says 4, the data's length once the zero after FF is gone (encoding byte, X,
        // FF, Y).
        AppendSyncSafe(frame, uint32_t(data.size()));
        // In the second flag byte, 0x02 marks the frame as unsynchronised and 0x01 says that a
        // data length indicator comes before the data. Without the latter the indicator's zero
        // bytes would be read as encoding and text.
        frame.insert(frame.end(), {0x00, 0x03});
        frame.insert(frame.end(), data.begin(), data.end());
        cases.push_back({"v24_frame_unsynchronised_with_length", Tag(4, 0, {frame}),
                         Texts(u"X\u00FFY")});
    }
    cases.push_back({"tag_size_claims_more_than_there_is",
        Tag(3, 0, {Frame(3, "TIT2", Text(0, "Short"))}, 100000), Texts(u"Short")});
    {
        Bytes frame = Frame(3, "TIT2", Text(0, "Truncated title"));
        Bytes tag = Tag(3, 0, {frame});
        // The six bytes cut off are " title", so "Truncated" is what remains. Both the tag's and
        // the frame's size still give the old length, and the reader must take the text that is
        // there.
        tag.resize(tag.size() - 6); // the frame's size now runs past the end of the tag
        cases.push_back({"frame_size_runs_past_the_tag", tag, Texts(u"Truncated")});
    }
    // The comment with a description comes first in the tag, so neither order nor mere presence
    // decides: the text behind the empty description is the one to show.
    cases.push_back({"undescribed_comment_wins",
        Tag(3, 0, {Frame(3, "COMM", Text(0, std::string("engiTunNORM\0 0000", 17))),
                   Frame(3, "COMM", Text(0, std::string("eng\0plain", 9)))}),
        Texts({}, {}, {}, u"plain")});
    // In 2.3 the flag 0x0080 means compressed and 0x0040 encrypted. The plain album frame comes
    // last to show that such frames are stepped over by their size and do not end the reading.
    cases.push_back({"compressed_and_encrypted_frames_skipped",
        Tag(3, 0, {Frame(3, "TIT2", Text(0, "zipped"), 0x0080),
                   Frame(3, "TPE1", Text(0, "secret"), 0x0040),
                   Frame(3, "TALB", Text(0, "open"))}),
        Texts({}, {}, u"open")});
    // A zero where a frame id should start ends the list. The artist frame after the 20 zero bytes
    // is well formed, yet it must not be read.
    cases.push_back({"padding_ends_the_frames",
        [] { Bytes t = Tag(3, 0, {Frame(3, "TIT2", Text(0, "One")), Bytes(20, 0),
                                  Frame(3, "TPE1", Text(0, "Never"))});
             return t; }(),
        Texts(u"One")});
    return cases;
}

// GoogleTest finds this by the argument's type and prints the name for a failing row; otherwise it
// would dump the raw bytes of the parameter. It has to stay in the namespace of TagCase.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class Id3v2Test : public testing::TestWithParam<TagCase> {};

void ExpectTexts(const TagTexts& texts, const TagTexts& expected) {
    EXPECT_EQ(texts.title, expected.title);
    EXPECT_EQ(texts.artist, expected.artist);
    EXPECT_EQ(texts.album, expected.album);
    EXPECT_EQ(texts.comment, expected.comment);
    EXPECT_EQ(texts.year, expected.year);
    EXPECT_EQ(texts.genre, expected.genre);
}

TEST_P(Id3v2Test, ReadsTexts) {
    const TagCase& c = GetParam();
    TagTexts texts;
    ASSERT_TRUE(ReadId3v2(c.bytes.data(), c.bytes.size(), texts));
    ExpectTexts(texts, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tags, Id3v2Test, testing::ValuesIn(Id3v2Cases()),
                         [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST(Id3v2, TagBytesIncludeHeaderAndFooter) {
    // Flag 0x10 announces a 2.4 footer. None is appended here: the length comes from the header
    // alone, so the result is ten bytes beyond the buffer, and callers must not take it as a count
    // of bytes they hold.
    Bytes tag = Tag(4, 0x10, {Frame(4, "TIT2", Text(0, "x"))});
    EXPECT_EQ(Id3v2TagBytes(tag.data(), tag.size()), tag.size() + 10);
    Bytes bad = tag;
    bad[7] = 0x80; // not sync-safe
    EXPECT_EQ(Id3v2TagBytes(bad.data(), bad.size()), 0u);
    Bytes notTag = {'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Id3v2TagBytes(notTag.data(), notTag.size()), 0u);
}

TEST(Id3v1, ReadsFieldsAndTrimsPadding) {
    // Track 5 sits in the last two comment bytes and must not leak into the comment text. Genre 8
    // is Jazz in the ID3v1 list, and the title's trailing spaces are padding.
    Bytes tail = Id3v1("Title   ", "Artist", "Album", "1987", "A comment", 8, 5);
    TagTexts texts;
    ASSERT_TRUE(ReadId3v1(tail.data(), tail.size(), texts));
    EXPECT_EQ(texts.title, u"Title");
    EXPECT_EQ(texts.artist, u"Artist");
    EXPECT_EQ(texts.album, u"Album");
    EXPECT_EQ(texts.year, u"1987");
    EXPECT_EQ(texts.comment, u"A comment");
    EXPECT_EQ(texts.genre, u"Jazz");
}

TEST(Id3v1, FullWidthFieldsAndUnknownGenre) {
    // Fields filled to the last character have no terminator, so a reader that looked for one
    // would run on into the next field. Genre 255 names nothing and must give an empty text.
    std::string thirty(30, 'x');
    Bytes tail = Id3v1(thirty, "", "", "", thirty, 255);
    TagTexts texts;
    ASSERT_TRUE(ReadId3v1(tail.data(), tail.size(), texts));
    EXPECT_EQ(texts.title.size(), 30u);
    EXPECT_EQ(texts.comment.size(), 30u);
    EXPECT_TRUE(texts.genre.empty());
}

TEST(Id3v1, OnlyFillsWhatVersion2Left) {
    TagTexts texts;
    texts.title = u"From v2";
    Bytes tail = Id3v1("From v1", "Artist v1", "", "", "", 0);
    ASSERT_TRUE(ReadId3v1(tail.data(), tail.size(), texts));
    EXPECT_EQ(texts.title, u"From v2");
    EXPECT_EQ(texts.artist, u"Artist v1");
}

// A frame header as bytes: MPEG-1 Layer III unless told otherwise.
Bytes Header(uint8_t b1, uint8_t b2, uint8_t b3) { return {0xFF, b1, b2, b3}; }

// A header and what must be read from it; size is the whole frame in bytes, header included. In
// rows with valid false the numbers are placeholders, since the test returns before comparing
// them.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool valid;
    int layer, bitrate, rate, channels, samples, size;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class FrameHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderTest, Parses) {
    const HeaderCase& c = GetParam();
    MpegFrameHeader h;
    ASSERT_EQ(ParseFrameHeader(c.bytes.data(), c.bytes.size(), h), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.bitrateKbps, c.bitrate);
    EXPECT_EQ(h.sampleRate, c.rate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.samplesPerFrame, c.samples);
    EXPECT_EQ(h.frameBytes, c.size);
}

INSTANTIATE_TEST_SUITE_P(Headers, FrameHeaderTest, testing::Values(
    HeaderCase{"mpeg1_l3_128k_44k", Header(0xFB, 0x90, 0x64), true, 3, 128, 44100, 2, 1152, 417},
    HeaderCase{"mpeg1_l3_padded", Header(0xFB, 0x92, 0x64), true, 3, 128, 44100, 2, 1152, 418},
    HeaderCase{"mpeg1_l3_mono_320k_48k", Header(0xFB, 0xE4, 0xC0), true, 3, 320, 48000, 1, 1152, 960},
    HeaderCase{"mpeg2_l3_64k_22k", Header(0xF3, 0x80, 0xC0), true, 3, 64, 22050, 1, 576, 208},
    HeaderCase{"mpeg25_l3_8k_8k", Header(0xE3, 0x18, 0x00), true, 3, 8, 8000, 2, 576, 72},
    HeaderCase{"mpeg1_l2_192k_48k", Header(0xFD, 0xA4, 0x00), true, 2, 192, 48000, 2, 1152, 576},
    HeaderCase{"mpeg1_l1_384k_44k", Header(0xFF, 0xC2, 0x00), true, 1, 384, 44100, 2, 384, 420},
    HeaderCase{"reserved_version", Header(0xEB, 0x90, 0x00), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"reserved_layer", Header(0xF9, 0x90, 0x00), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"free_format", Header(0xFB, 0x00, 0x00), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"bad_bitrate", Header(0xFB, 0xF0, 0x00), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"reserved_rate", Header(0xFB, 0x9C, 0x00), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"reserved_emphasis", Header(0xFB, 0x90, 0x02), false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"no_sync", {0xFF, 0x1B, 0x90, 0x00}, false, 0, 0, 0, 0, 0, 0},
    HeaderCase{"too_short", {0xFF, 0xFB}, false, 0, 0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// The header bytes after the sync byte, the frame size and where its side information ends.
struct FrameShape {
    uint8_t b1, b2, b3;
    // sideInfoEnd counts from the start of the frame, with the four header bytes: 4 + 32 = 36 for
    // MPEG-1 stereo and 4 + 9 = 13 for MPEG-2 mono. A Xing or Info tag starts there, so a wrong
    // value hides it from the parser.
    size_t bytes, sideInfoEnd;
};
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo.
const FrameShape kMpeg1Stereo = {0xFB, 0x90, 0x00, 417, 36};
// MPEG-2 Layer III, 64 kbit/s, 22.05 kHz, mono.
const FrameShape kMpeg2Mono = {0xF3, 0x80, 0xC0, 208, 13};

// A run of CBR frames, contents zero apart from what `first` puts into the first frame
// after its side information.
Bytes Frames(int count, const Bytes& first = {}, const FrameShape& shape = kMpeg1Stereo) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        Bytes frame = Header(shape.b1, shape.b2, shape.b3);
        frame.resize(shape.bytes, 0);
        // Nothing checks the room: sideInfoEnd plus the size of `first` must stay within the
        // frame. The largest tag built here, a Xing tag with its table, is 140 bytes and ends at
        // 176 of 417.
        if (i == 0 && !first.empty()) std::memcpy(frame.data() + shape.sideInfoEnd, first.data(), first.size());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

TEST(FrameSync, SkipsJunkAndNeedsConfirmingFrames) {
    // If this header were believed, the next one would have to be at 417. That lies inside the
    // first real frame, which covers 7 to 423 and is zero there, so the search has to move on to
    // 7.
    Bytes data = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3}; // a lone header, not followed by a frame
    Bytes frames = Frames(3);
    data.insert(data.end(), frames.begin(), frames.end());
    MpegFrameHeader h;
    EXPECT_EQ(FindFrameSync(data.data(), data.size(), 0, 2, h), 7);
    EXPECT_EQ(h.frameBytes, 417);
}

TEST(FrameSync, RandomBytesGiveNoStreamAndNoCrash) {
    // The fixed seed makes every run see the same bytes, so a failure can be repeated. Random data
    // may still hold a chance match, which is why a hit is allowed as long as its frame lies
    // within the buffer.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Bytes data(8192);
        for (uint8_t& b : data) b = uint8_t(random());
        MpegFrameHeader h;
        long at = FindFrameSync(data.data(), data.size(), 0, 2, h);
        if (at >= 0) {
            EXPECT_LE(size_t(at) + size_t(h.frameBytes), data.size());
        }
        TagTexts texts;
        // Plants a plausible ID3 header, cycling through versions 2 to 4 with sync-safe size
        // bytes, so that the reader gets past its first checks and into the random frames. The
        // results are ignored; the calls only have to return without reading out of bounds.
        data[0] = 'I'; data[1] = 'D'; data[2] = '3'; data[3] = uint8_t(2 + round % 3);
        data[6] = data[7] = data[8] = data[9] = 0x7F & uint8_t(random());
        ReadId3v2(data.data(), data.size(), texts);
        DescribeLayout(data.data(), data.size(), 0, data.size());
    }
}

Bytes XingTag(const char* magic, uint32_t frames, uint32_t bytes, bool toc, int delay, int padding,
              const char* encoder = "LAME3.100") {
    Bytes tag;
    Append(tag, magic);
    // Flag 1 announces the frame count, 2 the byte count and 4 the seek table. The fields follow
    // in that order without gaps, and since no quality field is announced the encoder name comes
    // straight after them.
    AppendBigEndian(tag, 1 | 2 | (toc ? 4 : 0), 4);
    AppendBigEndian(tag, frames, 4);
    AppendBigEndian(tag, bytes, 4);
    // The table rises by one up to entry 49 and by four from entry 50, ending at 50 + 49 * 4 =
    // 246. It never falls and fits a byte, as a table of file positions in 256ths must.
    if (toc) for (int i = 0; i < 100; ++i) tag.push_back(uint8_t(i < 50 ? i : 50 + (i - 50) * 4));
    Bytes name(9, 0);
    std::memcpy(name.data(), encoder, std::strlen(encoder) < 9 ? std::strlen(encoder) : 9);
    tag.insert(tag.end(), name.begin(), name.end());
    tag.resize(tag.size() + 12, 0);
    // Delay and padding are twelve bits each, packed into three bytes, so neither may exceed 4095.
    // 576 (0x240) and 1000 (0x3E8) become 24 03 E8. The twelve zero bytes before them stand for
    // the extension's other fields.
    tag.push_back(uint8_t(delay >> 4));
    tag.push_back(uint8_t(((delay & 15) << 4) | (padding >> 8)));
    tag.push_back(uint8_t(padding & 0xFF));
    return tag;
}

TEST(VbrHeaders, XingGivesLengthTableAndGaplessTrim) {
    Bytes data = Frames(20, XingTag("Xing", 1000, 400000, true, 576, 1000));
    // The buffer holds 20 frames while the file size passed in is that of the whole stream, so
    // length and bitrate must come from the tag's counts and not from the bytes at hand.
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, 400000 + 417);
    ASSERT_TRUE(layout.valid);
    EXPECT_TRUE(layout.isVbr);
    EXPECT_TRUE(layout.vbr.hasToc);
    EXPECT_EQ(layout.audioStart, 417u); // the information frame is not decoded
    EXPECT_EQ(layout.skipSamples, 576 + kDecoderDelaySamples);
    // 1152000 samples less 1576 leave 1150424, or 26086 ms. The average bitrate below uses the
    // untrimmed 26122 ms instead, because the bytes include the padding: 3200000 bits over that
    // time give 122 kbit/s.
    int64_t playable = 1000 * 1152 - 576 - 1000;
    EXPECT_EQ(layout.playableSamples, playable);
    EXPECT_EQ(layout.lengthMs, playable * 1000 / 44100);
    EXPECT_EQ(layout.averageKbps, int(400000 * 8 / (1000 * 1152 * 1000 / 44100)));
}

TEST(VbrHeaders, InfoMeansConstantBitrate) {
    Bytes data = Frames(5, XingTag("Info", 500, 500 * 417, false, 0, 0));
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, 501 * 417);
    ASSERT_TRUE(layout.valid);
    EXPECT_TRUE(layout.vbr.present);
    EXPECT_FALSE(layout.isVbr);
    EXPECT_EQ(layout.lengthMs, FramesToMs(500, layout.first));
    // The tag has an encoder name, but its delay and padding are both 0; with nothing to trim,
    // playableSamples stays 0 and the length is that of the full 500 frames.
    EXPECT_EQ(layout.playableSamples, 0);
}

TEST(VbrHeaders, VbriGivesFramesAndBytes) {
    Bytes vbri;
    Append(vbri, "VBRI");
    // Three 16-bit fields stand between the magic and the counts. The byte count then comes before
    // the frame count, the reverse of the Xing order. The tag belongs 32 bytes after the header,
    // which is where the side information of the stereo shape ends.
    vbri.insert(vbri.end(), {0, 1, 0, 0, 0, 50});
    AppendBigEndian(vbri, 823456, 4);
    AppendBigEndian(vbri, 2000, 4);
    Bytes data = Frames(5, vbri);
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, 823456 + 417);
    ASSERT_TRUE(layout.valid);
    EXPECT_TRUE(layout.isVbr);
    EXPECT_EQ(layout.vbr.frames, 2000u);
    EXPECT_EQ(layout.vbr.bytes, 823456u);
    EXPECT_EQ(layout.lengthMs, FramesToMs(2000, layout.first));
}

TEST(VbrHeaders, WithoutOneLengthComesFromSizeAndBitrate) {
    Bytes data = Frames(10);
    uint64_t audioEnd = 16000 * 10; // 10 s at 128 kbit/s
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, audioEnd);
    ASSERT_TRUE(layout.valid);
    EXPECT_FALSE(layout.vbr.present);
    EXPECT_EQ(layout.lengthMs, 10000);
    EXPECT_EQ(layout.averageKbps, 128);
}

struct EncoderCase {
    const char* name;
    const char* encoder;
    bool trimmed;
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class EncoderTagTest : public testing::TestWithParam<EncoderCase> {};

// Every encoder that writes the LAME-style extension gives its delay and padding, whatever
// it calls itself; bytes that are no encoder name give no trimming.
TEST_P(EncoderTagTest, DelayAndPaddingWhateverTheName) {
    const EncoderCase& c = GetParam();
    // Every row stores the same delay and padding, so only the name decides. A recognised one
    // leaves 115200 - 576 - 1200 = 113424 samples; for the others the same bytes must be ignored
    // and both results stay 0.
    Bytes data = Frames(20, XingTag("Info", 100, 100 * 417, false, 576, 1200, c.encoder));
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, 101 * 417);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.vbr.hasEncoderTag, c.trimmed);
    EXPECT_EQ(layout.skipSamples, c.trimmed ? 576 + kDecoderDelaySamples : 0);
    EXPECT_EQ(layout.playableSamples, c.trimmed ? 100 * 1152 - 576 - 1200 : 0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderTagTest, testing::Values(
    EncoderCase{"lame", "LAME3.100", true}, EncoderCase{"lavc", "Lavc59.37", true},
    EncoderCase{"lavf", "Lavf58.76", true}, EncoderCase{"old_lame", "L3.99r", true},
    EncoderCase{"no_name", "", false}, EncoderCase{"binary", "\x01\x02\x03\x04", false}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

struct CountsCase {
    const char* name;
    // What the tag claims, which may have nothing to do with the frames really written.
    uint32_t frames, bytes;
    int framesPresent;       // frames after the information frame
    bool plausible;
};

void PrintTo(const CountsCase& c, std::ostream* os) { *os << c.name; }

class InformationCounts : public testing::TestWithParam<CountsCase> {};

// Counts that cannot describe the file are not believed: the length comes from the frames
// that are there (a scan), and it never leaves the contract's int.
TEST_P(InformationCounts, BelievedOnlyWhenTheyFit) {
    const CountsCase& c = GetParam();
    // One frame more than framesPresent, as the first one carries the tag and is not audio. The
    // scan below must therefore count framesPresent, also in the row whose counts are believed.
    Bytes data = Frames(c.framesPresent + 1, XingTag("Info", c.frames, c.bytes, false, 0, 0), kMpeg2Mono);
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, data.size());
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.vbrPlausible, c.plausible);
    EXPECT_EQ(NeedsFrameScan(layout), !c.plausible);
    FrameScan scan = StartFrameScan(layout);
    ScanFrames(layout, data.data(), data.size(), 0, scan);
    EXPECT_EQ(scan.frames, uint64_t(c.framesPresent));
    if (NeedsFrameScan(layout)) ApplyFrameScan(scan, layout);
    EXPECT_EQ(layout.lengthMs, FramesToMs(uint64_t(c.framesPresent), layout.first));
    EXPECT_GE(ContractMs(layout.lengthMs), 0);
}

// With 40 audio frames the data is 41 * 208 = 8528 bytes. The claims that fail are far beyond
// that, such as 4000000 bytes, or 400 frames in 83408 bytes for a file that was cut.
INSTANTIATE_TEST_SUITE_P(Counts, InformationCounts, testing::Values(
    CountsCase{"right", 40, 41 * 208, 40, true},
    CountsCase{"all_ones_frames", 0xFFFFFFFFu, 0, 40, false},
    CountsCase{"all_ones_both", 0xFFFFFFFFu, 0xFFFFFFFFu, 40, false},
    CountsCase{"bytes_of_another_file", 40, 4000000, 40, false},
    CountsCase{"file_cut_short", 400, 401 * 208, 40, false}),
    [](const testing::TestParamInfo<CountsCase>& info) { return info.param.name; });

TEST(Layout, AnInformationFrameAloneIsNoAudioAndLengthsClamp) {
    Bytes data = Frames(1, XingTag("Info", 0xFFFFFFFFu, 0xFFFFFFFFu, false, 0, 0), kMpeg2Mono);
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, data.size());
    EXPECT_FALSE(layout.valid);
    // Lengths are kept in 64 bits and narrowed only here: too large a value becomes the greatest
    // int instead of wrapping, and any negative one is expected as -1, not as itself.
    EXPECT_EQ(ContractMs(int64_t(1) << 40), 2147483647);
    EXPECT_EQ(ContractMs(-5), -1);
}

// Frames of mixed bitrates without an information frame, with junk in the middle.
TEST(FrameScanTest, CountsEveryFrameAcrossBlocksAndJunk) {
    Bytes data;
    const uint8_t rates[] = {0x90, 0xB0, 0x50}; // 128, 192, 64 kbit/s
    const int sizes[] = {417, 626, 208};
    int frames = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes frame = Header(0xFB, rates[i % 3], 0x00);
        frame.resize(size_t(sizes[i % 3]), 0);
        data.insert(data.end(), frame.begin(), frame.end());
        ++frames;
        // The filler contains no FF byte, so it cannot hold a false header; the scan has to cross
        // it, find the next frame and still count each frame once.
        if (i == 150) data.insert(data.end(), 333, 0x55);
    }
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, data.size());
    ASSERT_TRUE(layout.valid);
    ASSERT_TRUE(NeedsFrameScan(layout));
    FrameScan scan = StartFrameScan(layout);
    // Frame sizes do not divide the block size, so blocks end in the middle of frames. scan.next
    // is a position in the file, and the next block starts exactly there, so a cut frame is read
    // again from its header.
    const size_t block = 10000;
    while (scan.next < layout.audioEnd) {
        size_t from = size_t(scan.next);
        size_t bytes = data.size() - from < block ? data.size() - from : block;
        ScanFrames(layout, data.data() + from, bytes, from, scan);
        // Stops the test if a call makes no progress; without it the loop would never end.
        ASSERT_GT(scan.next, from);
    }
    EXPECT_EQ(scan.frames, uint64_t(frames));
    EXPECT_TRUE(scan.mixedBitrates);
    ApplyFrameScan(scan, layout);
    EXPECT_TRUE(layout.isVbr);
    EXPECT_EQ(layout.lengthMs, FramesToMs(uint64_t(frames), layout.first));
    // The junk bytes are no audio and must not count towards the bitrate: 125100 bytes over about
    // 7.8 s give 127 kbit/s.
    EXPECT_EQ(layout.averageKbps, int(uint64_t(data.size() - 333) * 8 / uint64_t(layout.lengthMs)));

    // A scan that stops at its bound estimates the rest from the frames it counted.
    FrameScan part = StartFrameScan(layout);
    ScanFrames(layout, data.data(), 30000, 0, part);
    ASSERT_LT(part.next, layout.audioEnd);
    // Works on a copy because the exact length from the full scan is still needed for the
    // comparison. The first 30000 of 125433 bytes hold a nearly even mix of the three bitrates, so
    // the estimate has to come within 2 percent.
    MpegLayout estimated = layout;
    ApplyFrameScan(part, estimated);
    EXPECT_NEAR(double(estimated.lengthMs), double(layout.lengthMs), double(layout.lengthMs) / 50);
}

// Free format: bitrate index 0, the frame size only known from the distance between headers.
TEST(FreeFormat, SizeMeasuredFromTheNextHeader) {
    Bytes data;
    for (int i = 0; i < 6; ++i) {
        // Every second frame is one byte longer, so the distance between headers alternates
        // between 653 and 654. The measured size must be the unpadded one, whichever header it is
        // taken from.
        bool padded = i % 2 == 1;
        Bytes frame = Header(0xFB, uint8_t(0x00 | (padded ? 0x02 : 0)), 0x00);
        frame.resize(653 + (padded ? 1 : 0), 0);
        data.insert(data.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(FreeFormatFrameBytes(data.data(), data.size()), 653);
    MpegFrameHeader h;
    ASSERT_EQ(FindFrameSync(data.data(), data.size(), 0, 2, h), 0);
    EXPECT_EQ(h.freeFormatBytes, 653);
    // The bitrate is worked back from the size: 144 * 200000 / 44100 is 653 when rounded down.
    EXPECT_EQ(h.bitrateKbps, 200);
    MpegLayout layout = DescribeLayout(data.data(), data.size(), 0, data.size());
    ASSERT_TRUE(layout.valid);
    FrameScan scan = StartFrameScan(layout);
    ScanFrames(layout, data.data(), data.size(), 0, scan);
    EXPECT_EQ(scan.frames, 6u);
    // Behind other bytes, such look-alike headers are what a PCM wave near its zero crossings
    // holds: no stream; frames of a listed bitrate behind the same bytes still are one.
    Bytes behind(1000, 0x11);
    behind.insert(behind.end(), data.begin(), data.end());
    EXPECT_FALSE(DescribeLayout(behind.data(), behind.size(), 0, behind.size()).valid);
    Bytes listed(1000, 0x11);
    Bytes frames = Frames(3);
    listed.insert(listed.end(), frames.begin(), frames.end());
    MpegLayout found = DescribeLayout(listed.data(), listed.size(), 0, listed.size());
    ASSERT_TRUE(found.valid);
    EXPECT_EQ(found.audioStart, 1000u);
    // A lone free-format header with nothing like it after it is no stream.
    Bytes lone = Header(0xFB, 0x00, 0x00);
    lone.resize(3000, 0x11);
    EXPECT_EQ(FreeFormatFrameBytes(lone.data(), lone.size()), 0);
    EXPECT_EQ(FindFrameSync(lone.data(), lone.size(), 0, 2, h), -1);
}

void AppendLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The size field counts the value alone, not the key or the zero that ends it. A reader must find
// that zero before it knows where the value begins.
Bytes ApeItem(const std::string& key, const std::string& value, uint32_t flags = 0) {
    Bytes out;
    AppendLe32(out, uint32_t(value.size()));
    AppendLe32(out, flags);
    Append(out, key);
    out.push_back(0);
    Append(out, value);
    return out;
}

// The size field covers the items and this 32-byte footer. The last eight bytes are reserved and
// stay zero.
Bytes ApeFooterBytes(uint32_t itemBytes, uint32_t count, uint32_t flags = 0, uint32_t version = 2000) {
    Bytes out;
    Append(out, "APETAGEX");
    AppendLe32(out, version);
    AppendLe32(out, itemBytes + 32);
    AppendLe32(out, count);
    AppendLe32(out, flags);
    out.resize(32, 0);
    return out;
}

TEST(ApeTags, ReadsTextItemsWithoutRegardToCase) {
    Bytes items;
    for (const Bytes& item : {ApeItem("TITLE", "Caf\xC3\xA9"), ApeItem("artist", "One\0Two"),
                              ApeItem("Cover Art (Front)", "\xFF\xD8 not text", 2),
                              ApeItem("Album", "Disc  "), ApeItem("Year", "2001"),
                              ApeItem("Genre", "Ambient"), ApeItem("Comment", "note")})
        items.insert(items.end(), item.begin(), item.end());
    Bytes footer = ApeFooterBytes(uint32_t(items.size()), 7);
    ApeFooter parsed;
    ASSERT_TRUE(ParseApeFooter(footer.data(), footer.size(), 100000, parsed));
    EXPECT_EQ(parsed.itemBytes, items.size());
    EXPECT_EQ(parsed.tagBytes, items.size() + 32);
    TagTexts texts;
    // A text that is already set must survive, so the tag's own comment "note" is not taken. The
    // cover item has flag value 2, which marks binary data, and must not show up in any text.
    texts.comment = u"from ID3";
    ReadApeItems(items.data(), items.size(), parsed.itemCount, texts);
    ExpectTexts(texts, Texts(u"Caf\u00E9", u"One", u"Disc", u"from ID3", u"2001", u"Ambient"));
}

TEST(ApeTags, HostileFootersAndItems) {
    ApeFooter parsed;
    Bytes footer = ApeFooterBytes(0xFFFFFFF0u, 1);
    EXPECT_FALSE(ParseApeFooter(footer.data(), footer.size(), 1000, parsed)) << "starts before the file";
    footer = ApeFooterBytes(10, 1, 0, 3000);
    EXPECT_FALSE(ParseApeFooter(footer.data(), footer.size(), 1000, parsed)) << "unknown version";
    footer = ApeFooterBytes(0, 0);
    // Byte 12 is the low byte of the size field, after eight bytes of magic and four of version;
    // it turns 32 into 5.
    footer[12] = 5; // smaller than the footer itself
    EXPECT_FALSE(ParseApeFooter(footer.data(), footer.size(), 1000, parsed));
    // Items whose sizes run past what is there, and a count far above the items present.
    Bytes items = ApeItem("Title", "fine");
    Bytes bad = ApeItem("Artist", "x");
    // The little-endian size becomes 0x7FFFFFFF. It must be compared with the bytes that are left
    // before it is added to a position.
    bad[0] = 0xFF; bad[1] = 0xFF; bad[2] = 0xFF; bad[3] = 0x7F;
    items.insert(items.end(), bad.begin(), bad.end());
    Bytes noKeyEnd = {1, 0, 0, 0, 0, 0, 0, 0, 'A', 'l', 'b'};
    items.insert(items.end(), noKeyEnd.begin(), noKeyEnd.end());
    TagTexts texts;
    // With such a count, the end of the bytes has to stop the loop. The good item before the
    // broken ones must still be read.
    ReadApeItems(items.data(), items.size(), 0xFFFFFFFFu, texts);
    EXPECT_EQ(texts.title, u"fine");
    EXPECT_TRUE(texts.artist.empty());
    EXPECT_TRUE(texts.album.empty());
}

TEST(Layout, RecognisesMpegByContent) {
    Bytes frames = Frames(3);
    EXPECT_TRUE(LooksLikeMpeg(frames.data(), frames.size(), frames.size()));
    Bytes tag = Tag(3, 0, {Frame(3, "TIT2", Text(0, "t"))});
    EXPECT_TRUE(LooksLikeMpeg(tag.data(), tag.size(), tag.size()));
    // A RIFF header must decide against MPEG even though valid frames follow it directly, while an
    // ID3 tag is enough by itself, without any frame behind it.
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riff.insert(riff.end(), frames.begin(), frames.end());
    EXPECT_FALSE(LooksLikeMpeg(riff.data(), riff.size(), riff.size()));
}

} // namespace
