// What a network stream says, as plain parsing over bytes without platform calls (so that
// it builds natively for tests and fuzzing): HTTP addresses, the head of an HTTP or ICY
// answer, the ICY metadata blocks interleaved with the audio, and the stream title inside
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Addresses ----

struct HttpAddress {
    bool tls = false; // https://
    std::string host;
    int port = 80;
    std::string path = "/"; // with the query, as it goes on the request line
};

// True when name starts with "http://" or "https://" (in any case).
bool IsHttpAddress(const char* name);
// Splits an http:// or https:// address. False for another scheme, an empty host, a bad
// port, or text with control characters or spaces.
bool ParseHttpAddress(const std::string& address, HttpAddress& out);
// The address a Location value leads to from base: an absolute http:// or https:// address,
// one without its scheme ("//host/x", which keeps the base's), or a path on the same server
// ("/x", or "x" beside the base path). False for any other scheme.
bool ResolveLocation(const HttpAddress& base, const std::string& location, HttpAddress& out);
// The value of the Host field for address: the host, with the port when it is not the
// scheme's own.
std::string HostField(const HttpAddress& address);

// ---- The answer's head ----

constexpr size_t kMaxHeadLineBytes = 8 * 1024;
constexpr int kMaxHeadLines = 100;

struct HttpAnswer {
    int status = 0;
    bool icy = false;            // "ICY 200 OK" instead of "HTTP/1.x 200"
    std::string contentType;     // lower case, without parameters
    std::string location;
    std::string icyName;
    long metaInterval = 0;       // icy-metaint, 0 when there is none
    long long contentLength = -1;
    bool chunked = false;
};

// Reads the head of an answer a byte at a time, bounded: each line at most
// kMaxHeadLineBytes, at most kMaxHeadLines lines.
class HttpHeadParser {
public:
    enum class State { More, Done, Bad };
    // Takes bytes from data; returns how many it used (it stops right after the blank line
    // that ends the head, so the rest is body).
    size_t Feed(const uint8_t* data, size_t size);
    State state() const { return state_; }
    // Bad because a line or the number of lines went beyond the bounds, rather than because
    // the answer was not HTTP.
    bool OverLimit() const { return overLimit_; }
    const HttpAnswer& answer() const { return answer_; }

private:
    void EndLine();
    State state_ = State::More;
    bool overLimit_ = false;
    HttpAnswer answer_;
    std::string line_;
    int lines_ = 0;
};

// True for the statuses that redirect: 301, 302, 303, 307, 308.
bool IsRedirect(int status);

// ---- ICY metadata ----

// Takes the metadata out of a stream with icy-metaint N: N audio bytes, a length byte L,
// 16 * L bytes of metadata, and so on. Bytes may arrive cut anywhere.
class IcyDemuxer {
public:
    static constexpr size_t kMaxBlockBytes = 255 * 16;

    explicit IcyDemuxer(long metaInterval) : interval_(metaInterval), audioLeft_(metaInterval) {}
    // Splits data: audio bytes are appended to audio, each complete non-empty metadata block
    // is handed to onBlock(block, bytes).
    template <class OnBlock>
    void Feed(const uint8_t* data, size_t size, std::string& audio, OnBlock onBlock);

private:
    long interval_;
    long audioLeft_;
    bool readingLength_ = false;
    size_t blockLeft_ = 0;
    std::string block_;
};

// The value of StreamTitle='...'; in a metadata block: it ends at the "';" that closes it
// (so it may hold apostrophes and semicolons), or at the block's last apostrophe when no
// "';" follows. False when the block has no StreamTitle.
bool FindStreamTitle(const char* block, size_t size, std::string& title);

// Text bytes of unknown encoding as UTF-16: valid UTF-8 is decoded as such, anything else is
// taken as Latin-1. Trailing NULs are dropped.
std::u16string DecodeStreamText(const std::string& bytes);

template <class OnBlock>
void IcyDemuxer::Feed(const uint8_t* data, size_t size, std::string& audio, OnBlock onBlock) {
    size_t at = 0;
    while (at < size) {
        if (interval_ <= 0) {
            audio.append(reinterpret_cast<const char*>(data + at), size - at);
            return;
        }
        if (audioLeft_ > 0) {
            size_t take = size - at < size_t(audioLeft_) ? size - at : size_t(audioLeft_);
            audio.append(reinterpret_cast<const char*>(data + at), take);
            at += take;
            audioLeft_ -= long(take);
            if (audioLeft_ == 0) readingLength_ = true;
            continue;
        }
        if (readingLength_) {
            readingLength_ = false;
            blockLeft_ = size_t(data[at++]) * 16;
            block_.clear();
            if (blockLeft_ == 0) audioLeft_ = interval_;
            continue;
        }
        size_t take = size - at < blockLeft_ ? size - at : blockLeft_;
        block_.append(reinterpret_cast<const char*>(data + at), take);
        at += take;
        blockLeft_ -= take;
        if (blockLeft_ == 0) {
            onBlock(block_.data(), block_.size());
            audioLeft_ = interval_;
        }
    }
}
