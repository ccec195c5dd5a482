// What the playlist-file tests share: a temporary folder with a few existing song files, the
// notice window, an empty playlist before each case, and the playlist read back as values.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/text.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "tests/playlistfiles/notice_window.h"
#include "tests/support/test_support.h"

namespace testing_support {

struct EntryValues {
    std::string filename;
    std::string title;
    int length;
    int hasInfo;
    bool operator==(const EntryValues& other) const {
        return filename == other.filename && title == other.title && length == other.length &&
               hasInfo == other.hasInfo;
    }
};

inline std::ostream& operator<<(std::ostream& out, const EntryValues& entry) {
    return out << "{" << entry.filename << ", \"" << entry.title << "\", " << entry.length << ", hasInfo "
               << entry.hasInfo << "}";
}

inline std::vector<EntryValues> PlaylistEntries() {
    std::vector<EntryValues> entries;
    for (int index = 0; index < EntryCount(); ++index) {
        char filename[kFileNameSize];
        char title[kFileTitleSize];
        CopyEntry(index, filename, title);
        entries.push_back({filename, title, EntryLength(index), EntryHasInfo(index)});
    }
    return entries;
}

// The names in a folder, as the search returns them.
inline std::vector<std::string> FolderContent(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

inline std::string CurrentDirectory() {
    char path[MAX_PATH];
    GetCurrentDirectoryA(sizeof path, path);
    return path;
}

class PlaylistFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearEntries();
        for (const char* name : {"song.mp3", "other.mp3", "other.m3u"}) WriteFile(dir / name, "audio");
        WriteFile(dir.MakeDir("sub") + "\\deep.mp3", "audio");
        CopyText(gEngine.downloadFile, sizeof gEngine.downloadFile, (dir / "download.tmp").c_str());
    }
    void TearDown() override {
        SetCurrentDirectoryA(startDirectory_.c_str());
        ClearEntries();
    }

    // An entry added by name with no decoder loaded: its full path is its title.
    static EntryValues ByName(const std::string& path) {
        char title[kFileTitleSize];
        CopyText(title, sizeof title, path.c_str());
        return {path, CleanTitle(title), -1, gSettings.readInfoOnAdd == 1 ? 1 : 0};
    }
    static EntryValues WithInfo(const std::string& path, const std::string& title, int length) {
        return {path, title, length, 1};
    }

    // A writer leaves the position where it was; a position of -1 comes back as 0.
    void ExpectWritingRestoresThePosition(const std::function<void(const char*)>& write) {
        for (const char* name : {"C:\\a.mp3", "C:\\b.mp3", "C:\\c.mp3"}) AppendEntry(name, name, -1, 0);
        SetPlaylistPosition(2);
        write((dir / "position").c_str());
        EXPECT_EQ(MovePlaylistPosition(0), 2);

        ClearEntries();
        AppendEntry("C:\\a.mp3", "a", -1, 0);
        DeleteCurrentEntry();
        AppendEntry("C:\\b.mp3", "b", -1, 0);
        ASSERT_EQ(MovePlaylistPosition(0), -1);
        write((dir / "position").c_str());
        EXPECT_EQ(MovePlaylistPosition(0), 0);
    }

    TempDir dir;
    NoticeWindow notices;

private:
    std::string startDirectory_ = CurrentDirectory();
};

// One expected entry: a name relative to the test folder (or an address), and either a
// title and length from the playlist, or none (added by name).
struct ExpectedEntry {
    const char* name;
    const char* title; // null: added by name
    int length;
};

// A playlist file written by the test, and what reading it must give.
struct PlaylistCase {
    const char* label;
    std::string content;
    int result;
    std::vector<ExpectedEntry> entries;
    std::vector<int> events;
};

inline std::ostream& operator<<(std::ostream& out, const PlaylistCase& c) { return out << c.label; }

inline std::string CaseLabel(const ::testing::TestParamInfo<PlaylistCase>& info) { return info.param.label; }

class PlaylistCaseTest : public PlaylistFileTest, public ::testing::WithParamInterface<PlaylistCase> {
protected:
    void ExpectReadAsTheCaseSays(const char* fileName, int (*read)(const char*)) {
        const PlaylistCase& c = GetParam();
        std::string playlist = dir / fileName;
        WriteFile(playlist, c.content);
        std::vector<EntryValues> expected;
        for (const ExpectedEntry& e : c.entries) {
            std::string path = std::string(e.name).find("://") != std::string::npos ? e.name : dir / e.name;
            expected.push_back(e.title ? WithInfo(path, e.title, e.length) : ByName(path));
        }

        EXPECT_EQ(read(playlist.c_str()), c.result);
        EXPECT_EQ(PlaylistEntries(), expected);
        EXPECT_EQ(notices.Events(), c.events);
    }
};

} // namespace testing_support
