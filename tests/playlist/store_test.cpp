/*
 * Checks the playlist store through its free functions: how its capacity grows and shrinks, how
 * the current position is clamped, and what deleting, swapping, cutting long texts and clearing do
 * to the entries. The functions take no store object, so the tests of a process share one list and
 * one position, which the fixture empties around each test. Entries are appended with a number as
 * title and length, so a list of titles read back shows both content and order. Appending does not
 * move the position, so tests that need a particular current entry set it themselves.
 */
#include "playlist/store.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearEntries();
        SetPlaylistPosition(0);
    }
    void TearDown() override { ClearEntries(); }

    // Entries "C:\music\<i>.mp3" titled "T<i>" with length i.
    static void AppendNumbered(int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::string name = "C:\\music\\" + std::to_string(i) + ".mp3";
            // A failed assertion here ends only this helper, not the test that called it, which is
            // why the function returns void.
            ASSERT_TRUE(AppendEntry(name.c_str(), Title(i).c_str(), i, 0));
        }
    }
    static std::string Title(int i) { return "T" + std::to_string(i); }

    static std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        char title[kFileTitleSize];
        // CopyEntry returns 0 for a valid index and 1 past the end, so the loop stops without
        // asking EntryCount. The null name buffer skips the file name.
        for (int i = 0; CopyEntry(i, nullptr, title) == 0; ++i) titles.push_back(title);
        return titles;
    }
    static std::vector<std::string> NumberedTitles(std::vector<int> numbers) {
        std::vector<std::string> titles;
        for (int n : numbers) titles.push_back(Title(n));
        return titles;
    }
};

TEST_F(StoreTest, FreshStoreIsEmptyAtPositionZero) {
    EXPECT_EQ(0, EntryCount());
    // An empty store has no slots; the first append makes them.
    EXPECT_EQ(0, EntryCapacity());
    EXPECT_EQ(0, MovePlaylistPosition(0));
    EXPECT_EQ(1, CopyEntry(0, nullptr, nullptr));
    EXPECT_EQ(-1, DeleteCurrentEntry());
}

struct CapacityCase {
    int appends;
    int capacity;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter in test
// listings and failures.
void PrintTo(const CapacityCase& c, std::ostream* os) {
    *os << c.appends << " appends, capacity " << c.capacity;
}

class CapacityAfterAppends : public StoreTest, public ::testing::WithParamInterface<CapacityCase> {};

// An append finding n entries enlarges the store when n + 16 exceeds the capacity, and the new
// capacity is n + 16 + 128. The first append gives 0 + 144 = 144. The 129th finds 128, and 128 +
// 16 still fits; the 130th finds 129, needs 145 and gets 273.
TEST_P(CapacityAfterAppends, GrowsTo128SlotsBeyondCountPlus16) {
    AppendNumbered(0, GetParam().appends);
    EXPECT_EQ(GetParam().capacity, EntryCapacity());
    EXPECT_EQ(GetParam().appends, EntryCount());
    EXPECT_EQ(NumberedTitles({GetParam().appends - 1}).front(), Titles().back());
}

INSTANTIATE_TEST_SUITE_P(Sequence, CapacityAfterAppends,
                         ::testing::Values(CapacityCase{1, 144}, CapacityCase{129, 144},
                                           CapacityCase{130, 273}, CapacityCase{258, 273},
                                           CapacityCase{259, 402}, CapacityCase{388, 531},
                                           CapacityCase{517, 660}));

TEST_F(StoreTest, ShrinksToTheCountOnlyBelowCapacityMinus256ThenGrowsAgain) {
    AppendNumbered(0, 259);
    ASSERT_EQ(402, EntryCapacity());
    // With the position at 0, each deletion removes the front entry and the next one takes its
    // place.
    SetPlaylistPosition(0);
    // The limit is 402 - 256 = 146: at exactly 146 entries the capacity still stays.
    while (EntryCount() > 146) {
        ASSERT_EQ(0, DeleteCurrentEntry());
        ASSERT_EQ(402, EntryCapacity()) << "at count " << EntryCount();
    }
    ASSERT_EQ(0, DeleteCurrentEntry());
    EXPECT_EQ(145, EntryCount());
    EXPECT_EQ(145, EntryCapacity());
    const std::vector<std::string> titles = Titles();
    // 259 - 145 = 114 entries were removed from the front, so T114 now leads.
    EXPECT_EQ(Title(114), titles.front());
    EXPECT_EQ(Title(258), titles.back());

    AppendNumbered(259, 260);
    // The append finds 145 entries, and 145 + 16 = 161 exceeds the shrunken capacity, so it
    // becomes 161 + 128 = 289.
    EXPECT_EQ(289, EntryCapacity());
    // Index 144 held the last entry before the growth (114 + 144 = 258), so its text survived the
    // resize.
    EXPECT_EQ(Title(258), Titles()[144]);
}

TEST_F(StoreTest, FailedEnlargementKeepsEntriesAndCapacity) {
    AppendNumbered(0, 3);
    // More than the process can hold (2 GB of entries in a 32-bit one; in a 64-bit one the
    // largest count, 1.4 TB, more than the machine can commit), and a count whose grown
    // capacity overflows.
    EXPECT_FALSE(EnsureCapacity(sizeof(void*) == 4 ? 3000000 : INT_MAX - 128));
    EXPECT_FALSE(EnsureCapacity(INT_MAX));
    EXPECT_EQ(144, EntryCapacity());
    EXPECT_EQ(NumberedTitles({0, 1, 2}), Titles());
    EXPECT_TRUE(AppendEntry("C:\\x.mp3", "T3", 3, 0));
    EXPECT_EQ(NumberedTitles({0, 1, 2, 3}), Titles());
}

struct PositionCase {
    const char* name;
    int entries;
    int start;
    bool set; // SetPlaylistPosition, else MovePlaylistPosition from start
    int argument;
    // The new position, or -1 when the request was out of range and had to be clamped.
    int result;
    int position;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionRules : public StoreTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionRules, ClampAndReport) {
    const PositionCase& c = GetParam();
    AppendNumbered(0, c.entries);
    SetPlaylistPosition(c.start);
    EXPECT_EQ(c.result, c.set ? SetPlaylistPosition(c.argument) : MovePlaylistPosition(c.argument));
    // A move by 0 reports the position without clamping it, so it can also show a stored -1.
    EXPECT_EQ(c.position, MovePlaylistPosition(0));
}

// Past the end clamps to count - 1, which is -1 for an empty list; a negative target clamps to 0.
// From position 2, adding INT_MAX would overflow an int, yet the answer must still be the last
// entry, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionRules,
    ::testing::Values(PositionCase{"EmptySetPastEnd", 0, 0, true, 3, -1, -1},
                      PositionCase{"EmptySetNegative", 0, 0, true, -2, -1, 0},
                      PositionCase{"EmptySetZero", 0, 0, true, 0, 0, 0},
                      PositionCase{"SetLast", 5, 0, true, 4, 4, 4},
                      PositionCase{"SetPastEnd", 5, 0, true, 5, -1, 4},
                      PositionCase{"MoveZeroUnchecked", 5, 2, false, 0, 2, 2},
                      PositionCase{"MoveWithin", 5, 2, false, 2, 4, 4},
                      PositionCase{"MovePastEnd", 5, 2, false, 10, -1, 4},
                      PositionCase{"MoveBeforeStart", 5, 2, false, -3, -1, 0},
                      PositionCase{"MoveHugeForward", 5, 2, false, INT_MAX, -1, 4},
                      PositionCase{"MoveHugeBack", 5, 2, false, INT_MIN, -1, 0}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

struct DeleteCase {
    const char* name;
    int position;
    int positionAfter;
    std::vector<int> remaining;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteCurrent : public StoreTest, public ::testing::WithParamInterface<DeleteCase> {};

// The position keeps its index and so names the entry that followed the deleted one. Only deleting
// the last entry moves it back, here from 3 to 2.
TEST_P(DeleteCurrent, RemovesOneEntryKeepingTheOrder) {
    AppendNumbered(0, 4);
    SetPlaylistPosition(GetParam().position);
    EXPECT_EQ(0, DeleteCurrentEntry());
    EXPECT_EQ(GetParam().positionAfter, MovePlaylistPosition(0));
    EXPECT_EQ(NumberedTitles(GetParam().remaining), Titles());
    EXPECT_EQ(3, EntryCount());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, DeleteCurrent,
    ::testing::Values(DeleteCase{"First", 0, 0, {1, 2, 3}},
                      DeleteCase{"MiddleNamesTheFollowingEntry", 1, 1, {0, 2, 3}},
                      DeleteCase{"LastMovesBack", 3, 2, {0, 1, 2}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

TEST_F(StoreTest, DeletingTheOnlyEntryLeavesNoCurrentEntryUntilThePositionIsSet) {
    AppendNumbered(0, 1);
    EXPECT_EQ(0, DeleteCurrentEntry());
    EXPECT_EQ(0, EntryCount());
    EXPECT_EQ(-1, MovePlaylistPosition(0));

    AppendNumbered(1, 3);
    // Appending leaves the position at -1, so the calls on the current entry fail although entries
    // exist.
    EXPECT_EQ(-1, MovePlaylistPosition(0));
    EXPECT_EQ(-1, CurrentEntryLength());
    EXPECT_EQ(-1, DeleteCurrentEntry());
    EXPECT_EQ(NumberedTitles({1, 2}), Titles());

    // Moving by 1 from -1 lands on index 0, which holds T1 with length 1.
    EXPECT_EQ(0, MovePlaylistPosition(1));
    EXPECT_EQ(1, CurrentEntryLength());
}

TEST_F(StoreTest, BadIndexesGetNeutralAnswersAndChangeNothing) {
    AppendNumbered(0, 3);
    // The nearest bad index on each side (3 equals the count) and both extremes of int.
    for (int index : {-1, 3, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(0, EntryHasInfo(index));
        EXPECT_EQ(-1, EntryLength(index));
        EXPECT_EQ(nullptr, EntryAt(index));
        char name[kFileNameSize] = "untouched";
        char title[kFileTitleSize] = "untouched";
        EXPECT_EQ(1, CopyEntry(index, name, title));
        EXPECT_STREQ("untouched", name);
        EXPECT_STREQ("untouched", title);
        // These three return nothing, so the checks after the loop show that they had no effect.
        SetEntryHasInfo(index, 1);
        SwapEntries(index, 0);
        SwapEntries(0, index);
    }
    SwapEntries(2, 2);
    EXPECT_EQ(NumberedTitles({0, 1, 2}), Titles());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, EntryHasInfo(i));
}

TEST_F(StoreTest, SwapExchangesWholeEntriesAndKeepsThePosition) {
    AppendNumbered(0, 3);
    SetEntryHasInfo(2, 1);
    SetPlaylistPosition(2);
    SwapEntries(0, 2);
    EXPECT_EQ(NumberedTitles({2, 1, 0}), Titles());
    EXPECT_EQ(2, EntryLength(0));
    EXPECT_EQ(1, EntryHasInfo(0));
    EXPECT_EQ(0, EntryHasInfo(2));
    char name[kFileNameSize];
    ASSERT_EQ(0, CopyEntry(0, name, nullptr));
    EXPECT_STREQ("C:\\music\\2.mp3", name);
    // The position is an index and does not follow the swapped entry: slot 2 now holds the old
    // entry 0, whose length is 0.
    EXPECT_EQ(2, MovePlaylistPosition(0));
    EXPECT_EQ(0, CurrentEntryLength());
}

TEST_F(StoreTest, LongTextsAreCutToTheirFields) {
    const std::string name(300, 'n');
    const std::string title(450, 't');
    ASSERT_TRUE(AppendEntry(name.c_str(), title.c_str(), -1, 1));
    char nameOut[kFileNameSize];
    char titleOut[kFileTitleSize];
    ASSERT_EQ(0, CopyEntry(0, nameOut, titleOut));
    // One character of each field is kept for the terminating null, so 259 and 399 characters
    // remain.
    EXPECT_EQ(name.substr(0, 259), nameOut);
    EXPECT_EQ(title.substr(0, 399), titleOut);
    EXPECT_EQ(-1, EntryLength(0));
    EXPECT_EQ(1, EntryHasInfo(0));
}

TEST_F(StoreTest, ClearReleasesEverythingAndResetsThePosition) {
    AppendNumbered(0, 5);
    SetPlaylistPosition(3);
    ClearEntries();
    EXPECT_EQ(0, EntryCount());
    EXPECT_EQ(0, EntryCapacity());
    // Clearing puts the position at 0, unlike deleting the only entry, which leaves it at -1.
    EXPECT_EQ(0, MovePlaylistPosition(0));
    EXPECT_EQ(-1, DeleteCurrentEntry());
}

} // namespace
