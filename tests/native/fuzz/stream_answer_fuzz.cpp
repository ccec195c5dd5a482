// The input is what a server sends: the head of its answer, then a body with ICY metadata.
// The first byte chooses the size of the reads it arrives in, the second the metadata
// interval. The head must stay within its bounds, no byte may be both audio and metadata,
// every block must be at most the largest a length byte can announce, and titles, their
// text and the addresses a Location leads to must come out whole.
#include "plugins/common/stream/stream_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "stream_answer_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = data[0] % 64 + 1;
    const long interval = data[1] * 7;
    data += 2;
    size -= 2;

    HttpHeadParser head;
    size_t used = 0;
    while (used < size && head.state() == HttpHeadParser::State::More) {
        size_t part = size - used < piece ? size - used : piece;
        size_t took = head.Feed(data + used, part);
        Require(took <= part, "head parser took more than it was given");
        used += took;
    }
    Require(used <= size, "head parser read past the input");
    const HttpAnswer& answer = head.answer();
    if (head.state() == HttpHeadParser::State::Done) {
        Require(answer.status >= 100 && answer.status <= 999, "status out of range");
        Require(answer.metaInterval >= 0, "negative metadata interval");
        HttpAddress base, next;
        if (ParseHttpAddress("http://host:8000/dir/x", base) && ResolveLocation(base, answer.location, next)) {
            Require(!next.host.empty(), "redirect to an empty host");
            Require(next.port > 0 && next.port <= 65535, "redirect to a bad port");
            Require(!next.path.empty() && next.path[0] == '/', "redirect path not absolute");
        }
    }

    IcyDemuxer demuxer(interval);
    std::string audio;
    size_t metadata = 0, lengthBytes = 0;
    for (size_t at = used; at < size; at += piece) {
        size_t part = size - at < piece ? size - at : piece;
        demuxer.Feed(data + at, part, audio, [&](const char* block, size_t bytes) {
            Require(bytes > 0 && bytes <= IcyDemuxer::kMaxBlockBytes && bytes % 16 == 0, "block size");
            metadata += bytes;
            ++lengthBytes;
            std::string title;
            if (FindStreamTitle(block, bytes, title)) {
                Require(title.size() <= bytes, "title longer than its block");
                std::u16string text = DecodeStreamText(title);
                Require(text.size() <= title.size(), "text longer than its bytes");
            }
        });
    }
    Require(audio.size() + metadata + lengthBytes <= size - used, "bytes counted twice");
    if (interval > 0) {
        size_t blocks = audio.size() / size_t(interval);
        Require(lengthBytes <= blocks, "a block without the audio before it");
    } else {
        Require(audio.size() == size - used, "audio lost without metadata");
    }
    return 0;
}
