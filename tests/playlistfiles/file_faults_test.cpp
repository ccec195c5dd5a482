// Files that fail under the readers, writers and the fetch: a read-only file system, a full
// one (both made by small_disks.sh), and a playlist taken away while it is being read. No
// failed save ever loses the playlist that was there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "playlistfiles/fetch.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/pls.h"
#include "tests/playlistfiles/http_fixture.h"

namespace testing_support {
namespace {

using Statuses = std::vector<std::pair<int, int>>;

// What small_disks.sh puts on the read-only file system; the disk-full test writes the same.
const std::string kOldM3U = "#EXTM3U\r\nC:\\old.mp3\r\n";
const std::string kOldPls = "[playlist]\r\nFile1=C:\\old.mp3\r\nNumberOfEntries=1\r\nVersion=2\r\n";

std::string WindowsPathOfUnixPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class SmallDiskTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        const char* root = std::getenv("TUNARI_SMALL_DISKS");
        if (!root) GTEST_SKIP() << "TUNARI_SMALL_DISKS is not set (ctest sets it after making the file systems)";
        std::string folder = WindowsPathOfUnixPath(root);
        std::string status = FileExists(folder + "\\status") ? ReadFile(folder + "\\status") : "no status file";
        if (status.rfind("ready", 0) != 0) GTEST_SKIP() << status;
        full = folder + "\\full";
        readOnly = folder + "\\readonly";
        for (int i = 0; i < 200; ++i) {
            std::string name = "C:\\music\\" + std::string(100, 'n') + std::to_string(i) + ".mp3";
            AppendEntry(name.c_str(), "New title", 100 + i, 1);
        }
    }

    void UseDownloadFile(const std::string& path) {
        CopyText(gEngine.downloadFile, sizeof gEngine.downloadFile, path.c_str());
    }

    std::string full;
    std::string readOnly;
};

using ReadOnlyDiskTest = SmallDiskTest;

TEST_F(ReadOnlyDiskTest, DownloadFolderUnwritableFailsWith205) {
    std::string download = readOnly + "\\download.tmp";
    EXPECT_EQ(FetchToFile(EchoUrl("song.mp3\n").c_str(), download.c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {205, 0}}));
    EXPECT_FALSE(FetchRunning());

    notices.Clear();
    UseDownloadFile(download);
    EXPECT_EQ(ReadM3U(EchoUrl("song.mp3\n").c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {205, 0}}));
    EXPECT_EQ(EntryCount(), 200);
    EXPECT_EQ(FolderContent(readOnly), (std::vector<std::string>{"old.m3u", "old.pls"}));
}

TEST_F(ReadOnlyDiskTest, SavesFailAndKeepTheOldPlaylists) {
    EXPECT_EQ(WriteM3U((readOnly + "\\old.m3u").c_str()), -1);
    EXPECT_EQ(WriteM3U((readOnly + "\\new.m3u").c_str()), -1);
    WritePLS((readOnly + "\\old.pls").c_str());
    WritePLS((readOnly + "\\new.pls").c_str());
    EXPECT_EQ(ReadFile(readOnly + "\\old.m3u"), kOldM3U);
    EXPECT_EQ(ReadFile(readOnly + "\\old.pls"), kOldPls);
    EXPECT_EQ(FolderContent(readOnly), (std::vector<std::string>{"old.m3u", "old.pls"}));
}

// A PLS file marked read-only is left as it was, as the M3U writer leaves one.
TEST_F(SmallDiskTest, PlsSaveOntoAReadOnlyFileKeepsIt) {
    std::string target = dir / "readonly.pls";
    WriteFile(target, kOldPls);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    WritePLS(target.c_str());
    EXPECT_EQ(ReadFile(target), kOldPls);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Fills the file system of path's folder with the file at path; the error of the write that
// no longer fit, or 0 when every write fitted.
DWORD FillDiskWith(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    std::string block(4096, 'f');
    DWORD error = 0;
    for (int i = 0; i < 1024 && !error; ++i) {
        DWORD written = 0;
        if (!::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) error = GetLastError();
        else if (written < block.size()) error = ERROR_DISK_FULL;
    }
    CloseHandle(file);
    return error;
}

// Gives back the last 4 KB of the file at path: room for a small file, not for a playlist
// of 30 KB.
void FreeOnePage(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, -4096, nullptr, FILE_END);
    SetEndOfFile(file);
    CloseHandle(file);
}

using FullDiskTest = SmallDiskTest;

// The one test on the full file system (tests run in parallel, and this one fills it).
TEST_F(FullDiskTest, FailedWritesKeepTheOldPlaylistsAndLeaveNothingBehind) {
    const std::string oldM3U = full + "\\old.m3u";
    const std::string oldPls = full + "\\old.pls";
    const std::string filler = full + "\\filler";
    const std::string download = full + "\\download.tmp";
    struct Cleanup {
        std::string folder;
        ~Cleanup() {
            for (const std::string& name : FolderContent(folder)) DeleteFileA((folder + "\\" + name).c_str());
        }
    } cleanup{full};
    WriteFile(oldM3U, kOldM3U);
    WriteFile(oldPls, kOldPls);
    ASSERT_EQ(FillDiskWith(filler), static_cast<DWORD>(ERROR_DISK_FULL));
    const std::vector<std::string> before = FolderContent(full);

    EXPECT_EQ(WriteM3U(oldM3U.c_str()), -1);
    EXPECT_EQ(ReadFile(oldM3U), kOldM3U);
    WritePLS(oldPls.c_str());
    EXPECT_EQ(ReadFile(oldPls), kOldPls);
    EXPECT_EQ(FolderContent(full), before);

    // Room for the copy of the old file, not for the new content: the writes fail part way.
    FreeOnePage(filler);
    EXPECT_EQ(WriteM3U(oldM3U.c_str()), -1);
    EXPECT_EQ(ReadFile(oldM3U), kOldM3U);
    WritePLS(oldPls.c_str());
    EXPECT_EQ(ReadFile(oldPls), kOldPls);
    EXPECT_EQ(FolderContent(full), before);

    // A download that no longer fits is a broken copy, and the reader removes what it wrote.
    std::string largeBody = Url("/large?lines=100");
    EXPECT_EQ(FetchToFile(largeBody.c_str(), download.c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}}));
    notices.Clear();
    UseDownloadFile(download);
    EXPECT_EQ(ReadM3U(largeBody.c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}}));
    EXPECT_FALSE(FileExists(download));
    EXPECT_FALSE(FetchRunning());

    // With room again, the same saves succeed: the space was what they lacked.
    DeleteFileA(filler.c_str());
    EXPECT_EQ(WriteM3U(oldM3U.c_str()), 0);
    EXPECT_EQ(ReadFile(oldM3U).rfind("#EXTM3U\r\n#EXTINF:100,New title\r\n", 0), 0u);
    WritePLS(oldPls.c_str());
    EXPECT_NE(ReadFile(oldPls).find("NumberOfEntries=200\r\n"), std::string::npos);
}

using VanishingPlaylistTest = PlaylistFileTest;

// The reader holds the playlist open without delete sharing, so the platform refuses to
// delete it; a second handle can still cut it to nothing, and the Unix side can unlink it.
// Both happen once the reader has added its first entry (line 1,000), so the file is open,
// well before it is through the 200,000 lines. (Entering the playlist's folder comes before
// the open, so it could not tell.)
TEST_F(VanishingPlaylistTest, PlaylistCutAndUnlinkedWhileBeingRead) {
    std::string folder = dir.MakeDir("reading");
    std::string playlist = folder + "\\list.m3u";
    std::string content;
    for (int i = 0; i < 200000; ++i) content += i % 1000 == 999 ? "..\\song.mp3\n" : "missing" + std::to_string(i) + ".mp3\n";
    WriteFile(playlist, content);
    std::string unixPlaylist = UnixPath(playlist);

    bool deleteRefused = false;
    bool cut = false;
    std::thread remover([&] {
        // The count is read across threads on purpose: one aligned int, only ever growing here.
        for (int i = 0; i < 20000 && EntryCount() == 0; ++i) Sleep(1);
        deleteRefused = !DeleteFileA(playlist.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION;
        HANDLE file = CreateFileA(playlist.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            cut = SetEndOfFile(file) != FALSE;
            CloseHandle(file);
        }
        StartUnixProgram("/bin/rm", "-f \"" + unixPlaylist + "\"");
    });
    int result = ReadM3U(playlist.c_str());
    remover.join();

    EXPECT_TRUE(deleteRefused);
    EXPECT_TRUE(cut);
    EXPECT_EQ(result == 0, EntryCount() > 0);
    EXPECT_LT(EntryCount(), 200) << "the read ended before the playlist was cut";
    for (const EntryValues& entry : PlaylistEntries()) EXPECT_EQ(entry.filename, dir / "song.mp3");
    EXPECT_TRUE(PumpMessagesUntil([&] { return !FileExists(playlist); }, 10000));
}

} // namespace
} // namespace testing_support
