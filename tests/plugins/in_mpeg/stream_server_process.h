// The stream server (tests/support/stream_server.py) as a process of a test, on 127.0.0.1:
// started by the constructor, stopped by its process id in the destructor; and where the
// stream fixtures made by stream_fixtures.sh lie.
#pragma once

#include <string>

#include "tests/playlistfiles/local_http_server.h"
#include "tests/support/test_support.h"

namespace stream_test {

inline std::string StreamFixture(const std::string& name) {
    return testing_support::BuiltFile("stream_fixtures\\" + name);
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Paths and journal: see the server's own description.
class StreamServer : public testing_support::LocalHttpServer {
public:
    StreamServer()
        : LocalHttpServer(TUNARI_STREAM_SERVER_SCRIPT,
                          "\"" + testing_support::UnixPath(StreamFixture("")) + "\"") {}

    // Waits (dispatching messages) until the server has seen the connection for path end.
    bool SawClosed(const std::string& path, DWORD timeoutMs = 10000) const {
        std::string line = "closed " + path + "\n";
        return testing_support::PumpMessagesUntil([&] { return Journal().find(line) != std::string::npos; },
                                                  timeoutMs);
    }
    // Waits until every connection the server took has ended.
    bool AllClosed(DWORD timeoutMs = 10000) const {
        return testing_support::PumpMessagesUntil([&] {
            std::string journal = Journal();
            return Count(journal, "open ") == Count(journal, "closed ");
        }, timeoutMs);
    }
    std::string Journal() const {
        std::string log = portFile() + ".log";
        return testing_support::FileExists(log) ? testing_support::ReadFile(log) : "";
    }
};

} // namespace stream_test
