// The input is an existing profile file, bytes as they lie on the disk; a few writes of the
// PLS writer's kind follow (values with blanks and line ends among them, removals), chosen
// by the input's first bytes. After two more plain changes (the first write of all may
// leave what the file's own form cannot hold), the text written must read back as itself:
// the writes model the profile service reading the file anew for each write, which is only
// right if the text it wrote reads back unchanged.
#include "playlistfiles/profile_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "profile_text_fuzz: %s\n", what);
    std::abort();
}

const char* const kKeys[] = {"File1", "title1", " Length1 ", "NumberOfEntries", "version", "x"};
const char* const kValues[] = {nullptr, "a", " spaced ", "two\r\nlines=1", "[other]\nk=v", "", "\x1a", "v=w"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    ProfileText text(content);
    for (std::size_t at = 0; at < 4 && at < size; ++at) {
        const std::uint8_t choice = data[at];
        text.Write(choice & 0x80 ? "PlayList" : "playlist", kKeys[(choice >> 3) % 6], kValues[choice % 8]);
    }
    for (const char* value : {"1", "2", "3"}) text.Write("playlist", "Checked", value);
    const std::string written = text.Text();
    Require(ProfileText(written).Text() == written, "the text written does not read back as itself");
    return 0;
}
