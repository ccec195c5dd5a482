// The test HTTP server (tests/support/http_server.py) as a running process on 127.0.0.1:
// started by the constructor, stopped by its process id in the destructor.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace testing_support {

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path, e.g. Url("/status/404").
    std::string Url(const std::string& path) const;

protected:
    // Another server script that reports "PORT PID" first in its port file, with
    // moreArguments after the port file on its command line.
    LocalHttpServer(const std::string& script, const std::string& moreArguments);
    const std::string& portFile() const { return portFile_; }

private:
    TempDir folder_;
    std::string portFile_;
    int port_ = 0;
    unsigned long processId_ = 0;
};

// The Unix path of a Windows path, as wine maps it.
std::string UnixPath(const std::string& windowsPath);
// Starts a Unix program under wine's process creation (command line of Unix paths after the
// program's own "Z:" path); true when it was started.
bool StartUnixProgram(const std::string& unixProgram, const std::string& arguments);
// A port on 127.0.0.1 on which nothing listens.
int ClosedLoopbackPort();

} // namespace testing_support
