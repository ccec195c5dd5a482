/*
 * Pins down how ReadM3U turns lines into playlist entries and how WriteM3U saves them. A table
 * drives one parameterised test over short texts; the tests after it cover the current folder,
 * damaged or unreadable input, and saving. They share the engine's playlist, which AppendEntry
 * fills, both functions work on and PlaylistEntries reads back, so a test that needs it empty
 * again partway calls ClearEntries. Failed saves are judged by the old file's content and by the
 * listing of its folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "playlistfiles/m3u.h"
#include "tests/playlistfiles/playlist_fixture.h"

namespace testing_support {
namespace {

const std::string kLongComment = "#" + std::string(290, 'x'); // 291 characters: one whole piece
// The prefix has 10 characters, so 10 + 281 = 291 and the text after it starts a new piece.
const std::string kLongTitle(281, 't');                       // with "#EXTINF:1,": one whole piece
// Of the 281 title characters the reader keeps the first 259.
const std::string kKeptTitle(259, 't');

// Each case gives a label, the file's text, the result of the read, the entries (name, title,
// length; a null title where no title line applied) and the events. Result 1 comes with event 105
// when no line yielded an entry that counts, and with 106 for the empty file. An entry made by an
// ASF line is added without counting: alone it still gives 1 and 105, while a plain name after it
// brings the result to 0.
const PlaylistCase kCases[] = {
    {"TitleLineGivesTitleAndLength", "#EXTM3U\n#EXTINF:123,My Song\nsong.mp3\n", 0, {{"song.mp3", "My Song", 123}}, {}},
    {"TitleLineWithoutHeaderIsIgnored", "#EXTINF:123,My Song\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"CommentBetweenClearsTitle", "#EXTM3U\n#EXTINF:123,My Song\n# a note\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"BlankLineBetweenClearsTitle", "#EXTM3U\n#EXTINF:123,My Song\n \t\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"AddressTakenWithoutTest", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://radio.invalid/stream\n", 0,
     {{"http://radio.invalid/stream", "Radio", -1}}, {}},
    {"SpaceAfterColonKeepsNumberInTitle", "#EXTM3U\n#EXTINF: 5,Title\nsong.mp3\n", 0, {{"song.mp3", "5,Title", 5}}, {}},
    {"BlanksBeforeHeaderDoNotExtend", "  #EXTM3U\n#EXTINF:123,My Song\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"NumberWithoutSeparatorLeavesNoTitle", "#EXTM3U\n#EXTINF:123\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"SeparatorWithoutTitleLeavesNoTitle", "#EXTM3U\n#EXTINF:123,\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"TitleUsedOnceOnly", "#EXTM3U\n#EXTINF:9,Once\nsong.mp3\nother.mp3\n", 0,
     {{"song.mp3", "Once", 9}, {"other.mp3", nullptr, 0}}, {}},
    {"CarriageReturnsAreLineEnds", "#EXTM3U\r\n#EXTINF:9,Crlf\r\nsong.mp3\r\n", 0, {{"song.mp3", "Crlf", 9}}, {}},
    {"LastLineWithoutLineEnd", "#EXTM3U\n#EXTINF:7,Last\nsong.mp3", 0, {{"song.mp3", "Last", 7}}, {}},
    {"LeadingBlanksBeforeName", "\t  song.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"RelativeNameInSubfolder", "sub\\deep.mp3\n", 0, {{"sub\\deep.mp3", nullptr, 0}}, {}},
    {"PlaylistNameIsAnOrdinaryEntry", "other.m3u\n", 0, {{"other.m3u", nullptr, 0}}, {}},
    {"MissingFileSkippedWithItsTitle", "#EXTM3U\n#EXTINF:1,Gone\nmissing.mp3\nsong.mp3\n", 0,
     {{"song.mp3", nullptr, 0}}, {}},
    {"OnlyMissingFilesYieldNothing", "missing.mp3\nsub\\missing.mp3\n", 1, {}, {105}},
    {"AsfLineAddsButDoesNotCount", "ASF song.mp3\n", 1, {{"song.mp3", nullptr, 0}}, {105}},
    {"AsfLineWithTitle", "#EXTM3U\n#EXTINF:3,Asf\nASF song.mp3\nother.mp3\n", 0,
     {{"song.mp3", "Asf", 3}, {"other.mp3", nullptr, 0}}, {}},
    {"AsfLineNamingMissingFileSkipped", "ASF missing.mp3\nsong.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"AsfWithNothingAfterIsAName", "ASF \n", 1, {}, {105}},
    {"LongLineReadAsTwoLines", kLongComment + "song.mp3\n", 0, {{"song.mp3", nullptr, 0}}, {}},
    {"LongTitleLineContinuesAsName", "#EXTM3U\n#EXTINF:1," + kLongTitle + "song.mp3\n", 0,
     {{"song.mp3", kKeptTitle.c_str(), 1}}, {}},
    {"OnlyCommentsYieldNothing", "#EXTM3U\n# nothing here\n", 1, {}, {105}},
    {"EmptyFile", "", 1, {}, {106}},
};

using M3UReadTest = PlaylistCaseTest;

TEST_P(M3UReadTest, AddsTheEntriesTheFileNames) { ExpectReadAsTheCaseSays("list.m3u", ReadM3U); }

INSTANTIATE_TEST_SUITE_P(Lines, M3UReadTest, ::testing::ValuesIn(kCases), CaseLabel);

using M3UFileTest = PlaylistFileTest;

TEST_F(M3UFileTest, ReadingMakesThePlaylistFolderCurrentAndAppends) {
    // The playlist sits one folder below song.mp3, so its "..\song.mp3" resolves only from the
    // playlist's own folder, not from the one above. The entry appended beforehand must stay first
    // in the list.
    std::string playlist = dir.MakeDir("lists") + "\\list.m3u";
    WriteFile(playlist, "..\\song.mp3\n");
    AppendEntry("C:\\kept.mp3", "kept", 1, 1);

    EXPECT_EQ(ReadM3U(playlist.c_str()), 0);
    EXPECT_EQ(CurrentDirectory(), dir / "lists");
    EXPECT_EQ(PlaylistEntries(), (std::vector<EntryValues>{WithInfo("C:\\kept.mp3", "kept", 1), ByName(dir / "song.mp3")}));
}

TEST_F(M3UFileTest, UnopenableFileGivesOneAndNoEvent) {
    EXPECT_EQ(ReadM3U((dir / "absent.m3u").c_str()), 1);
    EXPECT_EQ(ReadM3U(dir.Path().c_str()), 1); // a folder
    // The missing event tells this failure from a playlist without usable entries, which also
    // gives 1 but sends 105.
    EXPECT_TRUE(notices.notices().empty());
}

TEST_F(M3UFileTest, NameTooLongForAFullPathChangesNoFolder) {
    // A known current folder is set first, so that the comparison at the end shows whether the
    // failed read moved it. The name has 304 characters, more than MAX_PATH (260) allows.
    SetCurrentDirectoryA(dir.Path().c_str());
    std::string name = std::string(300, 'n') + ".m3u";
    EXPECT_EQ(ReadM3U(name.c_str()), 1);
    EXPECT_EQ(CurrentDirectory(), dir.Path());
}

// Inputs that are not playlists at all must end in a result, never a crash or a hang.
TEST_F(M3UFileTest, BadInputEndsInAResult) {
    std::string binary;
    // The fixed seed yields the same bytes on each run, so a failure can be repeated. The bytes
    // are taken from bit 16 upwards because the low bits of such a generator repeat after short
    // periods.
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        binary.push_back(static_cast<char>(state >> 16));
    }
    const std::string tenMegabyteLine(10 * 1024 * 1024, 'a');
    struct {
        const char* label;
        std::string content;
    } inputs[] = {
        {"binary", binary},
        {"NUL bytes", std::string(100000, '\0')},
        {"10 MB line", tenMegabyteLine + "\nsong.mp3\n"},
        {"10 MB title", "#EXTM3U\n#EXTINF:1," + tenMegabyteLine + "\nsong.mp3\n"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.label);
        // Clearing at the start of a pass, not at its end, leaves the entries of the last input
        // for the checks after the loop.
        ClearEntries();
        std::string playlist = dir / "bad.m3u";
        WriteFile(playlist, input.content);
        int result = ReadM3U(playlist.c_str());
        EXPECT_TRUE(result == 0 || result == 1);
        for (const EntryValues& entry : PlaylistEntries()) {
            EXPECT_LT(entry.filename.size(), 260u);
            EXPECT_LT(entry.title.size(), 400u);
        }
    }
    // The long lines end in a real entry, which still counts.
    ASSERT_GT(EntryCount(), 0);
    EXPECT_EQ(PlaylistEntries().back().filename, dir / "song.mp3");
}

TEST_F(M3UFileTest, FileCutShortWhileBeingRead) {
    std::string playlist = dir / "shrinking.m3u";
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "missing" + std::to_string(i) + ".mp3\n";
    content += "song.mp3\n";
    WriteFile(playlist, content);
    std::thread cutter([&] {
        // Nothing ties this delay to the reader's progress: the cut may come before the file is
        // opened, during the read or after it. That is why either result is accepted below, and at
        // most one entry, as song.mp3 on the last line is the one name that exists.
        Sleep(5);
        HANDLE file = CreateFileA(playlist.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // A newly opened handle stands at position 0, so this cuts the file to nothing.
            SetEndOfFile(file);
            CloseHandle(file);
        }
        DeleteFileA(playlist.c_str());
    });
    int result = ReadM3U(playlist.c_str());
    // The thread uses playlist by reference, so it has to end before the test returns.
    cutter.join();
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_LE(EntryCount(), 1);
}

TEST_F(M3UFileTest, WritesHeaderTitleLinesAndBareNamesWithCrLf) {
    AppendEntry("C:\\music\\a.mp3", "Song A", 200, 1);
    // The last argument 0 marks an entry without title information: it is written as a bare name,
    // and its title and length do not reach the file.
    AppendEntry("C:\\music\\b.mp3", "b.mp3", -1, 0);
    AppendEntry("http://radio.invalid/s", "Radio", -1, 1);
    std::string target = dir / "out.m3u";

    EXPECT_EQ(WriteM3U(target.c_str()), 0);
    EXPECT_EQ(ReadFile(target),
              "#EXTM3U\r\n#EXTINF:200,Song A\r\nC:\\music\\a.mp3\r\nC:\\music\\b.mp3\r\n"
              "#EXTINF:-1,Radio\r\nhttp://radio.invalid/s\r\n");

    // An empty list still saves as the header alone. Saving over the longer file from above also
    // shows that no old tail remains.
    ClearEntries();
    EXPECT_EQ(WriteM3U(target.c_str()), 0);
    EXPECT_EQ(ReadFile(target), "#EXTM3U\r\n");
}

// The lines are written as a text-mode stream would write them, also for unusual values.
TEST_F(M3UFileTest, WritesLineFeedsInsideTitlesAndExtremeLengthsAsTextModeWould) {
    // INT_MIN has no positive counterpart in an int, so number formatting that simply negates the
    // value would overflow here.
    AppendEntry("C:\\x.mp3", "two\nlines", INT_MIN, 1);
    std::string target = dir / "odd.m3u";
    EXPECT_EQ(WriteM3U(target.c_str()), 0);
    EXPECT_EQ(ReadFile(target), "#EXTM3U\r\n#EXTINF:-2147483648,two\r\nlines\r\nC:\\x.mp3\r\n");
}

TEST_F(M3UFileTest, WrittenPlaylistReadsBack) {
    AppendEntry((dir / "song.mp3").c_str(), "Song A", 200, 1);
    AppendEntry((dir / "other.mp3").c_str(), "other", -1, 0);
    std::string target = dir / "round.m3u";
    ASSERT_EQ(WriteM3U(target.c_str()), 0);

    ClearEntries();
    EXPECT_EQ(ReadM3U(target.c_str()), 0);
    // The second entry was saved without a title line, so its title "other" is not expected back,
    // just its name.
    EXPECT_EQ(PlaylistEntries(),
              (std::vector<EntryValues>{WithInfo(dir / "song.mp3", "Song A", 200), ByName(dir / "other.mp3")}));
}

TEST_F(M3UFileTest, WritingRestoresThePosition) {
    ExpectWritingRestoresThePosition([](const char* name) { EXPECT_EQ(WriteM3U(name), 0); });
}

// A save that cannot complete keeps the user's playlist as it was and leaves no temporary file.
TEST_F(M3UFileTest, FailedSaveKeepsTheOldFile) {
    AppendEntry("C:\\new.mp3", "new", -1, 0);
    std::string folder = dir.MakeDir("saves");
    std::string readOnly = folder + "\\readonly.m3u";
    std::string locked = folder + "\\locked.m3u";
    WriteFile(readOnly, "old read-only\r\n");
    WriteFile(locked, "old locked\r\n");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    // Without FILE_SHARE_DELETE this handle stops others from deleting or replacing the file,
    // while opening it for writing stays allowed. A save that truncated the playlist in place
    // would therefore get through and destroy the old content.
    HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    EXPECT_EQ(WriteM3U(readOnly.c_str()), -1);
    EXPECT_EQ(WriteM3U(locked.c_str()), -1);
    EXPECT_EQ(WriteM3U((folder + "\\no such folder\\x.m3u").c_str()), -1);
    CloseHandle(holder);

    EXPECT_EQ(ReadFile(readOnly), "old read-only\r\n");
    EXPECT_EQ(ReadFile(locked), "old locked\r\n");
    EXPECT_EQ(FolderContent(folder), (std::vector<std::string>{"locked.m3u", "readonly.m3u"}));
    // DeleteFile refuses a file marked read-only, so the mark is taken off to let it be removed.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The temporary name needs 14 characters of room beyond the folder; where it has none, the
// save fails like an unwritable one instead of writing under some other name.
TEST_F(M3UFileTest, SaveInAFolderWithoutRoomForATemporaryNameFailsAndKeepsTheFile) {
    std::string folder = dir.Path();
    // Brings the folder path to exactly 250 characters. From 50, for example, steps of 41 lead to
    // 91, 132, 173 and 214, where another step would reach 255; the last folder then adds a
    // backslash and 35 letters. The target "\a.m3u" makes 256, which still fits, while a temporary
    // name would need 250 + 14 = 264.
    while (folder.size() + 41 < 250) {
        folder += "\\" + std::string(40, 'f');
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    folder += "\\" + std::string(250 - folder.size() - 1, 'g');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string target = folder + "\\a.m3u";
    ASSERT_LT(target.size(), 259u);
    WriteFile(target, "old\r\n");
    AppendEntry("C:\\new.mp3", "new", -1, 0);

    EXPECT_EQ(WriteM3U(target.c_str()), -1);
    EXPECT_EQ(ReadFile(target), "old\r\n");
    EXPECT_EQ(FolderContent(folder), std::vector<std::string>{"a.m3u"});
}

TEST_F(M3UFileTest, SaveReplacesAnExistingFileAndLeavesNothingElse) {
    std::string folder = dir.MakeDir("saves");
    std::string target = folder + "\\list.m3u";
    // The old content is far longer than the 21 bytes of the new playlist, so a save that merely
    // wrote over its start would leave a visible rest.
    WriteFile(target, std::string(5000, 'o'));
    AppendEntry("C:\\new.mp3", "new", -1, 0);

    EXPECT_EQ(WriteM3U(target.c_str()), 0);
    EXPECT_EQ(ReadFile(target), "#EXTM3U\r\nC:\\new.mp3\r\n");
    EXPECT_EQ(FolderContent(folder), std::vector<std::string>{"list.m3u"});
}

} // namespace
} // namespace testing_support
