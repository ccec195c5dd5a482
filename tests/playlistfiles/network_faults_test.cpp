// Servers that misbehave: each fetch ends with the statuses and result given here, within a
// bounded wait, and leaves the fetch free for the next one.
#include <gtest/gtest.h>

#include <optional>

#include "playlistfiles/fetch.h"
#include "playlistfiles/m3u.h"
#include "tests/playlistfiles/http_fixture.h"

namespace testing_support {
namespace {

using Statuses = std::vector<std::pair<int, int>>;

// The fetch's own time-out is 30 s; a fetch still running long after that hangs.
constexpr DWORD kFetchWaitLimitMs = 75 * 1000;

// Runs FetchToFile on a thread of its own, so that a fetch that never returns cannot hang the
// test, while this thread delivers the statuses the fetch sends to the notice window. Empty
// when the fetch did not return within limitMs (its thread is then left to the process end).
struct FetchJob {
    std::string address;
    std::string local;
    int result;
};

DWORD WINAPI RunFetchJob(void* parameter) {
    auto* job = static_cast<FetchJob*>(parameter);
    job->result = FetchToFile(job->address.c_str(), job->local.c_str());
    return 0;
}

std::optional<int> FetchWithin(const std::string& address, const std::string& local, DWORD limitMs) {
    auto* job = new FetchJob{address, local, -1};
    HANDLE thread = CreateThread(nullptr, 0, RunFetchJob, job, 0, nullptr);
    if (!thread) {
        delete job;
        return std::nullopt;
    }
    bool ended = PumpMessagesUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, limitMs);
    CloseHandle(thread);
    if (!ended) return std::nullopt;
    int result = job->result;
    delete job;
    return result;
}

struct NetworkFault {
    const char* label;
    const char* path;
    int result;
    Statuses statuses;
    const char* body; // what the local file holds afterwards; null: not checked
};

std::ostream& operator<<(std::ostream& out, const NetworkFault& fault) { return out << fault.label; }

const Statuses kCopied{{200, 0}, {201, 0}, {203, 0}, {204, 0}};
const Statuses kBrokenBody{{200, 0}, {201, 0}, {203, 0}};
const Statuses kNotOpened{{200, 0}, {201, 0}, {206, 0}};

const NetworkFault kFaults[] = {
    {"ConnectionResetMidBody", "/cut-reset", 1, kBrokenBody, nullptr},
    // WinInet under wine ends a chunked body whose connection closed before its last chunk
    // exactly as a complete one, so no fetch through it can tell the two apart.
    {"ChunkedBodyCutShortLooksComplete", "/cut-chunked", 0, kCopied, nullptr},
    // WinInet takes an answer without a status line as an HTTP/0.9 body with status 200.
    {"GarbageIsTakenAsABody", "/garbage", 0, kCopied, nullptr},
    {"RedirectIsFollowed", "/redirect?to=/echo%3Fbody%3Dmoved", 0, kCopied, "moved"},
    {"RedirectsAreFollowedInTurn", "/redirect?to=/redirect%3Fto%3D/echo%253Fbody%253Dtwice", 0, kCopied, "twice"},
    {"RedirectToMissingPage", "/redirect?to=/status/404", 1, {{200, 0}, {201, 0}, {202, 404}}, nullptr},
    {"RedirectLoopEndsAsItsStatus", "/redirect-loop", 1, {{200, 0}, {201, 0}, {202, 302}}, nullptr},
    {"SilentServer", "/stall", 1, kNotOpened, nullptr},
    {"SilentAfterRedirect", "/redirect?to=/stall", 1, kNotOpened, nullptr},
    {"SilentInTheBody", "/stall-body", 1, kBrokenBody, nullptr},
};

class NetworkFaultTest : public HttpTest, public ::testing::WithParamInterface<NetworkFault> {
protected:
    // The fetch is free again: not running, and the next one succeeds.
    void ExpectTheNextFetchWorks() {
        EXPECT_FALSE(FetchRunning());
        notices.Clear();
        EXPECT_EQ(FetchToFile(EchoUrl("again").c_str(), local.c_str()), 0);
        EXPECT_EQ(ReadFile(local), "again");
        EXPECT_EQ(notices.Statuses(), kCopied);
    }
};

TEST_P(NetworkFaultTest, EndsWithTheStatusesOfItsFault) {
    const NetworkFault& fault = GetParam();
    std::optional<int> result = FetchWithin(Url(fault.path), local, kFetchWaitLimitMs);
    ASSERT_TRUE(result.has_value()) << "the fetch did not return";
    EXPECT_EQ(*result, fault.result);
    EXPECT_EQ(notices.Statuses(), fault.statuses);
    if (fault.body) {
        EXPECT_EQ(ReadFile(local), fault.body);
    }
    ExpectTheNextFetchWorks();
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<NetworkFault>& info) { return info.param.label; });

TEST_F(NetworkFaultTest, GarbageReadAsAPlaylistYieldsNothing) {
    EXPECT_EQ(ReadM3U(Url("/garbage").c_str()), 1);
    EXPECT_EQ(notices.Events(), std::vector<int>{105});
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
    ExpectTheNextFetchWorks();
}

// A body of 50 MB arrives whole, and reading it as a playlist ends with its one entry.
constexpr int kLargeLines = 50 * 1024 * 1024 / 292;

std::string LargeBody() {
    std::string line = "#" + std::string(290, 'x') + "\n";
    std::string body;
    body.reserve(static_cast<size_t>(kLargeLines) * line.size() + 16);
    for (int i = 0; i < kLargeLines; ++i) body += line;
    return body + "song.mp3\n";
}

using LargeBodyTest = NetworkFaultTest;

TEST_F(LargeBodyTest, FiftyMegabytesArriveWhole) {
    std::string address = Url("/large?lines=" + std::to_string(kLargeLines));
    std::optional<int> result = FetchWithin(address, local, kFetchWaitLimitMs);
    ASSERT_TRUE(result.has_value()) << "the fetch did not return";
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(notices.Statuses(), kCopied);
    EXPECT_TRUE(ReadFile(local) == LargeBody()) << "the local file differs from the body sent";
    ExpectTheNextFetchWorks();
}

TEST_F(LargeBodyTest, FiftyMegabytePlaylistReadsToItsOneEntry) {
    EXPECT_EQ(ReadM3U(Url("/large?lines=" + std::to_string(kLargeLines)).c_str()), 0);
    EXPECT_EQ(PlaylistEntries(), std::vector<EntryValues>{ByName(dir / "song.mp3")});
    EXPECT_FALSE(FileExists(gEngine.downloadFile));
    ExpectTheNextFetchWorks();
}

} // namespace
} // namespace testing_support
