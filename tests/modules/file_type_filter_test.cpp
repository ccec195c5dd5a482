// Walking extension lists and composing the file-type filter: plain code, so this also runs
// natively.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "modules/extension_list.h"
#include "modules/file_type_filter.h"
#include "tests/modules/text_sequence.h"

namespace {

// The list is a std::string because its texts are separated by NULs, which a plain C string would
// end at.
struct ListCase {
    const char* name;
    std::string list;
    const char* ext;
    bool matches;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ExtensionListMatch : public testing::TestWithParam<ListCase> {};

TEST_P(ExtensionListMatch, FollowsTheWalkRules) {
    const ListCase& c = GetParam();
    // Appends the closing NULs here, so the cases state only their pairs of extensions and
    // description.
    std::string list = c.list + '\0' + '\0';
    EXPECT_EQ(ListHasExtension(list.c_str(), c.ext), c.matches);
}

// An empty description ends the walk, but only after its own pair has been compared: "wav" is
// still found there, "ogg" in the next pair is not. A piece may have at most 15 characters, and
// the empty piece after the semicolon in "mp3;" does not match an empty extension.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExtensionListMatch,
    testing::Values(ListCase{"CaseIgnored", Texts({"mp3;mp2", "MPEG audio"}), "MP2", true},
                    ListCase{"LaterPair", Texts({"wav", "Wave", "ogg;oga", "Ogg"}), "oga", true},
                    ListCase{"PairAfterEmptyDescriptionNotWalked", Texts({"wav", "", "ogg", "Ogg"}), "ogg", false},
                    ListCase{"EmptyDescriptionPairStillWalked", Texts({"wav", ""}), "wav", true},
                    ListCase{"PieceOf15Matches", Texts({"abcdefghijklmno", "Long"}), "ABCDEFGHIJKLMNO", true},
                    ListCase{"PieceOf16NeverMatches", Texts({"abcdefghijklmnop", "Long"}), "abcdefghijklmnop", false},
                    ListCase{"PrefixIsNoMatch", Texts({"mp3", "MPEG"}), "mp", false},
                    ListCase{"EmptyExtensionNeverMatches", Texts({"mp3;", "MPEG"}), "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The composition itself, with a buffer small enough to overflow.
TEST(FileTypeFilter, LeavesOutPairsThatDoNotFitAndNeverWritesPastTheBuffer) {
    std::string big = Texts({"aaaa;bbbb;cccc;dddd;eeee", "Many"}) + '\0';
    std::string small = Texts({"x", "X"}) + '\0';
    const char* lists[] = {big.c_str(), small.c_str()};
    constexpr int kSize = 100;
    // The 16 bytes beyond the size passed in are filled with a marker, so a write past the end
    // shows up.
    char buffer[kSize + 16];
    std::memset(buffer, '#', sizeof buffer);
    int length = ComposeFileTypeFilter(lists, 2, "All", "Lists", buffer, kSize);

    // 55 bytes for the first pair, 18 for the playlists; "Many" (40) no longer fits, the
    // small pair (6) does, and the last pair with the final NUL (21) fills the buffer exactly.
    std::vector<std::string> expected = {"All",   "*.M3U;*.PLS;*.aaaa;*.bbbb;*.cccc;*.dddd;*.eeee;*.x",
                                         "Lists", "*.M3U;*.PLS",
                                         "X",     "*.x",
                                         "All files (*.*)", "*.*"};
    std::vector<std::string> got = SplitSequence(buffer, length);
    ASSERT_EQ(length, kSize);
    // One NUL ends the last pattern and the other ends the whole sequence.
    EXPECT_EQ(buffer[length - 1], '\0');
    EXPECT_EQ(buffer[length - 2], '\0');
    for (int at = kSize; at < kSize + 16; ++at) ASSERT_EQ(buffer[at], '#');
    EXPECT_EQ(got.size() % 2, 0u) << "descriptions and patterns stay paired";
    EXPECT_EQ(got.back(), "*.*");
    EXPECT_EQ(got, expected);
}

// The closing pair with its final NUL needs 21 bytes, so 8 cannot hold it. The result is 0 and the
// first byte keeps its marker, so no partial filter is begun.
TEST(FileTypeFilter, BufferTooSmallForTheLastPairYieldsNothing) {
    char buffer[8] = "#######";
    EXPECT_EQ(ComposeFileTypeFilter(nullptr, 0, "All", "Lists", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '#');
}

} // namespace
