// The input is a whole small file: an ID3v2 tag read from its start (whatever its header
// claims, only the bytes present) and an ID3v1 tag from its last 128 bytes.
#include "plugins/in_mpeg/id3_tags.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "id3_tags_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TagTexts texts;
    uint64_t tagBytes = Id3v2TagBytes(data, size);
    Require(ReadId3v2(data, size, texts) == (tagBytes != 0), "tag read without a tag header");
    for (const std::u16string* text : {&texts.title, &texts.artist, &texts.album, &texts.comment,
                                       &texts.year, &texts.genre})
        Require(text->size() <= size, "a text longer than the input");
    if (size >= kId3v1Bytes) {
        Require(ReadId3v1(data + size - kId3v1Bytes, kId3v1Bytes, texts) ==
                    HasId3v1(data + size - kId3v1Bytes, kId3v1Bytes),
                "ID3v1 read without its marker");
    }
    return 0;
}
