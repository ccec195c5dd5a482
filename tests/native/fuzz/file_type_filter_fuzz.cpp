// The input describes the decoders the host has loaded and the filter it composes for them:
//   two bytes: the size of the output buffer (little-endian, up to twice the host's own);
//   then texts separated by 0xFF: a file name to find a decoder for, the "all supported"
//   description, the "playlists" description, and one extension list per fake decoder.
// Each fake decoder record holds its list in a block of its own, ended as the module
// contract requires by an empty extension text, so reading past it is caught. The host's
// paths over those records run: the lookup by a name's extension and the filter.
#include "core/names.h"
#include "modules/extension_list.h"
#include "modules/file_type_filter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxDecoders = 511;     // the host's table keeps one slot for its end
constexpr int kMaxOutputSize = 2 * kFileTypeFilterSize;
constexpr char kFilterEnd[] = "All files (*.*)\0*.*\0"; // and the final NUL
constexpr int kFilterEndSize = sizeof kFilterEnd;
constexpr unsigned char kUntouched = 0xEE;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "file_type_filter_fuzz: %s\n", what);
    std::abort();
}

struct FakeDecoder {
    std::unique_ptr<char[]> extensions;
};

FakeDecoder MakeDecoder(const std::string& list) {
    FakeDecoder decoder;
    decoder.extensions.reset(new char[list.size() + 2]);
    std::memcpy(decoder.extensions.get(), list.data(), list.size());
    decoder.extensions[list.size()] = '\0';
    decoder.extensions[list.size() + 1] = '\0';
    return decoder;
}

std::vector<std::string> SplitTexts(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            texts.emplace_back();
        } else {
            texts.back().push_back(static_cast<char>(data[i]));
        }
    }
    return texts;
}

void CheckFilter(const unsigned char* out, int size, int used) {
    if (size < kFilterEndSize) {
        Require(used == 0, "a buffer too small for the last pair must get a length of 0");
        for (int i = 0; i < size; ++i) Require(out[i] == kUntouched, "a buffer too small was written");
    } else {
        Require(used >= kFilterEndSize && used <= size, "filter length outside the buffer");
        Require(std::memcmp(out + used - kFilterEndSize, kFilterEnd, kFilterEndSize) == 0,
                "filter does not end with the all-files pair and a NUL");
        int texts = 0;
        for (int i = 0; i < used - kFilterEndSize; ++i) texts += out[i] == '\0';
        Require(texts % 2 == 0, "filter holds a description without its pattern");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int outSize = (data[0] | data[1] << 8) % (kMaxOutputSize + 1);
    const std::vector<std::string> texts = SplitTexts(data + 2, size - 2);
    auto text = [&](std::size_t i) { return i < texts.size() ? texts[i].c_str() : nullptr; };

    std::vector<FakeDecoder> decoders;
    for (std::size_t i = 3; i < texts.size() && decoders.size() < kMaxDecoders; ++i) {
        decoders.push_back(MakeDecoder(texts[i]));
    }
    std::vector<const char*> lists;
    for (const FakeDecoder& decoder : decoders) lists.push_back(decoder.extensions.get());

    const char* ext = NameExtension(text(0) ? text(0) : "");
    for (const char* list : lists) ListHasExtension(list, ext);

    std::unique_ptr<unsigned char[]> out(new unsigned char[outSize ? outSize : 1]);
    std::memset(out.get(), kUntouched, outSize);
    const int used = ComposeFileTypeFilter(lists.data(), static_cast<int>(lists.size()), text(1),
                                           text(2), reinterpret_cast<char*>(out.get()), outSize);
    CheckFilter(out.get(), outSize, used);
    return 0;
}
