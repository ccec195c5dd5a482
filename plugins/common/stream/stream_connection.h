// One connection of a stream: the host name looked up on a thread nobody waits for, a TCP
// socket of our own, and TLS over it for https. Interrupt(), from any thread, ends every
// wait at once (a lookup that has not returned is left behind) and keeps later ones from
// starting.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/stream/tls_session.h"

class StreamConnection : private RawChannel {
public:
    StreamConnection();
    ~StreamConnection();
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    // Connects to host:port before deadline (and, with tls, makes the handshake and checks
    // the certificate for host). 0 when connected, -2 when interrupted, else a StartFailure.
    // Closes the connection made before.
    int Open(const std::string& host, int port, bool tls, DWORD deadline);
    bool Send(const std::string& data);
    // Reads what has arrived: > 0 bytes, 0 closed by the server, -1 broken, -2 interrupted,
    // -3 timed out, -4 a TLS record that does not open.
    int Receive(uint8_t* buffer, int size, DWORD timeoutMs);
    void Close();
    void Interrupt();
    bool Interrupted();

private:
    bool SendRaw(const char* data, size_t size) override;
    int ReceiveRaw(char* buffer, int size, DWORD timeoutMs) override;
    int Connect(const sockaddr_in& target, DWORD deadline);

    CRITICAL_SECTION lock_; // the socket's opening and closing, so that Interrupt() may shut it
    SOCKET socket_ = INVALID_SOCKET;
    bool interrupted_ = false;
    HANDLE interruptedEvent_; // manual-reset, set by Interrupt()
    bool winsock_ = false;
    DWORD receiveTimeout_ = 0; // the socket's SO_RCVTIMEO as last set
    std::unique_ptr<TlsSession> tls_;
};
