// The plain parsing of network streams: addresses, the head of an answer, the ICY metadata
// taken out of the audio, the stream title and its text, and the ring between the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/stream/byte_ring.h"
#include "plugins/common/stream/stream_protocol.h"

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// ---- Addresses ----

struct AddressCase {
    const char* text; // an address, or a Location value
    bool valid;
    const char* host;
    int port;
    const char* path;
    bool tls = false;
};

void ExpectAddress(const AddressCase& c, bool parsed, const HttpAddress& address) {
    ASSERT_EQ(parsed, c.valid) << c.text;
    if (!c.valid) return;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(address.path, c.path) << c.text;
    EXPECT_EQ(address.tls, c.tls) << c.text;
}

TEST(StreamAddress, SplitsHostPortAndPath) {
    const AddressCase cases[] = {
        {"http://radio.example/live", true, "radio.example", 80, "/live"},
        {"HTTP://127.0.0.1:8000", true, "127.0.0.1", 8000, "/"},
        {"http://host:8080/a/b.mp3?sid=1#part", true, "host", 8080, "/a/b.mp3?sid=1"},
        {"http://user:secret@host/x", true, "host", 80, "/x"},
        {"http://host?x=1", true, "host", 80, "/?x=1"},
        {"http://", false, "", 0, ""},
        {"http://:80/", false, "", 0, ""},
        {"http://host:0/", false, "", 0, ""},
        {"http://host:65536/", false, "", 0, ""},
        {"http://host:80x/", false, "", 0, ""},
        {"http://ho st/", false, "", 0, ""},
        {"https://host/", true, "host", 443, "/", true},
        {"HTTPS://host:8443/s?x", true, "host", 8443, "/s?x", true},
        {"https://", false, "", 0, ""},
        {"ftp://host/", false, "", 0, ""},
        {"C:\\music\\a.mp3", false, "", 0, ""},
    };
    for (const AddressCase& c : cases) {
        HttpAddress address;
        ExpectAddress(c, ParseHttpAddress(c.text, address), address);
    }
    EXPECT_TRUE(IsHttpAddress("Http://x"));
    EXPECT_TRUE(IsHttpAddress("hTTps://x"));
    EXPECT_FALSE(IsHttpAddress("httpx://x"));
    EXPECT_FALSE(IsHttpAddress("http:/x"));
    EXPECT_FALSE(IsHttpAddress(nullptr));
}

TEST(StreamAddress, LocationsResolveAgainstTheAddressAsked) {
    HttpAddress base;
    ASSERT_TRUE(ParseHttpAddress("http://a.example:8000/dir/stream?x=/y", base));
    const AddressCase cases[] = {
        {"http://b.example/other", true, "b.example", 80, "/other"},
        {"/root.mp3", true, "a.example", 8000, "/root.mp3"},
        {"next.mp3", true, "a.example", 8000, "/dir/next.mp3"},
        {"  /spaced  ", true, "a.example", 8000, "/spaced"},
        {"https://b.example/", true, "b.example", 443, "/", true},
        {"//b.example/x", true, "b.example", 80, "/x"},
        {"ftp://b.example/", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const AddressCase& c : cases) {
        HttpAddress next;
        ExpectAddress(c, ResolveLocation(base, c.text, next), next);
    }
    HttpAddress secure;
    ASSERT_TRUE(ParseHttpAddress("https://a.example/x", secure));
    HttpAddress next;
    ASSERT_TRUE(ResolveLocation(secure, "//b.example:8443/y", next));
    EXPECT_TRUE(next.tls) << "a Location without its scheme keeps the one asked";
    EXPECT_EQ(HostField(next), "b.example:8443");
    EXPECT_EQ(HostField(secure), "a.example");
    ASSERT_TRUE(ResolveLocation(secure, "http://a.example/", next));
    EXPECT_EQ(HostField(next), "a.example");
    for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(IsRedirect(status)) << status;
    for (int status : {200, 300, 304, 305, 306, 404}) EXPECT_FALSE(IsRedirect(status)) << status;
}

// ---- The head of an answer ----

HttpHeadParser Parse(const std::string& head, size_t& used, size_t piece = 0) {
    HttpHeadParser parser;
    used = 0;
    while (used < head.size() && parser.state() == HttpHeadParser::State::More) {
        size_t size = piece ? std::min(piece, head.size() - used) : head.size() - used;
        used += parser.Feed(Bytes(head) + used, size);
    }
    return parser;
}

TEST(StreamAnswer, ReadsStatusAndFieldsInWhateverPiecesTheyArrive) {
    const std::string head =
        "ICY 200 OK\r\nicy-name: Loopback FM\r\nContent-Type: Audio/MPEG; charset=x\r\n"
        "icy-metaint:16000\r\nContent-Length: 123\r\nLocation: /x\r\n\r\nBODY";
    for (size_t piece : {size_t(0), size_t(1), size_t(7)}) {
        size_t used = 0;
        HttpHeadParser parser = Parse(head, used, piece);
        ASSERT_EQ(parser.state(), HttpHeadParser::State::Done) << piece;
        EXPECT_EQ(head.substr(used), "BODY") << "the body is left, in pieces of " << piece;
        const HttpAnswer& answer = parser.answer();
        EXPECT_TRUE(answer.icy);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.icyName, "Loopback FM");
        EXPECT_EQ(answer.contentType, "audio/mpeg");
        EXPECT_EQ(answer.metaInterval, 16000);
        EXPECT_EQ(answer.contentLength, 123);
        EXPECT_EQ(answer.location, "/x");
    }
}

TEST(StreamAnswer, StatusLines) {
    struct {
        const char* head;
        HttpHeadParser::State state;
        int status;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", HttpHeadParser::State::Done, 200},
        {"HTTP/1.1 302 Found\nLocation: http://x/\n\n", HttpHeadParser::State::Done, 302},
        {"HTTP/1.1 404\r\n\r\n", HttpHeadParser::State::Done, 404},
        {"ICY 401 Service Unavailable\r\n\r\n", HttpHeadParser::State::Done, 401},
        {"HTTP/1.1 abc Strange\r\n\r\n", HttpHeadParser::State::Bad, 0},
        {"HTTP/1.1 2000 Big\r\n\r\n", HttpHeadParser::State::Bad, 0},
        {"HTTP/1.1 99 Small\r\n\r\n", HttpHeadParser::State::Bad, 0},
        {"\xff\xfb\x90\x44 frames, no head\r\n\r\n", HttpHeadParser::State::Bad, 0},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", HttpHeadParser::State::More, 200},
    };
    for (const auto& c : cases) {
        size_t used = 0;
        HttpHeadParser parser = Parse(c.head, used);
        EXPECT_EQ(parser.state(), c.state) << c.head;
        EXPECT_EQ(parser.answer().status, c.status) << c.head;
    }
}

TEST(StreamAnswer, LinesAndTheirNumberAreBounded) {
    size_t used = 0;
    std::string longLine = "HTTP/1.0 200 OK\r\nX: " + std::string(kMaxHeadLineBytes, 'x') + "\r\n\r\n";
    HttpHeadParser parser = Parse(longLine, used);
    EXPECT_EQ(parser.state(), HttpHeadParser::State::Bad);
    EXPECT_TRUE(parser.OverLimit());
    EXPECT_LT(used, longLine.size()) << "stops reading at the limit";

    std::string manyLines = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < kMaxHeadLines; ++i) manyLines += "X-Field: " + std::to_string(i) + "\r\n";
    HttpHeadParser many = Parse(manyLines + "\r\n", used);
    EXPECT_EQ(many.state(), HttpHeadParser::State::Bad);
    EXPECT_TRUE(many.OverLimit());
    EXPECT_FALSE(Parse("SMTP ready\r\n\r\n", used).OverLimit()) << "not HTTP, but within the bounds";

    std::string fits = "HTTP/1.0 200 OK\r\nX: " + std::string(kMaxHeadLineBytes - 8, 'x') + "\r\n\r\n";
    EXPECT_EQ(Parse(fits, used).state(), HttpHeadParser::State::Done);
}

TEST(StreamAnswer, ChunkedAndOddNumbers) {
    size_t used = 0;
    HttpHeadParser parser = Parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nicy-metaint: -5\r\n"
                                  "Content-Length: 99999999999999999999999\r\n\r\n", used);
    ASSERT_EQ(parser.state(), HttpHeadParser::State::Done);
    EXPECT_TRUE(parser.answer().chunked);
    EXPECT_EQ(parser.answer().metaInterval, 0);
    EXPECT_EQ(parser.answer().contentLength, -1);
}

// ---- ICY metadata ----

std::string Block(const std::string& text) {
    std::string padded = text + std::string((16 - text.size() % 16) % 16, '\0');
    return std::string(1, char(padded.size() / 16)) + padded;
}

TEST(StreamMetadata, BlocksComeOutOfTheAudioExactlyWhereverTheReadsCut) {
    const long interval = 37;
    std::string audio, wire;
    std::vector<std::string> blocks;
    for (int i = 0; i < 6; ++i) {
        std::string part;
        for (long j = 0; j < interval; ++j) part.push_back(char('a' + (i * interval + j) % 26));
        audio += part;
        wire += part;
        std::string text = i % 2 ? "" : "StreamTitle='title " + std::to_string(i) + "';";
        if (text.empty()) {
            wire += '\0';
        } else {
            wire += Block(text);
            blocks.push_back(Block(text).substr(1));
        }
    }
    for (size_t piece : {size_t(1), size_t(5), size_t(36), size_t(37), size_t(38), size_t(1000)}) {
        IcyDemuxer demuxer(interval);
        std::string heard;
        std::vector<std::string> seen;
        for (size_t at = 0; at < wire.size(); at += piece)
            demuxer.Feed(Bytes(wire) + at, std::min(piece, wire.size() - at), heard,
                         [&](const char* block, size_t size) { seen.emplace_back(block, size); });
        EXPECT_EQ(heard, audio) << "in pieces of " << piece;
        EXPECT_EQ(seen, blocks) << "in pieces of " << piece;
    }
}

TEST(StreamMetadata, WithoutAnIntervalEverythingIsAudio) {
    IcyDemuxer demuxer(0);
    std::string heard;
    int blocks = 0;
    demuxer.Feed(Bytes("\x01StreamTitle"), 12, heard, [&](const char*, size_t) { ++blocks; });
    EXPECT_EQ(heard, std::string("\x01StreamTitle"));
    EXPECT_EQ(blocks, 0);
}

TEST(StreamMetadata, TheLargestBlockIsTakenWhole) {
    std::string wire = "ab" + std::string(1, '\xff') + std::string(IcyDemuxer::kMaxBlockBytes, 'm') + "cd";
    IcyDemuxer demuxer(2);
    std::string heard;
    size_t blockBytes = 0;
    demuxer.Feed(Bytes(wire), wire.size(), heard, [&](const char*, size_t size) { blockBytes = size; });
    EXPECT_EQ(heard, "abcd");
    EXPECT_EQ(blockBytes, IcyDemuxer::kMaxBlockBytes);
}

struct TitleCase {
    const char* block;
    bool found;
    const char* title;
};

TEST(StreamMetadata, StreamTitleEndsAtTheQuoteThatClosesIt) {
    const TitleCase cases[] = {
        {"StreamTitle='Artist - Song';", true, "Artist - Song"},
        {"StreamTitle='Rock'n'Roll; It's Loud';StreamUrl='';", true, "Rock'n'Roll; It's Loud"},
        {"StreamTitle='Don't';StreamUrl='http://x/';", true, "Don't"},
        {"StreamTitle='a'; b';", true, "a'; b"},
        {"StreamTitle='';", true, ""},
        {"StreamUrl='x';StreamTitle='Late';", true, "Late"},
        {"StreamTitle='No end", true, "No end"},
        {"StreamTitle='Open 'end", true, "Open "},
        {"StreamTitle='Padded';\0\0\0", true, "Padded"},
        {"StreamUrl='x';", false, ""},
        {"", false, ""},
    };
    for (const TitleCase& c : cases) {
        std::string title;
        ASSERT_EQ(FindStreamTitle(c.block, strlen(c.block), title), c.found) << c.block;
        EXPECT_EQ(title, c.title) << c.block;
    }
}

TEST(StreamMetadata, TitleTextIsUtf8WhenValidElseLatin1) {
    EXPECT_EQ(DecodeStreamText("plain"), u"plain");
    EXPECT_EQ(DecodeStreamText("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"), u"Caf\u00e9 \u20ac \U0001F3B5");
    EXPECT_EQ(DecodeStreamText("Caf\xe9 M\xfcller"), u"Caf\u00e9 M\u00fcller");
    EXPECT_EQ(DecodeStreamText("\xc3"), u"\u00c3") << "a sequence cut short";
    EXPECT_EQ(DecodeStreamText("\xc0\xaf"), u"\u00c0\u00af") << "an overlong form";
    EXPECT_EQ(DecodeStreamText("\xed\xa0\x80"), u"\u00ed\u00a0\u0080") << "a surrogate";
    EXPECT_EQ(DecodeStreamText(std::string("end\0\0", 5)), u"end");
}

// ---- The ring ----

TEST(StreamRing, KeepsOrderAcrossTheWrapAndNeverOverfills) {
    ByteRing ring(10);
    uint8_t out[16] = {};
    EXPECT_EQ(ring.Write(Bytes("abcdefgh"), 8), 8u);
    EXPECT_EQ(ring.Read(out, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "abcde");
    EXPECT_EQ(ring.Write(Bytes("ijklmnopqr"), 10), 7u) << "only the room there is";
    EXPECT_EQ(ring.Room(), 0u);
    EXPECT_EQ(ring.Write(Bytes("z"), 1), 0u);
    EXPECT_EQ(ring.Read(out, 16), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 10), "fghijklmno");
    EXPECT_EQ(ring.Size(), 0u);
    EXPECT_EQ(ring.Read(out, 4), 0u);
}

} // namespace
