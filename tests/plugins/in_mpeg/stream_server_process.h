// The stream server (tests/support/stream_server.py) as a process of a test, on 127.0.0.1:
// started by the constructor, stopped by its process id in the destructor; and where the
// stream fixtures made by stream_fixtures.sh lie.
#pragma once

#include <cstdio>
#include <stdexcept>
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
class StreamServer {
public:
    StreamServer() : portFile_(folder_ / "port") {
        std::string media = testing_support::UnixPath(StreamFixture(""));
        std::string arguments = "\"" TUNARI_STREAM_SERVER_SCRIPT "\" \"" +
                                testing_support::UnixPath(portFile_) + "\" \"" + media + "\"";
        if (!testing_support::StartUnixProgram(TUNARI_PYTHON3, arguments))
            throw std::runtime_error("cannot start the stream server");
        if (!testing_support::PumpMessagesUntil([this] { return testing_support::FileExists(portFile_); }, 20000))
            throw std::runtime_error("the stream server did not report its port");
        if (std::sscanf(testing_support::ReadFile(portFile_).c_str(), "%d %lu", &port_, &processId_) != 2)
            throw std::runtime_error("unreadable port file");
    }
    ~StreamServer() { testing_support::StartUnixProgram("/bin/kill", std::to_string(processId_)); }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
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
        std::string log = portFile_ + ".log";
        return testing_support::FileExists(log) ? testing_support::ReadFile(log) : "";
    }

private:
    testing_support::TempDir folder_;
    std::string portFile_;
    int port_ = 0;
    unsigned long processId_ = 0;
};

} // namespace stream_test
