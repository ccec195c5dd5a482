// The input is the end of a file: an APE footer in its last 32 bytes, the items in front of
// it as the footer places them (or, when it places them outside the input, the whole rest
// read with the footer's item count).
#include "plugins/in_mpeg/ape_tags.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ape_tags_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kApeFooterBytes) return 0;
    const size_t itemsEnd = size - kApeFooterBytes;
    ApeFooter footer;
    TagTexts texts;
    if (ParseApeFooter(data + itemsEnd, kApeFooterBytes, size, footer)) {
        Require(footer.tagBytes <= size && footer.itemBytes + kApeFooterBytes <= footer.tagBytes,
                "tag sizes do not fit");
        size_t itemsAt = itemsEnd - size_t(footer.itemBytes);
        ReadApeItems(data + itemsAt, size_t(footer.itemBytes), footer.itemCount, texts);
    } else {
        ReadApeItems(data, itemsEnd, 0xFFFFFFFFu, texts);
    }
    for (const std::u16string* text : {&texts.title, &texts.artist, &texts.album, &texts.comment,
                                       &texts.year, &texts.genre})
        Require(text->size() <= size, "a text longer than the input");
    return 0;
}
