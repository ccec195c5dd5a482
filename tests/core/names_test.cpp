/*
 * Checks two string helpers: a table of names drives the NameExtension test, and two plain tests
 * cover FindLastOf, which gives back either a pointer into its input or the caller's fallback.
 */
#include "core/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExtensionCase {
    const char* name;
    const char* extension;
};

class NameExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(NameExtensionTest, IsTheTextAfterTheLastDotOfTheLastComponent) {
    // Compares text, not pointers. A name without an extension therefore has to give an empty
    // string, because a null pointer would not equal "".
    EXPECT_STREQ(GetParam().extension, NameExtension(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names, NameExtensionTest,
                         ::testing::Values(ExtensionCase{"archive.tar.gz", "gz"},
                                           ExtensionCase{"C:\\dir.x\\noext", ""},
                                           ExtensionCase{"C:\\Music\\SONG.MP3", "MP3"},
                                           ExtensionCase{"noext", ""},
                                           ExtensionCase{"", ""},
                                           ExtensionCase{"trailing.", ""},
                                           ExtensionCase{"http://host/list.m3u", "m3u"}));

TEST(FindLastOf, ReturnsFallbackWhenNothingMatchesOrInputIsEmpty) {
    const char* text = "abc";
    EXPECT_EQ(text - 1, FindLastOf(text, "\\", text - 1));
    EXPECT_EQ(nullptr, FindLastOf("", "\\", nullptr));
    EXPECT_EQ(nullptr, FindLastOf(text, "", nullptr));
}

TEST(FindLastOf, FindsTheLastSeparatorIncludingTheFirstCharacter) {
    const char* text = "\\a\\b";
    EXPECT_EQ(text + 2, FindLastOf(text, "\\", nullptr));
    const char* first = "\\abc";
    // A match at index 0 has to count as found, not as the fallback.
    EXPECT_EQ(first, FindLastOf(first, "\\", nullptr));
}

} // namespace
