/*
 * Locates an APE tag from its footer and copies its text items into the shared tag fields.
 * ParseApeFooter() comes first: it gives the sizes the caller needs to find the items, and the
 * item count that ReadApeItems() takes. ReadApeItems() then walks the items in sequence, checking
 * each length against the bytes at hand before using it.
 */
#include "plugins/in_mpeg/ape_tags.h"

#include <cstring>

namespace {

constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kItemTypeMask = 0x6;   // 0 text, 1 binary, 2 external link
constexpr size_t kItemHeadBytes = 8;      // value size, flags

uint32_t ReadLittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool KeyIs(const uint8_t* key, size_t length, const char* wanted) {
    if (length != std::strlen(wanted)) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = char(key[i]);
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        char w = wanted[i];
        if (w >= 'a' && w <= 'z') w = char(w - 'a' + 'A');
        if (c != w) return false;
    }
    return true;
}

std::u16string* FieldFor(const uint8_t* key, size_t length, TagTexts& texts) {
    struct Name { const char* key; std::u16string TagTexts::*field; };
    static const Name kNames[] = {
        {"Title", &TagTexts::title},     {"Artist", &TagTexts::artist},
        {"Album", &TagTexts::album},     {"Comment", &TagTexts::comment},
        {"Year", &TagTexts::year},       {"Genre", &TagTexts::genre},
    };
    for (const Name& name : kNames)
        if (KeyIs(key, length, name.key)) return &(texts.*name.field);
    return nullptr;
}

} // namespace

bool ParseApeFooter(const uint8_t* footer, size_t size, uint64_t tagEnd, ApeFooter& out) {
    if (size < kApeFooterBytes || std::memcmp(footer, "APETAGEX", 8) != 0) return false;
    uint32_t version = ReadLittleEndian32(footer + 8);
    uint32_t bytes = ReadLittleEndian32(footer + 12); // items and footer, not the header
    uint32_t flags = ReadLittleEndian32(footer + 20);
    if ((version != 1000 && version != 2000) || bytes < kApeFooterBytes) return false;
    // The stored size leaves out the header, so 32 bytes are added when the flag announces one. A
    // stored size of 1000 gives tagBytes 1032 and itemBytes 968.
    uint64_t whole = uint64_t(bytes) + ((flags & kHasHeader) ? kApeFooterBytes : 0);
    if (whole > tagEnd) return false;
    out.tagBytes = whole;
    out.itemBytes = bytes - kApeFooterBytes;
    out.itemCount = ReadLittleEndian32(footer + 16);
    return true;
}

void ReadApeItems(const uint8_t* items, size_t size, uint32_t count, TagTexts& texts) {
    size_t at = 0;
    for (uint32_t item = 0; item < count && at + kItemHeadBytes < size; ++item) {
        uint32_t valueBytes = ReadLittleEndian32(items + at);
        uint32_t flags = ReadLittleEndian32(items + at + 4);
        size_t keyAt = at + kItemHeadBytes;
        size_t keyEnd = keyAt;
        while (keyEnd < size && items[keyEnd] != 0) ++keyEnd;
        // A key without its terminating NUL means the data was cut short; fields filled so far are
        // kept.
        if (keyEnd >= size) return;
        size_t valueAt = keyEnd + 1;
        // Compared by subtraction, because adding a large valueBytes to valueAt could wrap where
        // size_t has 32 bits.
        if (valueBytes > size - valueAt) return;
        // Advanced before the type check, so that skipped binary and link items are stepped over
        // too.
        at = valueAt + valueBytes;
        if ((flags & kItemTypeMask) != 0) continue;
        std::u16string* field = FieldFor(items + keyAt, keyEnd - keyAt, texts);
        if (field && field->empty()) *field = Utf8Text(items + valueAt, valueBytes);
    }
}
