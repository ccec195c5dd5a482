// Title clean-up by the host's setting: plain code, so this also runs natively.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/text.h"
#include "playlist/entries.h"

namespace {

// The mode works as two bits: 1 turns "%20" into a space, 2 does the same for "_", and 3 does
// both.
struct CleanCase {
    const char* name;
    unsigned char mode;
    const char* input;
    const char* output;
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

class TitleCleanup : public testing::TestWithParam<CleanCase> {
protected:
    // The settings are global, so they go back to their defaults for the next test.
    void TearDown() override { gSettings = HostSettings(); }
};

TEST_P(TitleCleanup, RewritesTheTitleInPlace) {
    const CleanCase& c = GetParam();
    gSettings.titleCleanup = c.mode;
    char title[64];
    CopyText(title, sizeof title, c.input);
    // Compares through the returned pointer, so the call has to hand back the cleaned text.
    EXPECT_STREQ(CleanTitle(title), c.output);
}

// An escape cut off at the end of the text stays as it is. Two escapes in a row give two spaces,
// so the search has to go on directly after a replacement.
INSTANTIATE_TEST_SUITE_P(Modes, TitleCleanup,
                         testing::Values(CleanCase{"Both", 3, "My_Song%20Live", "My Song Live"},
                                         CleanCase{"PercentOnly", 1, "a_b%20c", "a_b c"},
                                         CleanCase{"UnderscoreOnly", 2, "a_b%20c", "a b%20c"},
                                         CleanCase{"Off", 0, "a_b%20c", "a_b%20c"},
                                         CleanCase{"IncompleteEscapeKept", 3, "end%2", "end%2"},
                                         CleanCase{"AdjacentEscapes", 1, "%20%20x", "  x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets no mode, so it relies on the default settings replacing underscores.
TEST(TitleCleanupLimit, WorksOnTheFirst1023Characters) {
    std::string title(2000, '_');
    std::vector<char> buffer(title.begin(), title.end());
    buffer.push_back('\0');
    CleanTitle(buffer.data());
    // The text must end after 1023 characters: the other 977 are dropped, not kept uncleaned.
    EXPECT_EQ(std::string(buffer.data()), std::string(1023, ' '));
}

} // namespace
