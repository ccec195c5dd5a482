// Names becoming playlist entries: normalised paths, titles and lengths asked of real
// decoder modules, and the current entry's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "core/engine_state.h"
#include "core/resources.h"
#include "core/text.h"
#include "modules/module_host.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "tests/support/plugin_folder.h"

namespace {

using testing_support::TempDir;

// Holds the texts as copies, so a test can compare them with string literals by value and keep
// them while the playlist changes, as the completion test does with its before and after states.
struct Stored {
    std::string filename;
    std::string title;
    int length;
    int hasInfo;
};

// A missing entry yields -99 rather than -1, because -1 is a genuine stored length and would let a
// comparison pass by accident.
Stored StoredEntry(int index) {
    const PlaylistEntry* entry = EntryAt(index);
    if (!entry) return {"(none)", "(none)", -99, -99};
    return {entry->filename, entry->filetitle, entry->length, entry->hasInfo};
}

class Entries : public testing::Test {
protected:
    // Entries, settings and the current decoder are process-wide, so they are put back for the
    // next test. TearDown runs before the fixture's members are destroyed, so the current decoder
    // is cleared while the plugin folder still exists.
    void TearDown() override {
        ClearEntries();
        gSettings = HostSettings();
        gCurrentDecoder = nullptr;
    }
};

// A decoder for "mp3" in a real Plugins folder, whose answers each test sets.
class EntriesWithDecoder : public Entries {
protected:
    void SetUp() override {
        decoder_ = plugins_.AddDecoder("IN_TESTMP3.DLL");
        // The list is an extension part and a description separated by a NUL. The explicit 18 (7 +
        // 1 + 10) is needed because a string built from the literal alone would end at that NUL.
        SetExtensionList(decoder_, std::string("mp3;aip\0MPEG audio", 18));
        plugins_.LoadAll();
        // Tests that set gCurrentDecoder use slot 0, so the test module must be the one loaded
        // there.
        ASSERT_EQ(gDecoders[0], &decoder_->record);
        // Drops whatever loading logged, so that Asked sees only the calls a test causes.
        decoder_->log[0] = '\0';
    }
    // A plain substring search: "fileInfo(" alone matches a call for any file, and a longer text
    // narrows it to one name or its arguments.
    bool Asked(const std::string& call) const { return std::strstr(decoder_->log, call.c_str()) != nullptr; }

    PluginFolder plugins_;
    TestDecoderState* decoder_ = nullptr;
};

// Both names contain a ".." that path normalisation would remove. The second has two backslashes
// after the drive once the C++ escapes are resolved, and that alone keeps it as written.
TEST_F(Entries, AddressesAndDoubleBackslashNamesAreTakenUnchanged) {
    gSettings.readInfoOnAdd = 0;
    for (const char* name : {"http://host/dir/../a b.mp3", "C:\\\\odd\\..\\name.mp3"}) {
        AddEntryByName(name);
        EXPECT_EQ(StoredEntry(EntryCount() - 1).filename, name);
    }
    EXPECT_EQ(StoredEntry(0).title, "http://host/dir/../a b.mp3") << "an address is its own title";
}

TEST_F(Entries, OtherNamesBecomeFullPaths) {
    TempDir folder;
    // A relative name is resolved against the current directory, so the test moves to a known one.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    gSettings.readInfoOnAdd = 0;
    AddEntryByName("song.mp3");
    AddEntryByName("C:\\a\\..\\b.mp3");
    EXPECT_EQ(StoredEntry(0).filename, folder.Path() + "\\song.mp3");
    EXPECT_EQ(StoredEntry(0).title, "song.mp3");
    EXPECT_EQ(StoredEntry(1).filename, "C:\\b.mp3");
    // Windows does not remove a directory that is a process's current one, so it is left before
    // the temporary folder goes out of scope.
    SetCurrentDirectoryA("C:\\");
}

// The name has 3 + 300 + 4 = 307 characters and is stored as its first 259, which with the NUL
// fill 260 bytes. The extension is lost with the rest.
TEST_F(Entries, ANameWhoseFullPathDoesNotFitIsStoredCut) {
    gSettings.readInfoOnAdd = 0;
    std::string name = "C:\\" + std::string(300, 'n') + ".mp3";
    AddEntryByName(name.c_str());
    EXPECT_EQ(StoredEntry(0).filename, name.substr(0, 259));
}

TEST_F(Entries, AShortNameIsExpandedToItsLongForm) {
    TempDir folder;
    const std::string longName = "A Rather Long File Name.mp3";
    // The file has to exist, since Windows gives a short name only for something it can find.
    testing_support::WriteFile(folder / longName, "x");
    char shortPath[MAX_PATH];
    ASSERT_GT(GetShortPathNameA((folder / longName).c_str(), shortPath, sizeof shortPath), 0u);
    std::string shortName(shortPath);
    // On a volume that keeps no short names the long path comes back, and the test would prove
    // nothing.
    ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
    gSettings.readInfoOnAdd = 0;

    AddEntryByName(shortName.c_str());
    // Only the last component is expanded; the folder part is expected exactly as it was passed
    // in, short components included.
    std::string folderPart = shortName.substr(0, shortName.rfind('\\') + 1);
    EXPECT_EQ(StoredEntry(0).filename, folderPart + longName);
    EXPECT_EQ(StoredEntry(0).title, longName);
}

TEST_F(Entries, AShortNameThatIsNotFoundIsKept) {
    gSettings.readInfoOnAdd = 0;
    AddEntryByName("C:\\nowhere\\ABCDEF~1.MP3");
    EXPECT_EQ(StoredEntry(0).filename, "C:\\nowhere\\ABCDEF~1.MP3");
}

struct LengthCase {
    int reportedMs;
    int storedSeconds;
};

// GoogleTest finds this by argument-dependent lookup and prints a case as "999ms" instead of its
// raw bytes.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.reportedMs << "ms"; }

class EntryLength : public EntriesWithDecoder, public testing::WithParamInterface<LengthCase> {};

// Unlike TrackLength, a stored length is not raised to 1: 999 ms becomes 0. The -1 for an unknown
// length is kept although -1 / 1000 would be 0, and -1500 truncates to -1. The title is cleaned on
// the way, with underscores and %20 turned into spaces.
TEST_P(EntryLength, IsStoredInWholeSecondsTruncatedTowardZero) {
    decoder_->infoLengthMs = GetParam().reportedMs;
    CopyText(decoder_->infoTitle, sizeof decoder_->infoTitle, "My_Song%20Live");
    AddEntryByName("C:\\music\\x.mp3");

    Stored stored = StoredEntry(0);
    EXPECT_EQ(stored.length, GetParam().storedSeconds);
    EXPECT_EQ(stored.title, "My Song Live");
    EXPECT_EQ(stored.hasInfo, 1);
    EXPECT_TRUE(Asked("fileInfo(C:\\music\\x.mp3,-1)")) << "length preset to -1: " << decoder_->log;
}

INSTANTIATE_TEST_SUITE_P(Lengths, EntryLength,
                         testing::Values(LengthCase{999, 0}, LengthCase{-1, -1}, LengthCase{1000, 1},
                                         LengthCase{210500, 210}, LengthCase{-1500, -1}),
                         [](const auto& info) {
                             // Test names may not contain a minus sign, so -1500 becomes
                             // "minus1500ms".
                             int ms = info.param.reportedMs;
                             return (ms < 0 ? "minus" + std::to_string(-ms) : std::to_string(ms)) + "ms";
                         });

// Adding takes the cleaned file name, extension included, as a provisional title and leaves the
// length at -1 without calling the module. CompleteCurrentItem then makes the one call that
// replaces both, while the stored path keeps its underscore and %20.
TEST_F(EntriesWithDecoder, WithoutReadInfoTheTitleComesFromTheNameUntilCompleted) {
    gSettings.readInfoOnAdd = 0;
    decoder_->infoLengthMs = 61000;
    CopyText(decoder_->infoTitle, sizeof decoder_->infoTitle, "From_Module");
    AddEntryByName("C:\\Music\\a_b%20c.mp3");
    Stored added = StoredEntry(0);
    EXPECT_EQ(added.title, "a b c.mp3");
    EXPECT_EQ(added.length, -1);
    EXPECT_EQ(added.hasInfo, 0);
    EXPECT_FALSE(Asked("fileInfo("));

    char filename[kPathSize];
    char display[kTransitTitleSize];
    CompleteCurrentItem(filename, display);
    Stored completed = StoredEntry(0);
    EXPECT_EQ(completed.title, "From Module");
    EXPECT_EQ(completed.length, 61);
    EXPECT_EQ(completed.hasInfo, 1);
    EXPECT_STREQ(filename, "C:\\Music\\a_b%20c.mp3");
    EXPECT_STREQ(display, "1. From Module");

    decoder_->log[0] = '\0';
    CompleteCurrentItem(filename, display);
    EXPECT_FALSE(Asked("fileInfo(")) << "a completed entry is not asked again";
}

// The extension is matched in any case and overrides readInfoOnAdd for the title. Because hasInfo
// stays 0, such an entry still counts as not completed.
TEST_F(EntriesWithDecoder, AnAipNameIsAlwaysAskedOfItsDecoder) {
    gSettings.readInfoOnAdd = 0;
    CopyText(decoder_->infoTitle, sizeof decoder_->infoTitle, "Listed");
    for (const char* name : {"C:\\x\\list.aip", "C:\\x\\LIST.AiP"}) {
        decoder_->log[0] = '\0';
        AddEntryByName(name);
        EXPECT_TRUE(Asked(std::string("fileInfo(") + name)) << name;
        EXPECT_EQ(StoredEntry(EntryCount() - 1).title, "Listed");
        EXPECT_EQ(StoredEntry(EntryCount() - 1).hasInfo, 0) << "hasInfo follows the setting alone";
    }
}

// A module that cannot read a file answers with an empty title and leaves the length: the
// entry then has no title at all and no length.
TEST_F(EntriesWithDecoder, AnEmptyTitleFromTheModuleIsStoredAsIs) {
    // The test sets no title and no length in the module, so the empty title replaces the name and
    // the preset -1 survives. The entry is still marked as having information.
    AddEntryByName("C:\\music\\unreadable.mp3");
    Stored stored = StoredEntry(0);
    EXPECT_EQ(stored.title, "");
    EXPECT_EQ(stored.length, -1);
    EXPECT_EQ(stored.hasInfo, 1);
}

// With the modules unloaded nobody can answer, so the title is the whole path, not just the file
// name as when information is not read. hasInfo is set all the same.
TEST_F(EntriesWithDecoder, ANameNoDecoderTakesKeepsItsPathAsTitle) {
    UnloadDecoderModules();
    AddEntryByName("C:\\music\\x.ogg");
    Stored stored = StoredEntry(0);
    EXPECT_EQ(stored.title, "C:\\music\\x.ogg");
    EXPECT_EQ(stored.length, -1);
    EXPECT_EQ(stored.hasInfo, 1);
}

// An empty name stands for whatever is playing. Without a current decoder the answer is an empty
// title and -1, with no module called; with one, the module gets the empty name itself, and 2500
// ms becomes 2.
TEST_F(EntriesWithDecoder, TheEmptyNameAsksTheCurrentDecoder) {
    CopyText(decoder_->infoTitle, sizeof decoder_->infoTitle, "Now Playing");
    EXPECT_STREQ(ResolveTitle("", true), "");
    EXPECT_EQ(ResolvedLength(), -1);
    EXPECT_FALSE(Asked("fileInfo("));

    gCurrentDecoder = gDecoders[0];
    decoder_->infoLengthMs = 2500;
    EXPECT_STREQ(ResolveTitle("", true), "Now Playing");
    EXPECT_EQ(ResolvedLength(), 2);
    EXPECT_TRUE(Asked("fileInfo(,-1)"));
}

// The entry is added without asking the module, so the new title can only come from the refresh.
// It is cleaned like any module title, and a stream without a length stays at -1.
TEST_F(EntriesWithDecoder, RefreshReplacesTheCurrentTitleByThePlayingStreams) {
    gSettings.readInfoOnAdd = 0;
    AddEntryByName("http://127.0.0.1:8000/stream");
    gCurrentDecoder = gDecoders[0];
    CopyText(decoder_->infoTitle, sizeof decoder_->infoTitle, "Radio_One");
    RefreshCurrentFromPlaying();
    Stored stored = StoredEntry(0);
    EXPECT_EQ(stored.title, "Radio One");
    EXPECT_EQ(stored.length, -1);
    EXPECT_EQ(stored.hasInfo, 1);
}

// The caller's title is stored as it stands, underscore and %20 included, and the length is
// already in seconds.
TEST_F(Entries, AddWithInfoStoresTheGivenTitleUncleaned) {
    AddEntryWithInfo("http://host/x.mp3", "A_Title%20", 42);
    Stored stored = StoredEntry(0);
    EXPECT_EQ(stored.title, "A_Title%20");
    EXPECT_EQ(stored.length, 42);
    EXPECT_EQ(stored.hasInfo, 1);
}

TEST_F(Entries, CurrentItemShowsTheOneBasedPosition) {
    AddEntryWithInfo("C:\\a.mp3", "First", 1);
    AddEntryWithInfo("C:\\b.mp3", "Second", 1);
    AddEntryWithInfo("C:\\c.mp3", "My Song", 1);
    // Positions count from zero, so 2 is the third entry and is displayed as "3.".
    SetPlaylistPosition(2);
    char filename[kPathSize];
    char display[kTransitTitleSize];
    CurrentItem(filename, display);
    EXPECT_STREQ(filename, "C:\\c.mp3");
    EXPECT_STREQ(display, "3. My Song");
}

TEST_F(Entries, CurrentItemWithoutAnEntryGivesEmptyTexts) {
    SetPlaylistPosition(3); // an empty playlist clamps the position to -1
    // Moving by zero changes nothing and returns the position, which makes it a way to read it.
    ASSERT_EQ(MovePlaylistPosition(0), -1);
    // Filled beforehand so that the test fails if CurrentItem leaves the buffers alone instead of
    // emptying them.
    char filename[kPathSize] = "old";
    char display[kTransitTitleSize] = "old";
    CurrentItem(filename, display);
    EXPECT_STREQ(filename, "");
    EXPECT_STREQ(display, "");
}

TEST(ResourceStrings, MissingStringsGiveTheFallbackCutToTheBuffer) {
    char buffer[64];
    EXPECT_STREQ(LoadResourceString(23, buffer, sizeof buffer), "Error loading string");
    // Six bytes hold five characters and the NUL, so the fallback text is cut to "Error".
    char small[6];
    EXPECT_STREQ(LoadResourceString(22, small, sizeof small), "Error");
    const char* shared = LoadResourceString(22, nullptr, 0);
    EXPECT_STREQ(shared, "Error loading string");
    // Compares addresses, not texts: with a null buffer both calls return the same storage, so a
    // caller must use or copy one result before asking for the next.
    EXPECT_EQ(LoadResourceString(23, nullptr, 0), shared) << "one process-wide buffer";
}

} // namespace
