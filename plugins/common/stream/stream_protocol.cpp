/*
 * Turns what a stream server sends, and the addresses that lead to it, into plain values.
 * Addresses are split, and redirects resolved against the address that gave them; the answer's
 * head is read byte by byte; titles are cut out of metadata blocks and decoded to UTF-16.
 * HttpHeadParser::Feed gathers a line and hands it to EndLine, which fills in the answer; its
 * state lives in members, so a head may arrive in pieces. ParseHttpAddress and ResolveLocation
 * write their result only on success.
 */
#include "plugins/common/stream/stream_protocol.h"

#include <cstring>

namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = Lower(c);
    return out;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// A decimal number of at most `digits` digits, all of the text.
bool ParseNumber(const std::string& text, int digits, long long& value) {
    // The length limit also prevents overflow: 18 digits, the most asked for here, fit a long
    // long. After a false return value may hold a partial number ("12x" leaves 12), so check the
    // result first.
    if (text.empty() || int(text.size()) > digits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

namespace {

// The length of the scheme part ("http://" or "https://") that address starts with, 0 when
// it starts with neither; tls tells which.
size_t SchemeLength(const std::string& address, bool& tls) {
    tls = StartsWithNoCase(address, "https://");
    if (tls) return 8;
    return StartsWithNoCase(address, "http://") ? 7 : 0;
}

bool HasControlOrSpace(const std::string& text) {
    // Read as unsigned, so that bytes from 0x80 up (UTF-8 in a path) pass; as signed chars they
    // would compare below a space. Refusing CR and LF keeps line breaks out of the request line.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f) return true;
    return false;
}

} // namespace

bool IsHttpAddress(const char* name) {
    bool tls = false;
    return name && SchemeLength(std::string(name, strnlen(name, 8)), tls) > 0;
}

bool ParseHttpAddress(const std::string& address, HttpAddress& out) {
    bool tls = false;
    size_t scheme = SchemeLength(address, tls);
    if (scheme == 0 || HasControlOrSpace(address)) return false;
    std::string rest = address.substr(scheme);
    size_t slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t fragment = path.find('#');
    if (fragment != std::string::npos) path.erase(fragment);
    if (path.empty() || path[0] != '/') path.insert(0, "/");
    // Login data goes before the port is looked for, so that its colon is not taken for the
    // port's: "u:p@h:8000" becomes "h:8000".
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    HttpAddress parsed;
    parsed.tls = tls;
    parsed.port = tls ? 443 : 80;
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        long long port = 0;
        // A colon with nothing after it fails too, as ParseNumber refuses empty text.
        if (!ParseNumber(authority.substr(colon + 1), 5, port) || port < 1 || port > 65535) return false;
        parsed.port = int(port);
        authority.erase(colon);
    }
    if (authority.empty()) return false;
    parsed.host = authority;
    parsed.path = path;
    out = parsed;
    return true;
}

bool ResolveLocation(const HttpAddress& base, const std::string& location, HttpAddress& out) {
    std::string value = Trimmed(location);
    bool tls = false;
    if (value.empty() || HasControlOrSpace(value)) return false;
    if (SchemeLength(value, tls) > 0) return ParseHttpAddress(value, out);
    if (value.compare(0, 2, "//") == 0) return ParseHttpAddress((base.tls ? "https:" : "http:") + value, out);
    // Must come before the relative cases, which would join another scheme's address to the base
    // path.
    if (value.find("://") != std::string::npos) return false;
    HttpAddress next = base;
    if (value[0] == '/') {
        next.path = value;
    } else {
        // Searching backwards from the "?" leaves slashes in the query out of account: base
        // "/a/b?u=/c" with "x" gives "/a/x". Without a query the search starts at the path's end.
        size_t slash = base.path.rfind('/', base.path.find('?'));
        next.path = base.path.substr(0, slash == std::string::npos ? 0 : slash + 1) + value;
        if (next.path.empty() || next.path[0] != '/') next.path.insert(0, "/");
    }
    out = next;
    return true;
}

std::string HostField(const HttpAddress& address) {
    bool ownPort = address.port == (address.tls ? 443 : 80);
    return ownPort ? address.host : address.host + ":" + std::to_string(address.port);
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t HttpHeadParser::Feed(const uint8_t* data, size_t size) {
    size_t used = 0;
    // Stops as soon as EndLine reports Done or Bad, leaving the body's bytes unused; later calls
    // return 0.
    while (used < size && state_ == State::More) {
        char c = char(data[used++]);
        if (c == '\n') {
            // Lines may end in CR LF or a bare LF.
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            EndLine();
            line_.clear();
        } else if (line_.size() >= kMaxHeadLineBytes) {
            state_ = State::Bad;
            overLimit_ = true;
        } else {
            line_.push_back(c);
        }
    }
    return used;
}

void HttpHeadParser::EndLine() {
    // The status line and the closing blank line count towards the limit as well.
    if (++lines_ > kMaxHeadLines) {
        state_ = State::Bad;
        overLimit_ = true;
        return;
    }
    if (lines_ == 1) {
        // "HTTP/1.0 200 OK", "HTTP/1.1 302 Found" or "ICY 200 OK".
        size_t space = line_.find(' ');
        std::string protocol = line_.substr(0, space);
        if (space == std::string::npos ||
            !(protocol == "ICY" || StartsWithNoCase(protocol, "HTTP/"))) {
            state_ = State::Bad;
            return;
        }
        answer_.icy = protocol == "ICY";
        std::string rest = line_.substr(space + 1);
        long long status = 0;
        // The reason phrase may be missing: without a second space, the whole rest must be the
        // number.
        if (!ParseNumber(rest.substr(0, rest.find(' ')), 3, status) || status < 100) {
            state_ = State::Bad;
            return;
        }
        answer_.status = int(status);
        return;
    }
    if (line_.empty()) {
        state_ = State::Done;
        return;
    }
    size_t colon = line_.find(':');
    if (colon == std::string::npos) return; // not a field; tolerated, as servers send them
    std::string name = LowerText(Trimmed(line_.substr(0, colon)));
    std::string value = Trimmed(line_.substr(colon + 1));
    long long number = 0;
    if (name == "content-type") {
        answer_.contentType = LowerText(Trimmed(value.substr(0, value.find(';'))));
    } else if (name == "location") {
        answer_.location = value;
    } else if (name == "icy-name") {
        answer_.icyName = value;
    } else if (name == "icy-metaint") {
        // Nine digits fit the 32-bit long of Windows. A value that is not a plain number leaves
        // the field as it was, 0 by default.
        if (ParseNumber(value, 9, number)) answer_.metaInterval = long(number);
    } else if (name == "content-length") {
        if (ParseNumber(value, 18, number)) answer_.contentLength = number;
    } else if (name == "transfer-encoding") {
        answer_.chunked = LowerText(value).find("chunked") != std::string::npos;
    }
}

bool FindStreamTitle(const char* block, size_t size, std::string& title) {
    static const char kKey[] = "StreamTitle='";
    const size_t keyBytes = sizeof kKey - 1;
    std::string text(block, size);
    // Metadata comes in multiples of 16 bytes, so NULs may fill the end; they would hide a closing
    // "';" from the check for the end of the text.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.erase(nul);
    size_t key = text.find(kKey);
    if (key == std::string::npos) return false;
    size_t begin = key + keyBytes;
    // The value runs to the "';" that ends the field: another field ("StreamUrl='") or the
    // end of the block follows it. An apostrophe followed by ";" inside the title is only
    // taken as the end when nothing but fields or the end come after it.
    size_t end = std::string::npos;
    for (size_t at = text.find("';", begin); at != std::string::npos; at = text.find("';", at + 1)) {
        size_t after = at + 2;
        while (after < text.size() && text[after] == ' ') ++after;
        if (after >= text.size()) {
            end = at;
            break;
        }
        size_t equals = text.find("='", after);
        // A field follows only if "='" comes before any apostrophe, semicolon or space. In
        // "A';B';StreamUrl='x';" the first "';" is followed by "B'", so the search goes on; the
        // second is followed by "StreamUrl='", so the title is "A';B".
        size_t field = text.find_first_of("'; ", after);
        if (equals != std::string::npos && equals < field) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        end = text.rfind('\'');
        // With no closing apostrophe, rfind meets the one in the key, before begin; the title is
        // then the rest of the text.
        if (end == std::string::npos || end < begin) end = text.size();
    }
    title = text.substr(begin, end - begin);
    return true;
}

namespace {

// The length of the UTF-8 sequence at p (1-4), 0 when it is not a valid one.
size_t Utf8Sequence(const unsigned char* p, size_t left, char32_t& code) {
    unsigned char c = p[0];
    size_t n;
    char32_t min;
    if (c < 0x80) {
        code = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogate values and those past
    // 0x10FFFF are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

} // namespace

std::u16string DecodeStreamText(const std::string& bytes) {
    std::string text = bytes;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    std::u16string utf8;
    bool valid = true;
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        size_t n = Utf8Sequence(p + at, text.size() - at, code);
        if (n == 0) {
            // One bad sequence sends the whole text to Latin-1, so the two encodings are never
            // mixed in one result.
            valid = false;
            break;
        }
        if (code >= 0x10000) {
            // A surrogate pair holds the 20 bits left after the subtraction: 0x1F600 becomes
            // 0xF600, giving 0xD83D and 0xDE00.
            code -= 0x10000;
            utf8.push_back(char16_t(0xD800 + (code >> 10)));
            utf8.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            utf8.push_back(char16_t(code));
        }
        at += n;
    }
    if (valid) return utf8;
    std::u16string latin1;
    // Latin-1 bytes equal their code points. Unsigned matters: a signed 0xE9 would widen to
    // 0xFFE9.
    for (unsigned char c : text) latin1.push_back(char16_t(c));
    return latin1;
}
