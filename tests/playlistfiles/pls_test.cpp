#include <gtest/gtest.h>

#include "playlistfiles/pls.h"
#include "tests/playlistfiles/playlist_fixture.h"

namespace testing_support {
namespace {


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

TEST_F(PlsFileTest, MissingFileAnnouncesNoEntries) {
    EXPECT_EQ(ReadPLS((dir / "absent.pls").c_str()), 1);
    EXPECT_EQ(notices.Events(), std::vector<int>{106});
}

TEST_F(PlsFileTest, ReadingMakesThePlaylistFolderCurrent) {
    std::string playlist = dir.MakeDir("lists") + "\\list.pls";
    WriteFile(playlist, "[playlist]\nNumberOfEntries=1\nFile1=..\\song.mp3\n");
    EXPECT_EQ(ReadPLS(playlist.c_str()), 0);
    EXPECT_EQ(CurrentDirectory(), dir / "lists");
    EXPECT_EQ(PlaylistEntries(), std::vector<EntryValues>{ByName(dir / "song.mp3")});
}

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

    ClearEntries();
    EXPECT_EQ(ReadPLS(target.c_str()), 0);
    EXPECT_EQ(PlaylistEntries(),
              (std::vector<EntryValues>{WithInfo(dir / "song.mp3", "New One", 10), ByName(dir / "other.mp3")}));
}

TEST_F(PlsFileTest, BareNameIsWrittenInTheCurrentDirectory) {
    SetCurrentDirectoryA(dir.Path().c_str());
    AppendEntry("C:\\a.mp3", "a", -1, 0);
    WritePLS("bare.pls");
    EXPECT_TRUE(FileExists(dir / "bare.pls"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_FALSE(FileExists(std::string(windows) + "\\bare.pls"));
}

TEST_F(PlsFileTest, WritingRestoresThePosition) { ExpectWritingRestoresThePosition(WritePLS); }

} // namespace
} // namespace testing_support
