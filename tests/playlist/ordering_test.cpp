/*
 * Checks title sorting, random reordering and the shuffled walk against the global playlist store.
 * Each test fills the store through the fixture, runs the ordering function, then reads the result
 * back as a list of titles and a position, where MovePlaylistPosition(0) reads the position
 * without moving it. For the random parts a second model computes the expected order from the same
 * rand() values, so the tests pin down the number and order of the draws as well as the result.
 * That model has to be created after the playlist is filled and right before the calls under test,
 * because creating it re-seeds the shared stream.
 */
#include "playlist/ordering.h"

#include "core/engine_state.h"
#include "playlist/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The values rand() will produce after srand(seed), recorded up front; the stream is
// re-seeded so that the code under test sees the same values. The expectations below follow
// the documented call protocol over these values, call by call.
class ReferenceRand {
public:
    explicit ReferenceRand(unsigned seed) {
        std::srand(seed);
        // The longest use here is far below 4096: the 40-entry case takes 2 * 39 = 78 values, and
        // a first pick over five entries at most 1 + 54 + 8 = 63. Running out would throw from
        // at() instead of reading past the end.
        for (int i = 0; i < 4096; ++i) values_.push_back(std::rand());
        std::srand(seed);
    }
    int Next() { return values_.at(used_++); }
    // True when the code under test made exactly as many rand() calls as the reference
    // (this call takes one more value from both).
    bool ConsumedExactly() { return std::rand() == values_.at(used_++); }

    // One pass of the exchange procedure over slots 0..n-1, keeping track of a position.
    void Shuffle(std::vector<int>& slots, int& position) {
        const int n = static_cast<int>(slots.size());
        for (int i = 0; i + 1 < n; ++i) {
            // The partner comes from the slots after i: with n = 3 and i = 0, a value of 5 gives 5
            // % 2 + 1 = 2. It is drawn before the skip below is decided, so each step costs two
            // values even when nothing moves, 2 * (n - 1) for the whole pass.
            const int j = Next() % (n - i - 1) + i + 1;
            // Slot i keeps its content in about one of n - i cases, since j itself can't be i.
            if (Next() % (n - i) == 0) continue;
            std::swap(slots[i], slots[j]);
            // The position follows the entry, not the slot: with i = 0 and j = 2, position 2
            // becomes 0 and position 0 becomes 2. A position of -1 matches neither branch and
            // stays.
            if (position == j) {
                position = i;
            } else if (position == i) {
                position = j;
            }
        }
    }
    // The order table the first pick builds for n entries.
    std::vector<int> ShuffleOrder(int n) {
        std::vector<int> table(n);
        for (int i = 0; i < n; ++i) table[i] = i;
        // One value sets how many are thrown away, 18 to 54, and the exchange pass starts only
        // after those.
        for (int discarded = Next() % 37 + 18; discarded > 0; --discarded) Next();
        // No slot has the number -1, so the pass leaves it alone; the table has no current entry
        // to follow.
        int unused = -1;
        Shuffle(table, unused);
        return table;
    }

private:
    std::vector<int> values_;
    int used_ = 0;
};

class OrderingTest : public ::testing::Test {
protected:
    // The store, the position and the repeat setting are global and outlive a test, so they are
    // reset here as well as in TearDown.
    void SetUp() override {
        ClearEntries();
        SetPlaylistPosition(0);
        gEngine.repeat = 0;
    }
    void TearDown() override {
        ClearEntries();
        gEngine.repeat = 0;
    }

    static void AppendTitles(const std::vector<std::string>& titles) {
        for (const std::string& title : titles) {
            const std::string name = "C:\\music\\" + title + ".mp3";
            // A failed ASSERT leaves only this helper, not the calling test, which would go on
            // with a shorter playlist.
            ASSERT_TRUE(AppendEntry(name.c_str(), title.c_str(), -1, 1));
        }
    }
    static std::vector<std::string> Numbered(int n) {
        std::vector<std::string> titles;
        for (int i = 0; i < n; ++i) titles.push_back("T" + std::to_string(i));
        return titles;
    }
    static std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        char title[kFileTitleSize];
        // The loop ends at the first index CopyEntry refuses, so the list has exactly as many
        // titles as the store has entries.
        for (int i = 0; CopyEntry(i, nullptr, title) == 0; ++i) titles.push_back(title);
        return titles;
    }
    static std::string CurrentTitle() {
        // Starts empty because CopyEntry leaves the buffer untouched when the position names no
        // entry; the result is then an empty string.
        char title[kFileTitleSize] = "";
        CopyEntry(MovePlaylistPosition(0), nullptr, title);
        return title;
    }
    // Appending after deleting the only entry leaves no current entry (position -1).
    static void AppendWithNoCurrentEntry(const std::vector<std::string>& titles) {
        AppendTitles({"gone"});
        ASSERT_EQ(0, DeleteCurrentEntry());
        AppendTitles(titles);
        ASSERT_EQ(-1, MovePlaylistPosition(0));
    }
};

struct SortCase {
    const char* name;
    std::vector<std::string> titles;
    std::vector<std::string> sorted;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its messages, instead of dumping the bytes of the struct.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class SortByTitle : public OrderingTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortByTitle, FoldsOnlyAsciiUpperCaseAndKeepsTheCurrentEntry) {
    const SortCase& c = GetParam();
    // Every entry takes a turn as the current one, so the position is checked for each move the
    // sort makes, not just for one lucky slot.
    for (int current = 0; current < static_cast<int>(c.titles.size()); ++current) {
        SCOPED_TRACE(current);
        ClearEntries();
        AppendTitles(c.titles);
        SetPlaylistPosition(current);
        SortEntriesByTitle();
        EXPECT_EQ(c.sorted, Titles());
        EXPECT_EQ(c.titles[current], CurrentTitle());
    }
}

TEST_P(SortByTitle, LeavesNoCurrentEntryAsItWas) {
    AppendWithNoCurrentEntry(GetParam().titles);
    SortEntriesByTitle();
    EXPECT_EQ(GetParam().sorted, Titles());
    EXPECT_EQ(-1, MovePlaylistPosition(0));
}

// The first case fixes the direction of folding: "_" is 95, below "a" (97) but above "Z" (90), so
// it comes first only if capitals fold to lower case. In the last case 0xC9 (201) and 0xE9 (233)
// sort after "z" (122); compared as signed chars they would come before it.
INSTANTIATE_TEST_SUITE_P(
    Titles, SortByTitle,
    ::testing::Values(
        SortCase{"UnderscoreBeforeLetters", {"beta", "Alpha", "_x", "alpha2"}, {"_x", "Alpha", "alpha2", "beta"}},
        SortCase{"PrefixFirst", {"abc", "ab", "abcd"}, {"ab", "abc", "abcd"}},
        // "Z" folds to 122, below "{" (123); "[" (91) stays below every folded letter.
        SortCase{"FoldedUpperCaseAmongPunctuation", {"{", "Z", "[", "a"}, {"[", "a", "Z", "{"}},
        // Bytes above 127 compare unsigned and are not folded.
        SortCase{"HighBytesUnsignedAndUnfolded", {"\xe9t\xe9", "zeta", "\xc9t\xe9"}, {"zeta", "\xc9t\xe9", "\xe9t\xe9"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST_F(OrderingTest, SortMovesWholeEntriesOfALongPlaylist) {
    std::vector<std::string> titles;
    // 7919 shares no factor with 500, so the 500 numbers are all different and well mixed. Adding
    // 1000 gives each four digits, which makes text order equal to numeric order.
    for (int i = 0; i < 500; ++i) titles.push_back("t" + std::to_string(1000 + (i * 7919) % 500));
    AppendTitles(titles);
    // Slot 321 holds "t1499" (321 * 7919 % 500 = 499), so the current entry has to travel to the
    // very last slot.
    SetPlaylistPosition(321);
    const std::string current = CurrentTitle();
    SortEntriesByTitle();
    char name[kFileNameSize];
    char title[kFileTitleSize];
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(0, CopyEntry(i, name, title));
        ASSERT_EQ("t" + std::to_string(1000 + i), title);
        // The file name is built from the title, so a sort that moved titles without their names
        // would fail here.
        ASSERT_EQ("C:\\music\\" + std::string(title) + ".mp3", name);
    }
    EXPECT_EQ(current, CurrentTitle());
}

TEST_F(OrderingTest, SortAndRandomizeOfFewerThanTwoEntriesChangeNothing) {
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        ClearEntries();
        AppendTitles(Numbered(n));
        ReferenceRand rand(99);
        SortEntriesByTitle();
        RandomizeEntries();
        // No draws are expected: with fewer than two entries there is no pair to exchange.
        EXPECT_TRUE(rand.ConsumedExactly());
        EXPECT_EQ(Numbered(n), Titles());
        EXPECT_EQ(0, MovePlaylistPosition(0));
    }
}

// The position must be below the entry count, because the test uses it to index the titles.
struct RandomizeCase {
    unsigned seed;
    int entries;
    int position;
};

void PrintTo(const RandomizeCase& c, std::ostream* os) {
    *os << "seed " << c.seed << ", " << c.entries << " entries, position " << c.position;
}

class Randomize : public OrderingTest, public ::testing::WithParamInterface<RandomizeCase> {};

TEST_P(Randomize, FollowsTheRandProtocolAndKeepsTheCurrentEntry) {
    const RandomizeCase& c = GetParam();
    const std::vector<std::string> titles = Numbered(c.entries);
    AppendTitles(titles);
    SetPlaylistPosition(c.position);

    ReferenceRand rand(c.seed);
    std::vector<int> order(c.entries);
    for (int i = 0; i < c.entries; ++i) order[i] = i;
    int position = c.position;
    // Starting from 0, 1, 2 and so on, slot k of the result holds the old index of the entry that
    // ends up there, which is why the expected titles are read through it.
    rand.Shuffle(order, position);
    std::vector<std::string> expected;
    for (int i : order) expected.push_back(titles[i]);

    RandomizeEntries();
    EXPECT_TRUE(rand.ConsumedExactly());
    EXPECT_EQ(expected, Titles());
    EXPECT_EQ(position, MovePlaylistPosition(0));
    EXPECT_EQ(titles[c.position], CurrentTitle());
}

// With two entries the partner is always slot 1, so only the second draw matters: an even value
// keeps the order, an odd one exchanges the two.
INSTANTIATE_TEST_SUITE_P(Seeds, Randomize,
                         ::testing::Values(RandomizeCase{1, 2, 0}, RandomizeCase{1, 6, 0},
                                           RandomizeCase{7, 6, 0}, RandomizeCase{7, 6, 5},
                                           RandomizeCase{12345, 9, 4}, RandomizeCase{2024, 40, 17}));

TEST_F(OrderingTest, RandomizeWithNoCurrentEntryKeepsNone) {
    AppendWithNoCurrentEntry(Numbered(5));
    RandomizeEntries();
    EXPECT_EQ(-1, MovePlaylistPosition(0));
}

struct WalkCase {
    const char* name;
    unsigned char repeat;
    int fourthSlot; // slot of the order where the fourth pick lands
    int fifthResult;
    int fifthSlot;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ShuffleWalk : public OrderingTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ShuffleWalk, FourPicksOverThreeEntries) {
    gEngine.repeat = GetParam().repeat;
    AppendTitles(Numbered(3));
    ReferenceRand rand(31337);
    const std::vector<int> order = rand.ShuffleOrder(3);

    // The first pick builds the order and lands on its first slot rather than stepping past it.
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_TRUE(rand.ConsumedExactly());
    EXPECT_EQ(order[0], MovePlaylistPosition(0));
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(order[1], MovePlaylistPosition(0));
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(order[2], MovePlaylistPosition(0));
    // Running past the end is reported as 1 whether or not repeat is on; only the landing slot
    // differs.
    EXPECT_EQ(1, PickShuffled(1));
    EXPECT_EQ(order[GetParam().fourthSlot], MovePlaylistPosition(0));
    // Past the end the same order goes on: from its start, or stuck at its end.
    EXPECT_EQ(GetParam().fifthResult, PickShuffled(1));
    EXPECT_EQ(order[GetParam().fifthSlot], MovePlaylistPosition(0));
    // The stream has not moved since the first pick, so restarting the walk does not shuffle
    // again.
    EXPECT_TRUE(rand.ConsumedExactly());
}

// With repeat on, the fourth pick wraps to slot 0 and the fifth is an ordinary step to slot 1,
// result 0. With it off, both stay on slot 2 and the fifth reports 1 again.
INSTANTIATE_TEST_SUITE_P(Repeat, ShuffleWalk,
                         ::testing::Values(WalkCase{"RepeatOnRestarts", 1, 0, 0, 1},
                                           WalkCase{"RepeatOffStaysOnTheLast", 0, 2, 1, 2},
                                           WalkCase{"AnyNonZeroRepeatIsOn", 2, 0, 0, 1}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

class FirstPick : public OrderingTest, public ::testing::WithParamInterface<int> {};

TEST_P(FirstPick, AfterAnAppendRebuildsAndIgnoresTheStep) {
    AppendTitles(Numbered(5));
    ReferenceRand rand(5);
    const std::vector<int> order = rand.ShuffleOrder(5);
    EXPECT_EQ(0, PickShuffled(GetParam()));
    EXPECT_TRUE(rand.ConsumedExactly());
    EXPECT_EQ(order[0], MovePlaylistPosition(0));
}

// Steps of a billion either way would leave a five-entry order at once, yet the pick that builds
// it must still give slot 0 and result 0.
INSTANTIATE_TEST_SUITE_P(Steps, FirstPick, ::testing::Values(1, -1, 3, -1000000000, 1000000000));

TEST_F(OrderingTest, StepsBeforeTheStartLandOnTheFirstEntryOfTheOrder) {
    AppendTitles(Numbered(4));
    ReferenceRand rand(77);
    const std::vector<int> order = rand.ShuffleOrder(4);
    ASSERT_EQ(0, PickShuffled(1));
    EXPECT_EQ(1, PickShuffled(-1));
    EXPECT_EQ(order[0], MovePlaylistPosition(0));
    ASSERT_EQ(0, PickShuffled(1));
    ASSERT_EQ(0, PickShuffled(1));
    // The walk stands on slot 2 here, so this checks clamping from the middle, not just from the
    // first slot.
    EXPECT_EQ(1, PickShuffled(-1000000000));
    EXPECT_EQ(order[0], MovePlaylistPosition(0));
    EXPECT_TRUE(rand.ConsumedExactly());
}

TEST_F(OrderingTest, OneEntryIsAlwaysPicked) {
    AppendTitles(Numbered(1));
    for (int step : {1, 1, -1, 1}) {
        const int result = PickShuffled(step);
        // Either result is accepted; what matters is that the position stays on the only entry.
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(0, MovePlaylistPosition(0));
    }
}

TEST_F(OrderingTest, SwapsKeepTheOrderOfIndexesButDeletionsRebuildIt) {
    AppendTitles(Numbered(4));
    ReferenceRand rand(4242);
    const std::vector<int> order = rand.ShuffleOrder(4);
    ASSERT_EQ(0, PickShuffled(1));
    // The order holds indexes, not entries. Rearranging entries keeps the count, so the walk goes
    // on to order[1], whatever entry now sits there.
    SwapEntries(0, 3);
    RandomizeEntries();
    SortEntriesByTitle();
    // RandomizeEntries drew its values; the walk itself must draw none.
    for (int i = 0; i < 2 * (4 - 1); ++i) rand.Next();
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(order[1], MovePlaylistPosition(0));
    EXPECT_TRUE(rand.ConsumedExactly());

    ASSERT_EQ(0, DeleteCurrentEntry());
    // The reference continues from where both streams stand, without re-seeding; the rebuild for
    // three entries takes its draws from there.
    const std::vector<int> rebuilt = rand.ShuffleOrder(3);
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(rebuilt[0], MovePlaylistPosition(0));
    EXPECT_TRUE(rand.ConsumedExactly());
}

TEST_F(OrderingTest, RefillingToTheSameCountRebuildsTheOrder) {
    AppendTitles(Numbered(3));
    // Builds an order for three entries first, so comparing counts alone could not reveal that the
    // playlist was refilled.
    ASSERT_EQ(0, PickShuffled(1));
    ClearEntries();
    AppendTitles(Numbered(3));
    ReferenceRand rand(8);
    const std::vector<int> order = rand.ShuffleOrder(3);
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(order[0], MovePlaylistPosition(0));
    EXPECT_TRUE(rand.ConsumedExactly());
}

TEST_F(OrderingTest, EmptyPlaylistPicksNothing) {
    ReferenceRand rand(3);
    EXPECT_EQ(0, PickShuffled(1));
    EXPECT_EQ(0, MovePlaylistPosition(0));
    EXPECT_TRUE(rand.ConsumedExactly());
}

} // namespace
