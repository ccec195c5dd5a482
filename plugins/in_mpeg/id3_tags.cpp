/*
 * Reads ID3v2 tags from the start and ID3v1 tags from the end of a file into a TagTexts,
 * converting the text to UTF-16. ReadId3v2() checks the header with Id3v2TagBytes(), walks the
 * frames and passes the known ones to TagReader, which picks the values to keep. ReadId3v1() fills
 * only fields that are still empty, so calling it after the richer tags makes it a fallback.
 * Lengths from the file are clipped to the bytes given, so a truncated tag yields what can still
 * be read. Utf8Text() and GenreName() are usable on their own.
 */
#include "plugins/in_mpeg/id3_tags.h"

#include <cstring>
#include <vector>

namespace {

// The position is the ID3v1 genre number (17 is "Rock"), so entries must not be reordered or
// removed.
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical",
    "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance",
    "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap",
    "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire",
    "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall",
};
constexpr int kGenreCount = int(sizeof(kGenres) / sizeof(kGenres[0]));

// The values match the encoding byte at the start of ID3v2 text frames, which is passed to
// DecodeText() unchanged.
enum TextEncoding { kLatin1 = 0, kUtf16WithBom = 1, kUtf16BigEndian = 2, kUtf8 = 3 };

using Bytes = std::vector<uint8_t>;

std::u16string FromAscii(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(char16_t(uint8_t(*text)));
    return out;
}

void TrimTrailingSpace(std::u16string& text) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\0')) text.pop_back();
}

// Reads one text of the given encoding from [at, end) up to its terminator; `at` moves past
// the terminator (or to end).
std::u16string DecodeText(const uint8_t* data, size_t& at, size_t end, int encoding) {
    std::u16string out;
    if (encoding == kLatin1) {
        for (; at < end && data[at]; ++at) out.push_back(char16_t(data[at]));
        if (at < end) ++at;
    } else if (encoding == kUtf16WithBom || encoding == kUtf16BigEndian) {
        bool bigEndian = encoding == kUtf16BigEndian;
        // Without a byte order mark the text is read as little-endian.
        if (encoding == kUtf16WithBom && at + 1 < end) {
            if (data[at] == 0xFE && data[at + 1] == 0xFF) { bigEndian = true; at += 2; }
            else if (data[at] == 0xFF && data[at + 1] == 0xFE) { at += 2; }
        }
        for (; at + 1 < end; at += 2) {
            char16_t unit = bigEndian ? char16_t((data[at] << 8) | data[at + 1])
                                      : char16_t((data[at + 1] << 8) | data[at]);
            if (unit == 0) { at += 2; return out; }
            out.push_back(unit);
        }
        // Reached without a terminator; this also skips a single odd byte at the end.
        at = end;
    } else {
        // UTF-8, and also the branch for encoding bytes outside the known four.
        while (at < end && data[at]) {
            uint8_t lead = data[at++];
            int more = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2
                     : (lead >> 3) == 30 ? 3 : -1;
            if (more < 0) { out.push_back(u'\xFFFD'); continue; }
            // The mask keeps the payload bits of the lead byte. For C3 A9, more is 1 and the mask
            // 0x1F, so 3 is kept and (3 << 6) | 0x29 gives U+00E9.
            uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
            int got = 0;
            for (; got < more && at < end && (data[at] & 0xC0) == 0x80; ++got)
                code = (code << 6) | (data[at++] & 0x3F);
            // A broken sequence becomes one replacement character. The byte that broke it was not
            // consumed, so it is read next as a lead byte.
            if (got < more || code > 0x10FFFF) { out.push_back(u'\xFFFD'); continue; }
            if (code >= 0x10000) {
                // Splits into a surrogate pair: U+1F600 leaves 0xF600, which becomes D83D DE00.
                code -= 0x10000;
                out.push_back(char16_t(0xD800 + (code >> 10)));
                out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
            } else {
                out.push_back(char16_t(code));
            }
        }
        if (at < end) ++at;
    }
    return out;
}

// A text frame: an encoding byte, then the text (only the first of several values is kept).
std::u16string TextFrameValue(const Bytes& frame) {
    if (frame.empty()) return {};
    size_t at = 1;
    std::u16string text = DecodeText(frame.data(), at, frame.size(), frame[0]);
    TrimTrailingSpace(text);
    return text;
}

// A comment frame: encoding, three bytes of language, a short description, then the text.
std::u16string CommentValue(const Bytes& frame, bool& hasDescription) {
    hasDescription = false;
    if (frame.size() < 4) return {};
    size_t at = 4;
    // Decoded even though only its presence matters, because this moves `at` to the start of the
    // comment text.
    hasDescription = !DecodeText(frame.data(), at, frame.size(), frame[0]).empty();
    std::u16string text = DecodeText(frame.data(), at, frame.size(), frame[0]);
    TrimTrailingSpace(text);
    return text;
}

bool ParseGenreNumber(const std::u16string& text, size_t from, size_t to, int& number) {
    // Three digits cover every number a one-byte genre can have and keep the sum far from
    // overflow.
    if (from >= to || to - from > 3) return false;
    number = 0;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        number = number * 10 + (text[i] - u'0');
    }
    return true;
}

// "(17)", "17" or "(17)Rock" name a genre by its ID3v1 number; "(RX)" and "(CR)" are words.
std::u16string GenreText(const std::u16string& text) {
    int number = 0;
    // A number outside the table, such as "200", falls through and is kept as plain text.
    if (ParseGenreNumber(text, 0, text.size(), number) && !GenreName(number).empty())
        return GenreName(number);
    if (text.size() >= 3 && text[0] == u'(') {
        size_t close = text.find(u')');
        if (close != std::u16string::npos) {
            // Words after the parenthesis win over the number, so "(17)Rock" gives "Rock" as
            // written.
            if (close + 1 < text.size()) return text.substr(close + 1);
            if (text.compare(0, close + 1, u"(RX)") == 0) return u"Remix";
            if (text.compare(0, close + 1, u"(CR)") == 0) return u"Cover";
            if (ParseGenreNumber(text, 1, close, number)) return GenreName(number);
        }
    }
    return text;
}

// A year of four digits from an ID3v2.4 time stamp ("2004-05-01"), otherwise the text.
std::u16string YearText(const std::u16string& text) {
    if (text.size() > 4 && text[4] == u'-') return text.substr(0, 4);
    return text;
}

// Drops the zero byte stored after each FF, so FF 00 00 becomes FF 00. It works in place, as the
// write position never passes the read position.
void RemoveUnsynchronisation(Bytes& bytes) {
    size_t out = 0;
    for (size_t in = 0; in < bytes.size(); ++in) {
        bytes[out++] = bytes[in];
        if (bytes[in] == 0xFF && in + 1 < bytes.size() && bytes[in + 1] == 0x00) ++in;
    }
    bytes.resize(out);
}

// Four bytes of seven bits each: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t SyncSafe(const uint8_t* p) {
    return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) |
           (uint32_t(p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

uint32_t BigEndian(const uint8_t* p, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | p[i];
    return value;
}

enum class Field { None, Title, Artist, Album, Comment, Year, Genre };

Field FieldOf(const char* id, int version) {
    struct Name { const char* v22; const char* v23; Field field; };
    static const Name kNames[] = {
        {"TT2", "TIT2", Field::Title}, {"TP1", "TPE1", Field::Artist},
        {"TAL", "TALB", Field::Album}, {"COM", "COMM", Field::Comment},
        {"TYE", "TYER", Field::Year},  {"TCO", "TCON", Field::Genre},
        {"", "TDRC", Field::Year},
    };
    for (const Name& name : kNames) {
        // Versions 2.3 and 2.4 share the second column. An empty name marks a frame with no
        // three-letter form.
        const char* wanted = version == 2 ? name.v22 : name.v23;
        if (*wanted && std::strncmp(id, wanted, version == 2 ? 3 : 4) == 0) return name.field;
    }
    return Field::None;
}

// Collects the frames of one tag. The two flags remember what kind of comment was kept, so a new
// reader is needed for each tag.
struct TagReader {
    TagTexts& texts;
    bool commentHasDescription = false;
    bool haveComment = false;

    void Take(Field field, const Bytes& frame) {
        std::u16string* target = nullptr;
        switch (field) {
        case Field::Title: target = &texts.title; break;
        case Field::Artist: target = &texts.artist; break;
        case Field::Album: target = &texts.album; break;
        case Field::Year: target = &texts.year; break;
        case Field::Genre: target = &texts.genre; break;
        case Field::Comment: TakeComment(frame); return;
        case Field::None: return;
        }
        // The first non-empty value stays, whether it came from an earlier frame or was there
        // before this tag.
        if (!target->empty()) return;
        std::u16string value = TextFrameValue(frame);
        if (field == Field::Genre) value = GenreText(value);
        if (field == Field::Year) value = YearText(value);
        *target = value;
    }

    // The first comment without a description wins over any described one (encoders put
    // their own data into described comments).
    void TakeComment(const Bytes& frame) {
        bool described = false;
        std::u16string value = CommentValue(frame, described);
        // With a described comment, then two plain ones, the first plain one replaces the
        // described one and the second is ignored.
        if (haveComment && (described || !commentHasDescription)) return;
        texts.comment = value;
        haveComment = true;
        commentHasDescription = described;
    }
};

} // namespace

std::u16string Utf8Text(const uint8_t* data, size_t size) {
    size_t at = 0;
    std::u16string text = DecodeText(data, at, size, kUtf8);
    TrimTrailingSpace(text);
    return text;
}

std::u16string GenreName(int number) {
    // Unknown numbers, such as the 255 often stored for no genre, give an empty text.
    if (number < 0 || number >= kGenreCount) return {};
    return FromAscii(kGenres[number]);
}

uint64_t Id3v2TagBytes(const uint8_t* data, size_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
    if (data[3] < 2 || data[3] > 4 || data[4] == 0xFF) return 0;
    // Size bytes use seven bits each, so a set top bit means this is no valid tag.
    for (int i = 6; i < 10; ++i)
        if (data[i] & 0x80) return 0;
    bool footer = data[3] == 4 && (data[5] & 0x10);
    // The stored size leaves out the 10-byte header and the optional 2.4 footer: 257 makes 267
    // bytes, or 277 with a footer.
    return 10 + uint64_t(SyncSafe(data + 6)) + (footer ? 10 : 0);
}

bool ReadId3v2(const uint8_t* data, size_t size, TagTexts& texts) {
    uint64_t tagBytes = Id3v2TagBytes(data, size);
    if (tagBytes == 0) return false;
    const int version = data[3];
    const uint8_t flags = data[5];
    const bool unsynchronised = flags & 0x80;
    uint64_t bodyEnd = 10 + SyncSafe(data + 6);
    if (bodyEnd > size) bodyEnd = size;
    Bytes body(data + 10, data + bodyEnd);
    if (version == 2 && (flags & 0x40)) return true; // 2.2 compression: nothing readable
    // Up to 2.3 the scheme covers the whole tag and must be undone before sizes are read. In 2.4
    // it is undone for each frame below.
    if (version < 4 && unsynchronised) RemoveUnsynchronisation(body);

    size_t at = 0;
    if (version >= 3 && (flags & 0x40) && body.size() >= 4) {
        // The 2.3 size does not count its own four bytes, while the 2.4 size does.
        uint64_t extended = version == 3 ? 4 + uint64_t(BigEndian(body.data(), 4))
                                         : SyncSafe(body.data());
        at = extended > body.size() ? body.size() : size_t(extended);
    }

    const size_t headerBytes = version == 2 ? 6 : 10;
    const int idBytes = version == 2 ? 3 : 4;
    TagReader reader{texts};
    // A zero where a frame id should start is padding, which ends the frames.
    while (at + headerBytes <= body.size() && body[at] != 0) {
        const uint8_t* h = body.data() + at;
        char id[5] = {};
        std::memcpy(id, h, size_t(idBytes));
        uint32_t frameBytes;
        // Version 2.4 sizes are seven-bit too, but some writers store plain ones. A top bit set in
        // one of the four bytes shows that, and the size is then read as plain.
        if (version == 2) frameBytes = BigEndian(h + 3, 3);
        else if (version == 3) frameBytes = BigEndian(h + 4, 4);
        else frameBytes = (h[4] | h[5] | h[6] | h[7]) & 0x80 ? BigEndian(h + 4, 4)
                                                              : SyncSafe(h + 4);
        uint16_t frameFlags = version == 2 ? 0 : uint16_t(BigEndian(h + 8, 2));
        size_t dataAt = at + headerBytes;
        // Compared by subtraction to avoid overflow; a frame running past the body is cut at its
        // end.
        size_t dataEnd = frameBytes > body.size() - dataAt ? body.size() : dataAt + frameBytes;
        // Moved on before the checks below, so each `continue` goes to the next frame.
        at = dataEnd;

        // Compressed or encrypted frames are passed over, as their bytes are not readable text.
        // The flag bits differ between 2.3 and 2.4.
        bool skip = version == 3 ? (frameFlags & 0x00C0) != 0 : (frameFlags & 0x000C) != 0;
        Field field = FieldOf(id, version);
        if (skip || field == Field::None) continue;
        if (version == 3 && (frameFlags & 0x0020)) dataAt += 1;     // group id
        if (version == 4 && (frameFlags & 0x0040)) dataAt += 1;     // group id
        if (version == 4 && (frameFlags & 0x0001)) dataAt += 4;     // data length indicator
        // Nothing is left after the extra header bytes, or the frame was empty from the start.
        if (dataAt >= dataEnd) continue;
        Bytes frame(body.begin() + long(dataAt), body.begin() + long(dataEnd));
        if (version == 4 && (unsynchronised || (frameFlags & 0x0002)))
            RemoveUnsynchronisation(frame);
        reader.Take(field, frame);
    }
    return true;
}

bool HasId3v1(const uint8_t* tail, size_t size) {
    return size >= kId3v1Bytes && std::memcmp(tail + size - kId3v1Bytes, "TAG", 3) == 0;
}

bool ReadId3v1(const uint8_t* tail, size_t size, TagTexts& texts) {
    if (!HasId3v1(tail, size)) return false;
    const uint8_t* tag = tail + size - kId3v1Bytes;
    auto fill = [tag](std::u16string& target, size_t offset, size_t length) {
        if (!target.empty()) return;
        size_t at = offset;
        // A value that fills its field has no terminator, so the field's end bounds the read.
        std::u16string value = DecodeText(tag, at, offset + length, kLatin1);
        TrimTrailingSpace(value);
        target = value;
    };
    fill(texts.title, 3, 30);
    fill(texts.artist, 33, 30);
    fill(texts.album, 63, 30);
    fill(texts.year, 93, 4);
    fill(texts.comment, 97, 30); // an ID3v1.1 track number sits behind a NUL, so it is cut off
    if (texts.genre.empty()) texts.genre = GenreName(tag[127]);
    return true;
}
