// The stream server (tests/support/stream_server.py) as a process of a test, on 127.0.0.1:
// started by the constructor, stopped by its process id in the destructor, with its TLS
// ports; where the stream fixtures made by stream_fixtures.sh lie; and the test CA made
// by tls_certificates.sh, added to this wine prefix's current-user Root store.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <sstream>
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

inline std::string CertificateFile(const std::string& name) {
    return testing_support::BuiltFile("tls_certificates\\" + name);
}

// Adds the test CA to the current user's Root store through the platform's certificate
// functions, as a user who trusts it would; the machine's own trust store is never touched.
inline void TrustTestAuthority() {
    std::string der = testing_support::ReadFile(CertificateFile("ca.der"));
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root) throw std::runtime_error("the current user's Root store does not open");
    BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                  DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    if (!added) throw std::runtime_error("the test CA was not added to the Root store");
}

// Paths and journal: see the server's own description.
class StreamServer : public testing_support::LocalHttpServer {
public:
    StreamServer()
        : LocalHttpServer(TUNARI_STREAM_SERVER_SCRIPT,
                          "\"" + testing_support::UnixPath(StreamFixture("")) + "\" \"" +
                              testing_support::UnixPath(CertificateFile("")) + "\"") {}

    // "https://localhost:PORT" followed by path, on the TLS port of shape ("trusted",
    // "self-signed", "expired", "wrong-name", "unknown-issuer", "tls-stall", "tls-cut").
    std::string TlsUrl(const std::string& shape, const std::string& path) const {
        std::istringstream fields(testing_support::ReadFile(portFile()));
        std::string field;
        while (fields >> field)
            if (field.compare(0, shape.size() + 1, shape + "=") == 0)
                return "https://localhost:" + field.substr(shape.size() + 1) + path;
        throw std::runtime_error("the stream server has no TLS port " + shape);
    }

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
