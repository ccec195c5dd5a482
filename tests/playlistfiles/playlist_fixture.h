// What the playlist-file tests share: a temporary folder with a few existing song files, the
// notice window, an empty playlist before each case, and the playlist read back as values.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/text.h"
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

    TempDir dir;
    NoticeWindow notices;

private:
    std::string startDirectory_ = CurrentDirectory();
};

} // namespace testing_support
