#include "plugins/common/stream/stream_connection.h"

#include <ws2tcpip.h>

#include <cstring>

#include "plugins/common/scoped_lock.h"
#include "plugins/common/stream/stream_codes.h"

namespace {

// How often a connecting thread looks at the interrupt flag between socket events.
constexpr DWORD kPollMs = 50;

DWORD Remaining(DWORD deadline) {
    LONG left = LONG(deadline - GetTickCount());
    return left > 0 ? DWORD(left) : 0;
}

// A name lookup, shared by the thread that asks and the thread that runs it; the last one
// to let go frees it. The resolver may take far longer than a Stop may wait, so the asker
// can leave, and the lookup's thread holds the module loaded until it returns.
struct Lookup {
    LONG holders = 2;
    std::string host;
    std::string service;
    HANDLE done = nullptr;
    HMODULE module = nullptr;
    int result = kFailNotResolved;
    sockaddr_in address = {};
};

void Release(Lookup* lookup) {
    if (InterlockedDecrement(&lookup->holders) != 0) return;
    CloseHandle(lookup->done);
    delete lookup;
}

DWORD WINAPI RunLookup(void* context) {
    Lookup* lookup = static_cast<Lookup*>(context);
    WSADATA data;
    bool winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (winsock && getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &found) == 0 && found &&
        found->ai_addrlen >= sizeof lookup->address) {
        std::memcpy(&lookup->address, found->ai_addr, sizeof lookup->address);
        lookup->result = 0;
    }
    if (found) freeaddrinfo(found);
    if (winsock) WSACleanup();
    SetEvent(lookup->done);
    HMODULE module = lookup->module;
    Release(lookup);
    FreeLibraryAndExitThread(module, 0);
}

// The address of host: a dotted IPv4 address at once, a name through a lookup thread.
// 0 when found, -2 when interrupted, else a StartFailure.
int LookUp(const std::string& host, int port, HANDLE interrupted, DWORD deadline, sockaddr_in& out) {
    unsigned long numeric = inet_addr(host.c_str());
    if (numeric != INADDR_NONE) {
        out = {};
        out.sin_family = AF_INET;
        out.sin_port = htons(u_short(port));
        out.sin_addr.s_addr = numeric;
        return 0;
    }
    Lookup* lookup = new Lookup;
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!lookup->done ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&RunLookup),
                            &lookup->module)) {
        if (lookup->done) CloseHandle(lookup->done);
        delete lookup;
        return kFailNoResources;
    }
    HANDLE thread = CreateThread(nullptr, 0, RunLookup, lookup, 0, nullptr);
    if (!thread) {
        FreeLibrary(lookup->module);
        CloseHandle(lookup->done);
        delete lookup;
        return kFailNoResources;
    }
    CloseHandle(thread);
    HANDLE events[2] = {lookup->done, interrupted};
    DWORD waited = WaitForMultipleObjects(2, events, FALSE, Remaining(deadline));
    int result = waited == WAIT_OBJECT_0 ? lookup->result : waited == WAIT_OBJECT_0 + 1 ? -2 : kFailTimedOut;
    if (result == 0) out = lookup->address;
    Release(lookup);
    return result;
}

int ConnectFailure(int error) { return error == WSAETIMEDOUT ? kFailTimedOut : kFailRefused; }

} // namespace

StreamConnection::StreamConnection() {
    InitializeCriticalSection(&lock_);
    interruptedEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WSADATA data;
    winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

StreamConnection::~StreamConnection() {
    Close();
    if (winsock_) WSACleanup();
    if (interruptedEvent_) CloseHandle(interruptedEvent_);
    DeleteCriticalSection(&lock_);
}

void StreamConnection::Interrupt() {
    tunari_plugin::ScopedLock held(lock_);
    interrupted_ = true;
    if (interruptedEvent_) SetEvent(interruptedEvent_);
    // Ends a receive or a handshake that is waiting, at once.
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}

bool StreamConnection::Interrupted() {
    tunari_plugin::ScopedLock held(lock_);
    return interrupted_;
}

void StreamConnection::Close() {
    tunari_plugin::ScopedLock held(lock_);
    tls_.reset();
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    receiveTimeout_ = 0;
}

int StreamConnection::Open(const std::string& host, int port, bool tls, DWORD deadline) {
    Close();
    if (!winsock_ || !interruptedEvent_) return kFailNoResources;
    sockaddr_in target;
    int found = LookUp(host, port, interruptedEvent_, deadline, target);
    if (found != 0) return found;
    int connected = Connect(target, deadline);
    if (connected != 0 || !tls) return connected;
    tls_ = std::make_unique<TlsSession>();
    int shaken = tls_->Handshake(*this, host, deadline);
    return Interrupted() ? -2 : shaken;
}

int StreamConnection::Connect(const sockaddr_in& target, DWORD deadline) {
    {
        tunari_plugin::ScopedLock held(lock_);
        if (interrupted_) return -2;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    if (socket_ == INVALID_SOCKET) return kFailNoResources;
    // Connected without blocking, so that the time limit and Interrupt() hold; read blocking.
    u_long nonBlocking = 1;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        return ConnectFailure(WSAGetLastError());
    for (;;) {
        if (Interrupted()) return -2;
        DWORD left = Remaining(deadline);
        DWORD slice = left < kPollMs ? left : kPollMs;
        fd_set ready, failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket_, &ready);
        FD_SET(socket_, &failed);
        timeval wait = {long(slice / 1000), long(slice % 1000) * 1000};
        int n = select(0, nullptr, &ready, &failed, &wait);
        if (n < 0) return kFailRefused;
        if (n > 0) break;
        if (left == 0) return kFailTimedOut;
    }
    int error = 0;
    int length = sizeof error;
    getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    nonBlocking = 0;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    if (Interrupted()) return -2;
    return error == 0 ? 0 : ConnectFailure(error);
}

bool StreamConnection::SendRaw(const char* data, size_t size) {
    for (size_t sent = 0; sent < size;) {
        int n = send(socket_, data + sent, int(size - sent), 0);
        if (n <= 0 || Interrupted()) return false;
        sent += size_t(n);
    }
    return true;
}

int StreamConnection::ReceiveRaw(char* buffer, int size, DWORD timeoutMs) {
    // A blocking receive: under wine only that one reports a reset as an error (after a
    // select() it reads as a clean end). Interrupt() ends it by shutting the socket down.
    DWORD wait = timeoutMs > 0 ? timeoutMs : 1;
    if (wait != receiveTimeout_) {
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        receiveTimeout_ = wait;
    }
    int got = recv(socket_, buffer, size, 0);
    if (Interrupted()) return -2;
    if (got < 0) return WSAGetLastError() == WSAETIMEDOUT ? -3 : -1;
    return got;
}

bool StreamConnection::Send(const std::string& data) {
    return tls_ ? tls_->Send(*this, data) : SendRaw(data.data(), data.size());
}

int StreamConnection::Receive(uint8_t* buffer, int size, DWORD timeoutMs) {
    if (tls_) return tls_->Receive(*this, buffer, size, timeoutMs);
    return ReceiveRaw(reinterpret_cast<char*>(buffer), size, timeoutMs);
}
