/*
 * Runs downloads against a local HTTP server and checks the return value, the file written and the
 * sequence of status notices. The first group calls FetchToFile directly: 200 and 201 open each
 * run, then 202 reports a refused status, 203 an accepted one, 204 completion, 205 a local file
 * that can't be created and 206 a failed connection. The second group passes addresses to ReadM3U
 * and ReadPLS, which fetch into the engine's download file, read it and delete it. Handlers run
 * while a fetch is in progress, so nested calls are tested in both groups.
 */
#include <gtest/gtest.h>

#include "core/codes.h"
#include "playlistfiles/fetch.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/pls.h"
#include "tests/playlistfiles/http_fixture.h"

namespace testing_support {
namespace {

using Statuses = std::vector<std::pair<int, int>>;

using FetchTest = HttpTest;

TEST_F(FetchTest, GoodDownloadCopiesTheBody) {
    // Much longer than the new body, so old bytes left behind would show in the comparison.
    WriteFile(local, std::string(10000, 'o')); // an existing file is emptied first
    EXPECT_EQ(FetchToFile(EchoUrl("hello").c_str(), local.c_str()), 0);
    EXPECT_EQ(ReadFile(local), "hello");
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {204, 0}}));
    EXPECT_FALSE(FetchRunning());
}

TEST_F(FetchTest, EmptyBodyGivesAnEmptyFile) {
    EXPECT_EQ(FetchToFile(Url("/empty").c_str(), local.c_str()), 0);
    EXPECT_EQ(ReadFile(local), "");
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {204, 0}}));
}

TEST_F(FetchTest, OnlyStatus200CountsAsSuccess) {
    for (int status : {404, 206, 304}) {
        SCOPED_TRACE(status);
        // Without this the notices of the previous status would still be in the list.
        notices.Clear();
        EXPECT_EQ(FetchToFile(Url("/status/" + std::to_string(status)).c_str(), local.c_str()), 1);
        EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {202, status}}));
        // The local file is not created before the status has been accepted.
        EXPECT_FALSE(FileExists(local));
    }
}

TEST_F(FetchTest, UnreadableStatusFailsWith202AndZero) {
    EXPECT_EQ(FetchToFile(Url("/bad-status").c_str(), local.c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {202, 0}}));
}

TEST_F(FetchTest, UnreachableAddressFailsWith206) {
    std::string address = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/list.m3u";
    EXPECT_EQ(FetchToFile(address.c_str(), local.c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {206, 0}}));
    EXPECT_FALSE(FetchRunning());
}

TEST_F(FetchTest, UncreatableLocalFileFailsWith205) {
    std::string unwritable = dir / "no such folder\\file.txt";
    EXPECT_EQ(FetchToFile(EchoUrl("hello").c_str(), unwritable.c_str()), 1);
    // 203 comes before 205: the server's answer is accepted first, and only then is the local file
    // opened.
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {205, 0}}));
}

TEST_F(FetchTest, BodyCutShortIsAFailure) {
    EXPECT_EQ(FetchToFile(Url("/cut").c_str(), local.c_str()), 1);
    // No further code follows 203 here, so only the return value tells a cut body from one still
    // being copied.
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}}));
    EXPECT_FALSE(FetchRunning());
}

TEST_F(FetchTest, SecondFetchFromAStatusHandlerReturnsAtOnce) {
    std::vector<int> nestedResults;
    std::string nestedLocal = dir / "nested.txt";
    notices.onNotice = [&](const Notice& notice) {
        if (notice.message == kMsgStatus && notice.code == 201) {
            EXPECT_TRUE(FetchRunning());
            nestedResults.push_back(FetchToFile(EchoUrl("nested").c_str(), nestedLocal.c_str()));
        }
    };
    EXPECT_EQ(FetchToFile(EchoUrl("outer").c_str(), local.c_str()), 0);
    EXPECT_EQ(nestedResults, std::vector<int>{1});
    // The nested call returns 1 without sending a notice of its own, so the list shows the outer
    // fetch alone.
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {203, 0}, {204, 0}}));
    EXPECT_EQ(ReadFile(local), "outer");
    EXPECT_FALSE(FileExists(nestedLocal));
}

using AddressTest = HttpTest;

TEST_F(AddressTest, M3UAtAnAddressResolvesNamesBesideTheDownloadFile) {
    // The #EXTINF line applies to song.mp3 alone. The name not-there.mp3 yields no entry, and the
    // one in the subfolder is added by name without title or length.
    std::string body = "#EXTM3U\n#EXTINF:5,Fetched\nsong.mp3\nnot-there.mp3\nsub\\deep.mp3\n";
    EXPECT_EQ(ReadM3U(EchoUrl(body).c_str()), 0);
    EXPECT_EQ(PlaylistEntries(),
              (std::vector<EntryValues>{WithInfo(dir / "song.mp3", "Fetched", 5), ByName(dir / "sub\\deep.mp3")}));
    EXPECT_EQ(CurrentDirectory(), dir.Path());
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
}

TEST_F(AddressTest, PLSAtAnAddress) {
    std::string body = "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nTitle1=Fetched\nLength1=6\nVersion=2\n";
    EXPECT_EQ(ReadPLS(EchoUrl(body).c_str()), 0);
    EXPECT_EQ(PlaylistEntries(), std::vector<EntryValues>{WithInfo(dir / "song.mp3", "Fetched", 6)});
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
}

TEST_F(AddressTest, EmptyBodyIsAnEmptyPlaylist) {
    // The fetch itself succeeds here; the failure comes from reading a playlist with nothing in
    // it, which is reported as event 106.
    EXPECT_EQ(ReadM3U(Url("/empty").c_str()), 1);
    EXPECT_EQ(notices.Events(), std::vector<int>{106});
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
}

TEST_F(AddressTest, FailedFetchDeletesTheDownloadFile) {
    // A leftover file makes the difference visible: the failed fetch must remove it, not leave old
    // content to be read as a playlist.
    WriteFile(gEngine.downloadFile, "left from before");
    EXPECT_EQ(ReadM3U(Url("/status/404").c_str()), 1);
    EXPECT_EQ(notices.Statuses(), (Statuses{{200, 0}, {201, 0}, {202, 404}}));
    // A failed fetch is reported by its status notices only, with no playlist event on top.
    EXPECT_TRUE(notices.Events().empty());
    EXPECT_FALSE(FileExists(gEngine.downloadFile));

    WriteFile(gEngine.downloadFile, "left from before");
    EXPECT_EQ(ReadPLS(Url("/status/404").c_str()), 1);
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
}

// A script starting another playlist read from a handler of the first must not destroy the
// download the first one is about to read.
TEST_F(AddressTest, NestedReadFromAHandlerKeepsTheRunningDownload) {
    std::vector<int> nestedResults;
    notices.onNotice = [&](const Notice& notice) {
        // At 204 the body is on disk but the outer read has not opened it yet, the moment when a
        // nested download would overwrite it.
        if (notice.message == kMsgStatus && notice.code == 204) {
            nestedResults.push_back(ReadM3U(EchoUrl("other.mp3\n").c_str()));
            nestedResults.push_back(ReadPLS(EchoUrl("[playlist]\nNumberOfEntries=1\nFile1=other.mp3\n").c_str()));
        }
    };
    EXPECT_EQ(ReadM3U(EchoUrl("song.mp3\n").c_str()), 0);
    EXPECT_EQ(nestedResults, (std::vector<int>{1, 1}));
    // Only the outer playlist's entry is there, so neither nested read added other.mp3.
    EXPECT_EQ(PlaylistEntries(), std::vector<EntryValues>{ByName(dir / "song.mp3")});
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
}

} // namespace
} // namespace testing_support
