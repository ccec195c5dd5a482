// What the tests of playlists at addresses share: one local HTTP server for the whole suite
// and the addresses of its paths.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include "tests/playlistfiles/local_http_server.h"
#include "tests/playlistfiles/playlist_fixture.h"

namespace testing_support {

class HttpTest : public PlaylistFileTest {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<LocalHttpServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    static std::string Url(const std::string& path) { return server_->Url(path); }
    // An address whose body is the given text.
    static std::string EchoUrl(const std::string& text) {
        std::string escaped;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
                escaped += static_cast<char>(c);
            } else {
                char code[4];
                wsprintfA(code, "%%%02X", c);
                escaped += code;
            }
        }
        return Url("/echo?body=" + escaped);
    }

    std::string local = dir / "fetched.txt";

private:
    static inline std::unique_ptr<LocalHttpServer> server_;
};

} // namespace testing_support
