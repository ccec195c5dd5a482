/*
 * Checks ReadPLS and WritePLS on real files in a temporary folder. A table of small playlists
 * drives the reading tests, each giving the expected result, entries and event codes. Writing is
 * checked against literal text, and also against the bytes that the Windows profile functions
 * leave when they start from the same file. The entries live in one global playlist, so a test
 * appends them, writes, and clears the playlist before reading a file back. Reading can also
 * change the current directory of the process, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "playlistfiles/pls.h"
#include "tests/playlistfiles/playlist_fixture.h"

namespace testing_support {
namespace {


// Result 0 goes with no event, and result 1 with exactly one. Event 106 stands where the section
// or a positive count is missing, 105 where the count is positive but no File value could be used.
// The count is an upper limit on the numbers tried, not on the entries found: with
// NumberOfEntries=5 and only File2 and File5 present, two entries are added. A null title means
// that the entry is expected as if added by name, so the length beside it is not used.
const PlaylistCase kCases[] = {
    {"VersionTwoGivesTitleAndLength",
     "[playlist]\r\nNumberOfEntries=2\r\nFile1=song.mp3\r\nTitle1=Song One\r\nLength1=180\r\nVersion=2\r\n", 0,
     {{"song.mp3", "Song One", 180}}, {}},
    {"VersionOneIgnoresTitles", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nTitle1=Song One\nLength1=180\nVersion=1\n",
     0, {{"song.mp3", nullptr, 0}}, {}},
    {"NoVersionIgnoresTitles", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nTitle1=Song One\n", 0,
     {{"song.mp3", nullptr, 0}}, {}},
    {"TitleWithoutLength", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nTitle1=Only Title\nVersion=2\n", 0,
     {{"song.mp3", "Only Title", -1}}, {}},
    {"MissingNumbersSkipped", "[playlist]\nNumberOfEntries=5\nFile2=song.mp3\nFile5=other.mp3\nVersion=2\n", 0,
     {{"song.mp3", nullptr, 0}, {"other.mp3", nullptr, 0}}, {}},
    {"NumbersAboveTheCountNotRead", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nFile2=other.mp3\n", 0,
     {{"song.mp3", nullptr, 0}}, {}},
    {"KeysMatchInAnyCase", "[PlayList]\nnumberofentries=1\nFILE1=song.mp3\ntitle1=Cased\nversion=2\n", 0,
     {{"song.mp3", "Cased", -1}}, {}},
    {"AddressTakenWithoutTest", "[playlist]\nNumberOfEntries=1\nFile1=http://radio.invalid/s\nTitle1=Radio\nLength1=-1\nVersion=2\n",
     0, {{"http://radio.invalid/s", "Radio", -1}}, {}},
    {"RelativeNamesBesideThePlaylist", "[playlist]\nNumberOfEntries=2\nFile1=sub\\deep.mp3\nFile2=other.m3u\n", 0,
     {{"sub\\deep.mp3", nullptr, 0}, {"other.m3u", nullptr, 0}}, {}},
    {"HugeCountStillEnds", "[playlist]\nNumberOfEntries=2000000000\nFile1=song.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"CountZero", "[playlist]\nNumberOfEntries=0\nFile1=song.mp3\n", 1, {}, {106}},
    {"CountNegative", "[playlist]\nNumberOfEntries=-3\nFile1=song.mp3\n", 1, {}, {106}},
    {"CountMissing", "[playlist]\nFile1=song.mp3\nVersion=2\n", 1, {}, {106}},
    {"OtherSectionOnly", "[other]\nNumberOfEntries=1\nFile1=song.mp3\n", 1, {}, {106}},
    {"AllFilesMissing", "[playlist]\nNumberOfEntries=3\nFile1=a.mp3\nFile2=b.mp3\nFile3=c.mp3\n", 1, {}, {105}},
    {"AllValuesEmpty", "[playlist]\nNumberOfEntries=2\nFile1=\n", 1, {}, {105}},
    {"EmptyFile", "", 1, {}, {106}},
};

using PlsReadTest = PlaylistCaseTest;

TEST_P(PlsReadTest, AddsTheEntriesTheFileNames) { ExpectReadAsTheCaseSays("list.pls", ReadPLS); }

INSTANTIATE_TEST_SUITE_P(Keys, PlsReadTest, ::testing::ValuesIn(kCases), CaseLabel);

using PlsFileTest = PlaylistFileTest;

// A file that cannot be found gives the same result and event as an empty one.
TEST_F(PlsFileTest, MissingFileAnnouncesNoEntries) {
    EXPECT_EQ(ReadPLS((dir / "absent.pls").c_str()), 1);
    EXPECT_EQ(notices.Events(), std::vector<int>{106});
}

// The entry is relative to the folder of the playlist, not to the test folder: from lists,
// ..\song.mp3 leads to song.mp3 one level up, and the stored path no longer contains the dots. The
// changed current directory is part of what callers see, so it is checked as well.
TEST_F(PlsFileTest, ReadingMakesThePlaylistFolderCurrent) {
    std::string playlist = dir.MakeDir("lists") + "\\list.pls";
    WriteFile(playlist, "[playlist]\nNumberOfEntries=1\nFile1=..\\song.mp3\n");
    EXPECT_EQ(ReadPLS(playlist.c_str()), 0);
    EXPECT_EQ(CurrentDirectory(), dir / "lists");
    EXPECT_EQ(PlaylistEntries(), std::vector<EntryValues>{ByName(dir / "song.mp3")});
}

// Only the second entry has hasInfo 1, so only number 2 gets Title and Length keys; the titles "a"
// and "Radio" are not written. An empty playlist still produces the section, a count of 0 and the
// version.
TEST_F(PlsFileTest, WritesKeysInOrderOnlyWithInfoTitles) {
    AppendEntry("C:\\a.mp3", "a", -1, 0);
    AppendEntry("C:\\b.mp3", "Song B", 42, 1);
    AppendEntry("http://radio.invalid/s", "Radio", -1, 0);
    std::string target = dir / "out.pls";
    WritePLS(target.c_str());
    EXPECT_EQ(ReadFile(target),
              "[playlist]\r\nFile1=C:\\a.mp3\r\nFile2=C:\\b.mp3\r\nTitle2=Song B\r\nLength2=42\r\n"
              "File3=http://radio.invalid/s\r\nNumberOfEntries=3\r\nVersion=2\r\n");

    ClearEntries();
    std::string empty = dir / "empty.pls";
    WritePLS(empty.c_str());
    EXPECT_EQ(ReadFile(empty), "[playlist]\r\nNumberOfEntries=0\r\nVersion=2\r\n");
}

// Five old entries are overwritten by two. File5 stays in the file, yet the new count of 2 keeps a
// reader from reaching it. Title2 and Length2 have to be removed, because number 2 is within the
// count and would otherwise show the old title for the new song.
TEST_F(PlsFileTest, ShorterPlaylistOverALongerFileKeepsOtherKeys) {
    std::string target = dir / "list.pls";
    WriteFile(target,
              "[other]\r\nkept=yes\r\n[playlist]\r\nFile1=C:\\1.mp3\r\nTitle1=Old One\r\nLength1=1\r\n"
              "File2=C:\\2.mp3\r\nTitle2=Old Two\r\nLength2=2\r\nFile3=C:\\3.mp3\r\nFile4=C:\\4.mp3\r\n"
              "File5=C:\\5.mp3\r\nNumberOfEntries=5\r\nVersion=2\r\n");
    AppendEntry((dir / "song.mp3").c_str(), "New One", 10, 1);
    AppendEntry((dir / "other.mp3").c_str(), "other", -1, 0);

    WritePLS(target.c_str());
    std::string written = ReadFile(target);
    EXPECT_NE(written.find("[other]\r\nkept=yes\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("File5=C:\\5.mp3\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("NumberOfEntries=2\r\n"), std::string::npos) << written;
    // Entry 2 has no title data of its own: the old title must not stay attached to it.
    EXPECT_EQ(written.find("Old Two"), std::string::npos) << written;

    // Without this, the entries appended above could satisfy the comparison instead of those read
    // from the file.
    ClearEntries();
    EXPECT_EQ(ReadPLS(target.c_str()), 0);
    EXPECT_EQ(PlaylistEntries(),
              (std::vector<EntryValues>{WithInfo(dir / "song.mp3", "New One", 10), ByName(dir / "other.mp3")}));
}

// The profile functions look for a name without a path in the Windows folder, so a bare name
// passed on to them unchanged would end up there. The test looks in both places.
TEST_F(PlsFileTest, BareNameIsWrittenInTheCurrentDirectory) {
    SetCurrentDirectoryA(dir.Path().c_str());
    AppendEntry("C:\\a.mp3", "a", -1, 0);
    WritePLS("bare.pls");
    EXPECT_TRUE(FileExists(dir / "bare.pls"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_FALSE(FileExists(std::string(windows) + "\\bare.pls"));
}

// An existing file (or none), the playlist saved over it, and the same playlist written over
// a copy of it key by key through the profile service, in the order the format gives: each
// entry's File, Title and Length (the last two removed for an entry without info), then
// NumberOfEntries and Version. Both files must hold the same bytes.
struct SaveCase {
    const char* label;
    std::string content;
    // When false, neither file is created beforehand and content is ignored. This differs from an
    // existing file of zero bytes, which has a case of its own.
    bool exists;
    std::vector<EntryValues> entries;
};

// GoogleTest prints the parameter through this when a case fails; otherwise it would fall back to
// dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SaveCase& c) { return out << c.label; }

// Widens each character to two bytes behind a byte order mark: 'a' becomes 61 00, or 00 61 when
// bigEndian is set. The high byte is always zero, so the input must be plain ASCII. The braces
// build a string of two characters and therefore keep the NUL.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// Covers an entry with info, one without, and an address whose title has outer blanks and a byte
// beyond ASCII. The third has info but length -1, so Length3=-1 is written rather than removed.
// kSaveCases copies this vector during static initialisation, so it must stay defined above that
// table.
const std::vector<EntryValues> kSavedEntries = {
    {"C:\\Music\\one.mp3", "Song One", 180, 1},
    {"C:\\Music\\two.mp3", "two", -1, 0},
    {"http://radio.invalid/s", " Caf\xE9 Radio ", -1, 1},
};

std::vector<EntryValues> SavedEntriesAnd(const std::vector<EntryValues>& more) {
    std::vector<EntryValues> entries = kSavedEntries;
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// The table holds starting files only; the expected bytes come from the profile functions at run
// time. The case with NULs passes an explicit length, since a string built from the bare literal
// would end at the first NUL.
const SaveCase kSaveCases[] = {
    {"Missing", "", false, kSavedEntries},
    {"Empty", "", true, kSavedEntries},
    {"EmptyPlaylistOverEmpty", "", true, {}},
    {"OtherSectionsBeforeAndAfter", "[before]\r\na=1\r\n[playlist]\r\nFile1=old\r\n[after]\r\nb=2\r\n", true, kSavedEntries},
    {"SectionInOtherCase", "[PlayList]\nfile1=old\nNUMBEROFENTRIES=9\n", true, kSavedEntries},
    {"StaleKeys", "[playlist]\nFile9=stale\nTitle2=stale title\nLength2=5\nFile1=old\nTitle3=x\n", true, kSavedEntries},
    {"DuplicateKeys", "[playlist]\nFile1=a\nfile1=b\nTitle2=x\nTITLE2=y\nLength2=1\n", true, kSavedEntries},
    {"DuplicateSections", "[playlist]\nFile1=a\n[other]\nx=1\n[PLAYLIST]\nTitle2=t\nLength2=3\nFile4=d\n", true,
     kSavedEntries},
    {"NoFinalNewline", "[playlist]\r\nFile1=a", true, kSavedEntries},
    {"LineFeeds", "[playlist]\nFile1=a\nVersion=2\nx=y\n", true, kSavedEntries},
    {"CarriageReturnsAndLineFeeds", "[playlist]\r\nFile1=a\r\nVersion=2\r\nx=y\r\n", true, kSavedEntries},
    {"CarriageReturnsOnly", "[playlist]\rFile1=a\rFile7=b", true, kSavedEntries},
    {"AlreadyTheSameStaysAsItIs",
     "[playlist]\nFile1=C:\\Music\\one.mp3\nTitle1=Song One\nLength1=180\nFile2=C:\\Music\\two.mp3\n"
     "NumberOfEntries=2\nVersion=2",
     true, {kSavedEntries[0], kSavedEntries[1]}},
    {"OnlyTheLastKeyChanges",
     "\n[playlist]\nFile1=C:\\Music\\one.mp3\nTitle1=Song One\nLength1=180\n\nFile2=C:\\Music\\two.mp3\n"
     "NumberOfEntries=2\n  Version=1  \n\x1a",
     true, {kSavedEntries[0], kSavedEntries[1]}},
    {"BlanksCommentsAndOddLines",
     "\n; comment\n  [ playlist ]  \n  File1  =  old  \n\n#x\nno value\n=a\n=b\n[unclosed\n[x] ; c ]y\nq = 1 = 2\n\x1a",
     true, kSavedEntries},
    {"RemovalBringsNamelessKeysTogether", "[playlist]\n=a\nTitle2=x\n=b\nLength2=1\n=c\n", true, kSavedEntries},
    {"KeysBeforeAnySection", "top=1\n[]\nk=2\n[playlist]\nFile1=a\n", true, kSavedEntries},
    {"NulsInsideAValueAndAlone", std::string("[playlist]\nFile1=a\0b\nFile2=c\n\0\n\0=x\n", 34), true, kSavedEntries},
    {"TitleWithLineBreaks", "[playlist]\nFile5=old\n", true,
     SavedEntriesAnd({{"C:\\x.mp3", "Four\r\n[other]\r\nFile5=injected", 4, 1}, {"C:\\y.mp3", "y", -1, 0}})},
    {"Utf8Mark", "\xEF\xBB\xBF[playlist]\r\nFile1=\xC3\xA9\r\n", true, kSavedEntries},
    {"Utf16LittleEndian", Utf16("[other]\r\nk=v\r\n[playlist]\r\nFile1=a\r\n", false), true, kSavedEntries},
    {"Utf16BigEndian", Utf16("[playlist]\r\nFile1=a\r\n", true), true, kSavedEntries},
};

class PlsSaveTest : public PlaylistFileTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    // Reads the entries from the global playlist, so they must be appended before the call. The
    // path has to be a full one, or the profile functions would choose the Windows folder.
    static void WriteKeyByKey(const std::string& path) {
        auto write = [&](const std::string& key, const char* value) {
            WritePrivateProfileStringA("playlist", key.c_str(), value, path.c_str());
        };
        int number = 0;
        for (int index = 0; index < EntryCount(); ++index) {
            const PlaylistEntry* entry = EntryAt(index);
            std::string n = std::to_string(++number);
            write("File" + n, entry->filename);
            bool withInfo = entry->hasInfo == 1;
            // A null value makes the profile function delete the key, whereas an empty string
            // would leave "Title2=" behind.
            write("Title" + n, withInfo ? entry->filetitle : nullptr);
            // The temporary string lives until the end of the full expression, so its pointer
            // stays valid throughout the call.
            write("Length" + n, withInfo ? std::to_string(entry->length).c_str() : nullptr);
        }
        write("NumberOfEntries", std::to_string(number).c_str());
        write("Version", "2");
    }
};

// Both files start from the same content, or both are absent, and only then is each written in its
// own way. Any difference in line ends, blanks, key order or encoding therefore comes from the
// writing.
TEST_P(PlsSaveTest, GivesTheBytesOfTheKeyByKeyWrites) {
    const SaveCase& c = GetParam();
    for (const EntryValues& entry : c.entries) {
        AppendEntry(entry.filename.c_str(), entry.title.c_str(), entry.length, static_cast<unsigned char>(entry.hasInfo));
    }
    std::string reference = dir / "reference.pls";
    std::string saved = dir / "saved.pls";
    if (c.exists) {
        WriteFile(reference, c.content);
        WriteFile(saved, c.content);
    }

    WriteKeyByKey(reference);
    WritePLS(saved.c_str());
    // Stops here if just one of the files exists, before their contents are read.
    ASSERT_EQ(FileExists(saved), FileExists(reference));
    EXPECT_EQ(ReadFile(saved), ReadFile(reference));
}

// GoogleTest builds the test names from these labels, so each must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, PlsSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.label); });

TEST_F(PlsFileTest, WritingRestoresThePosition) { ExpectWritingRestoresThePosition(WritePLS); }

} // namespace
} // namespace testing_support
