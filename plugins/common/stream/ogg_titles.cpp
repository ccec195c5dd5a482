/*
 * Finds the titles an Ogg stream carries in the comment packet near the start of each chain.
 * Feed() gathers bytes until whole pages are there, TakePage() follows the chain's first logical
 * stream and joins its segments into packets, and TakePacket() learns the codec from the first
 * packet and reads the comments from a later one. State lasts between calls, so bytes must come in
 * stream order. Input that does not open with "OggS" is ignored from then on.
 */
#include "plugins/common/stream/ogg_titles.h"

#include <cstring>

namespace {

constexpr size_t kPageHeaderBytes = 27;
// The fixed header, up to 255 lacing values, and up to 255 bytes of body for each: 65307 bytes.
constexpr size_t kMaxPageBytes = kPageHeaderBytes + 255 + 255 * 255;
// A comment packet may hold pictures; the names come first in practice, and a cut block is
// read as far as it goes.
constexpr size_t kMaxPacketBytes = 64 * 1024;
constexpr uint8_t kFirstPage = 0x02;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool StartsWith(const std::string& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// Only the entry is folded to upper case, so key must be given in upper case.
bool SameKey(const uint8_t* entry, size_t size, const char* key) {
    size_t length = std::strlen(key);
    if (size <= length || entry[length] != '=') return false;
    for (size_t i = 0; i < length; ++i) {
        char c = char(entry[i]);
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != key[i]) return false;
    }
    return true;
}

} // namespace

std::string TitleOfVorbisComments(const uint8_t* data, size_t size) {
    std::string artist, title;
    size_t at = 0;
    if (size < 4) return std::string();
    uint32_t vendor = Le32(data);
    // Lengths are compared with what is left, not added to the position first, so a huge one
    // cannot wrap around.
    if (vendor > size - 4) return std::string();
    at = 4 + vendor;
    if (size - at < 4) return std::string();
    uint32_t count = Le32(data + at);
    at += 4;
    for (uint32_t i = 0; i < count && size - at >= 4; ++i) {
        uint32_t length = Le32(data + at);
        at += 4;
        if (length > size - at) break;
        const uint8_t* entry = data + at;
        at += length;
        // The first non-empty value of each key wins; 7 and 6 are the key lengths plus the equals
        // sign.
        if (artist.empty() && SameKey(entry, length, "ARTIST"))
            artist.assign(reinterpret_cast<const char*>(entry) + 7, length - 7);
        else if (title.empty() && SameKey(entry, length, "TITLE"))
            title.assign(reinterpret_cast<const char*>(entry) + 6, length - 6);
    }
    if (artist.empty() || title.empty()) return artist.empty() ? title : artist;
    return artist + " - " + title;
}

bool OggChainTitles::Feed(const uint8_t* data, size_t size, std::string* title) {
    if (decided_ && !ogg_) return false;
    pending_.append(reinterpret_cast<const char*>(data), size);
    if (!decided_) {
        if (pending_.size() < 4) return false;
        decided_ = true;
        ogg_ = StartsWith(pending_, "OggS", 4);
        if (!ogg_) {
            pending_.clear();
            return false;
        }
    }
    bool found = false;
    size_t at = 0;
    while (pending_.size() - at >= kPageHeaderBytes) {
        const uint8_t* page = reinterpret_cast<const uint8_t*>(pending_.data()) + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) {
            // Lost sync (a reconnect, a damaged page): on to the next capture pattern.
            size_t next = pending_.find("OggS", at + 1);
            // The last three bytes stay, as they may begin a pattern that the next call completes.
            at = next == std::string::npos ? pending_.size() - 3 : next;
            continue;
        }
        size_t segments = page[26];
        if (pending_.size() - at < kPageHeaderBytes + segments) break;
        size_t body = 0;
        // Lacing values 255 and 10 make a body of 265 bytes and, with 27 + 2 of header, a page of
        // 294.
        for (size_t i = 0; i < segments; ++i) body += page[kPageHeaderBytes + i];
        size_t whole = kPageHeaderBytes + segments + body;
        if (pending_.size() - at < whole) break;
        std::string chainTitle;
        // When one call completes several chains' comments, the last title is the one returned.
        if (TakePage(page, kPageHeaderBytes + segments, &chainTitle)) {
            *title = chainTitle;
            found = true;
        }
        at += whole;
    }
    // An incomplete page stays for the next call.
    pending_.erase(0, at);
    if (pending_.size() > kMaxPageBytes) pending_.clear();
    return found;
}

bool OggChainTitles::TakePage(const uint8_t* page, size_t headerBytes, std::string* title) {
    bool firstPage = (page[5] & kFirstPage) != 0;
    uint32_t serial = Le32(page + 14);
    // Multiplexed streams open with several first pages in a row; only the first of the run starts
    // a chain.
    if (firstPage && !lastWasFirstPage_) {
        // A new chain: its first logical stream is the one whose comments count.
        chainSerial_ = serial;
        wanted_ = true;
        codec_ = Codec::Unknown;
        packetIndex_ = 0;
        packet_.clear();
    }
    lastWasFirstPage_ = firstPage;
    if (!wanted_ || serial != chainSerial_) return false;
    const uint8_t* lacing = page + kPageHeaderBytes;
    const uint8_t* body = page + headerBytes;
    bool found = false;
    for (size_t i = 0, segments = page[26]; i < segments && wanted_; ++i) {
        // Bytes beyond the limit are dropped, but body still moves past them so the next segment
        // lines up.
        size_t room = kMaxPacketBytes - packet_.size();
        packet_.append(reinterpret_cast<const char*>(body), lacing[i] < room ? lacing[i] : room);
        body += lacing[i];
        // A value below 255 ends a packet, so 510 bytes are laced 255, 255, 0. A page that ends on
        // 255 leaves packet_ to go on in the next page.
        if (lacing[i] < 255) {
            found = TakePacket(title) || found;
            packet_.clear();
            ++packetIndex_;
        }
    }
    return found;
}

bool OggChainTitles::TakePacket(std::string* title) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(packet_.data());
    if (packetIndex_ == 0) {
        codec_ = StartsWith(packet_, "\x01vorbis", 7) ? Codec::Vorbis
                 : StartsWith(packet_, "OpusHead", 8) ? Codec::Opus
                 : StartsWith(packet_, "\x7F" "FLAC", 5) ? Codec::Flac
                 : StartsWith(packet_, "Speex   ", 8) ? Codec::Speex
                                                      : Codec::Other;
        // A chain of another codec is skipped until the next chain begins.
        wanted_ = codec_ != Codec::Other;
        return false;
    }
    size_t skip = 0;
    switch (codec_) {
    case Codec::Vorbis:
        if (!StartsWith(packet_, "\x03vorbis", 7)) return wanted_ = false;
        skip = 7;
        break;
    case Codec::Opus:
        if (!StartsWith(packet_, "OpusTags", 8)) return wanted_ = false;
        skip = 8;
        break;
    // This comment packet has no magic, so it is read from its first byte.
    case Codec::Speex:
        break;
    case Codec::Flac:
        // Metadata blocks, one a packet: the comment block is type 4; the last block has the
        // top bit set.
        if (packet_.size() < 4) return wanted_ = false;
        if ((bytes[0] & 0x7F) != 4) {
            // The last metadata block has passed without comments, so this chain has none to wait
            // for.
            if (bytes[0] & 0x80) wanted_ = false;
            return false;
        }
        skip = 4;
        break;
    default:
        return wanted_ = false;
    }
    // One comment packet per chain: later pages are passed over. True is returned even for an
    // empty title, so a chain without names can clear the previous one.
    wanted_ = false;
    *title = TitleOfVorbisComments(bytes + skip, packet_.size() - skip);
    return true;
}
