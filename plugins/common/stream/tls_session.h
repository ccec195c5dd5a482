// TLS through the platform's Schannel over a socket the caller owns (so that shutting that
// socket down ends any wait at once): the handshake rounds with the server's name sent (SNI),
// the server's chain checked by the platform's chain engine, then records sealed and opened.
// The chain is checked by us, not by Schannel: its own trust status (which tells a partial
// chain even where the SSL policy says nothing) and the SSL policy with the host name.
#pragma once

#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <security.h>
#include <schannel.h>

#include <cstdint>
#include <string>

// How a TLS session reaches the socket. Receive results as StreamConnection::Receive.
class RawChannel {
public:
    virtual ~RawChannel() = default;
    virtual bool SendRaw(const char* data, size_t size) = 0;
    virtual int ReceiveRaw(char* buffer, int size, DWORD timeoutMs) = 0;
};

class TlsSession {
public:
    TlsSession() = default;
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // The handshake with host over channel, then the certificate checks. 0 when the session
    // is ready, else a StartFailure; -2 when the channel was interrupted.
    int Handshake(RawChannel& channel, const std::string& host, DWORD deadline);
    bool Send(RawChannel& channel, const std::string& data);
    // As StreamConnection::Receive; -4 for a record that does not open.
    int Receive(RawChannel& channel, uint8_t* out, int size, DWORD timeoutMs);

private:
    int CheckCertificate(const std::string& host);
    // Opens the record at the front of what arrived: 1 opened (plaintext may be empty),
    // 0 more bytes needed, -1 the server ended the session, -4 bad.
    int OpenRecord();

    CredHandle credentials_ = {};
    CtxtHandle context_ = {};
    bool haveCredentials_ = false;
    bool haveContext_ = false;
    SecPkgContext_StreamSizes sizes_ = {};
    std::string sealed_;   // bytes received and not yet opened
    std::string plain_;    // opened and not yet read
    size_t plainRead_ = 0;
    bool ended_ = false;
};
