// The input is an Ogg station's audio as it arrives; the first byte chooses the size of the
// pieces. Fed whole and in pieces, the reader must end on the same title, each no longer
// than the bytes it came from.
#include "plugins/common/stream/ogg_titles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ogg_titles_fuzz: %s\n", what);
    std::abort();
}

std::vector<std::string> Titles(const uint8_t* data, size_t size, size_t piece) {
    OggChainTitles reader;
    std::vector<std::string> titles;
    for (size_t at = 0; at < size; at += piece) {
        std::string title;
        if (reader.Feed(data + at, size - at < piece ? size - at : piece, &title)) titles.push_back(title);
    }
    return titles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = data[0] % 200 + 1;
    ++data;
    --size;
    std::vector<std::string> whole = Titles(data, size, size ? size : 1);
    std::vector<std::string> pieces = Titles(data, size, piece);
    for (const std::string& title : whole) Require(title.size() <= size + 3, "a title longer than its bytes");
    // A page cut across pieces is read once it is whole, so both ways end on the same title
    // (the whole gives only its last), unless a run beyond the reader's bound was dropped.
    if (size < 60000) {
        Require(whole.empty() == pieces.empty(), "pieces find titles where the whole finds none");
        Require(whole.empty() || whole.back() == pieces.back(), "pieces end on another title than the whole");
    }
    std::string first = TitleOfVorbisComments(data, size);
    Require(first.size() <= size + 3, "a comment title longer than its bytes");
    return 0;
}
