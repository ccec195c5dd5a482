#include "plugins/common/stream/http_stream.h"

#include <ws2tcpip.h>
#include <process.h>

#include "plugins/common/message_wait.h"
#include "plugins/common/scoped_lock.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kRingBytes = 256 * 1024;
// Audio gathered before the first write: about 0.2 s at 128 kbit/s.
constexpr size_t kPrebufferBytes = 3 * 1024;
// The body must show the module's frames within this many audio bytes.
constexpr size_t kProbeBytes = 64 * 1024;
constexpr int kMaxRedirects = 5;
// Pieces smaller than this are let gather for a while before the next receive.
constexpr size_t kGatherBytes = 4 * 1024;
constexpr DWORD kGatherMs = 100;
constexpr DWORD kConnectMs = 15000;
constexpr DWORD kSilentMs = 30000;
// How often a waiting thread looks at the cancel flag between socket events.
constexpr DWORD kPollMs = 50;
const char kUserAgent[] = "TunariX-IN_MPEG/1.0";

DWORD Remaining(DWORD deadline) {
    LONG left = LONG(deadline - GetTickCount());
    return left > 0 ? DWORD(left) : 0;
}

} // namespace

HttpStream::HttpStream(TunariStatusFn status) : status_(status), ring_(kRingBytes) {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&arrived_);
    InitializeConditionVariable(&drained_);
    decided_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WSADATA data;
    winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

HttpStream::~HttpStream() {
    Cancel();
    if (thread_) {
        // The reading thread may be inside the status callback, which waits for this thread.
        tunari_plugin::WaitDelivering(thread_, tunari_plugin::Delivering::SentMessages);
        CloseHandle(thread_);
    }
    if (winsock_) WSACleanup();
    CloseHandle(decided_);
    DeleteCriticalSection(&lock_);
}

bool HttpStream::Begin(const std::string& address, StreamProbe& probe) {
    if (!winsock_ || !decided_) return false;
    address_ = address;
    probe_ = &probe;
    {
        tunari_plugin::ScopedLock held(lock_);
        title_ = DecodeStreamText(address);
    }
    uintptr_t thread = _beginthreadex(nullptr, 0, Entry, this, 0, nullptr);
    thread_ = reinterpret_cast<HANDLE>(thread);
    return thread_ != nullptr;
}

bool HttpStream::WaitUntilStarted() {
    tunari_plugin::WaitDelivering(decided_, tunari_plugin::Delivering::AllMessages);
    tunari_plugin::ScopedLock held(lock_);
    return started_ && !cancelled_;
}

void HttpStream::Cancel() {
    {
        tunari_plugin::ScopedLock held(lock_);
        cancelled_ = true;
        WakeAllConditionVariable(&arrived_);
        WakeAllConditionVariable(&drained_);
        // Ends a receive that is waiting, at once.
        if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
    }
    SetEvent(decided_);
}

bool HttpStream::Cancelled() {
    tunari_plugin::ScopedLock held(lock_);
    return cancelled_;
}

size_t HttpStream::Read(uint8_t* out, size_t size, size_t minimum) {
    if (minimum > size) minimum = size;
    if (minimum == 0) minimum = 1;
    tunari_plugin::ScopedLock held(lock_);
    while (!cancelled_ && !ended_ && (!prebuffered_ || ring_.Size() < minimum))
        SleepConditionVariableCS(&arrived_, &lock_, INFINITE);
    if (cancelled_) return 0;
    size_t got = ring_.Read(out, size);
    WakeAllConditionVariable(&drained_);
    return got;
}

bool HttpStream::Ready() {
    tunari_plugin::ScopedLock held(lock_);
    return cancelled_ || ended_ || (prebuffered_ && ring_.Size() > 0);
}

std::u16string HttpStream::Title() {
    tunari_plugin::ScopedLock held(lock_);
    return title_;
}

unsigned __stdcall HttpStream::Entry(void* self) {
    HttpStream* stream = static_cast<HttpStream*>(self);
    stream->Run();
    // Closed here, not at destruction, so the server sees a stopped stream go at once.
    stream->CloseSocket();
    return 0;
}

void HttpStream::Report(int code, int value) {
    if (status_ && !Cancelled()) status_(code, value);
}

void HttpStream::Decide(bool started) {
    {
        tunari_plugin::ScopedLock held(lock_);
        started_ = started;
    }
    SetEvent(decided_);
}

void HttpStream::Finish(int end) {
    {
        tunari_plugin::ScopedLock held(lock_);
        ended_ = true;
        WakeAllConditionVariable(&arrived_);
    }
    if (end >= 0) Report(kStatusEnded, end);
}

int HttpStream::WaitWritable(DWORD timeoutMs) {
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        if (Cancelled()) return -1;
        DWORD left = Remaining(deadline);
        DWORD slice = left < kPollMs ? left : kPollMs;
        fd_set ready, failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket_, &ready);
        FD_SET(socket_, &failed);
        timeval wait = {long(slice / 1000), long(slice % 1000) * 1000};
        int n = select(0, nullptr, &ready, &failed, &wait);
        if (n != 0) return n > 0 ? 1 : -1;
        if (left == 0) return 0;
    }
}

int HttpStream::Receive(uint8_t* buffer, int size, DWORD timeoutMs) {
    // A blocking receive: under wine only that one reports a reset as an error (after a
    // select() it reads as a clean end). Cancel() ends it by shutting the socket down.
    DWORD wait = timeoutMs > 0 ? timeoutMs : 1;
    if (wait != receiveTimeout_) {
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        receiveTimeout_ = wait;
    }
    int got = recv(socket_, reinterpret_cast<char*>(buffer), size, 0);
    if (Cancelled()) return -2;
    if (got < 0) return WSAGetLastError() == WSAETIMEDOUT ? -3 : -1;
    return got;
}

void HttpStream::CloseSocket() {
    tunari_plugin::ScopedLock held(lock_);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

bool HttpStream::OpenSocket(const HttpAddress& address, DWORD deadline) {
    CloseSocket();
    receiveTimeout_ = 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        return false;
    sockaddr_in target = {};
    std::memcpy(&target, found->ai_addr, sizeof target);
    freeaddrinfo(found);
    {
        tunari_plugin::ScopedLock held(lock_);
        if (cancelled_) return false;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    if (socket_ == INVALID_SOCKET) return false;
    // Connected without blocking, so that the time limit and Cancel() hold; read blocking.
    u_long nonBlocking = 1;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    if (WaitWritable(Remaining(deadline)) != 1) return false;
    int error = 0;
    int length = sizeof error;
    getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    nonBlocking = 0;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    return error == 0;
}

bool HttpStream::Connect(HttpAnswer& answer, std::string& body) {
    HttpAddress address;
    if (!ParseHttpAddress(address_, address)) return false;
    DWORD deadline = GetTickCount() + kConnectMs;
    for (int redirects = 0;; ++redirects) {
        Report(kStatusConnecting, redirects);
        if (!OpenSocket(address, deadline)) return false;
        std::string host = address.host + (address.port == 80 ? "" : ":" + std::to_string(address.port));
        std::string request = "GET " + address.path + " HTTP/1.0\r\nHost: " + host +
                              "\r\nUser-Agent: " + kUserAgent +
                              "\r\nAccept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n\r\n";
        for (size_t sent = 0; sent < request.size();) {
            int n = send(socket_, request.data() + sent, int(request.size() - sent), 0);
            if (n <= 0 || Cancelled()) return false;
            sent += size_t(n);
        }
        HttpHeadParser head;
        uint8_t buffer[4096];
        body.clear();
        while (head.state() == HttpHeadParser::State::More) {
            int got = Receive(buffer, sizeof buffer, Remaining(deadline));
            if (got <= 0) return false;
            size_t used = head.Feed(buffer, size_t(got));
            body.assign(reinterpret_cast<char*>(buffer) + used, size_t(got) - used);
        }
        if (head.state() == HttpHeadParser::State::Bad) return false;
        answer = head.answer();
        if (!IsRedirect(answer.status)) break;
        if (redirects == kMaxRedirects || !ResolveLocation(address, answer.location, address)) return false;
    }
    Report(kStatusConnected, answer.status);
    return answer.status == 200 && !answer.chunked && answer.contentType != "text/html";
}

void HttpStream::TakeMetadata(const char* block, size_t size) {
    std::string text;
    if (!FindStreamTitle(block, size, text) || text.empty()) return;
    std::u16string title = DecodeStreamText(text);
    {
        tunari_plugin::ScopedLock held(lock_);
        if (title == title_) return;
        title_ = title;
    }
    Report(kStatusTitle, 0);
}

void HttpStream::Deliver(const std::string& audio) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(audio.data());
    size_t left = audio.size();
    while (left > 0) {
        int percent = -1;
        {
            tunari_plugin::ScopedLock held(lock_);
            while (ring_.Room() == 0 && !cancelled_) SleepConditionVariableCS(&drained_, &lock_, INFINITE);
            if (cancelled_) return;
            size_t put = ring_.Write(data, left);
            data += put;
            left -= put;
            WakeAllConditionVariable(&arrived_);
            if (!prebuffered_) {
                size_t filled = ring_.Size() * 100 / kPrebufferBytes;
                percent = int(filled >= 100 ? 100 : filled / 25 * 25);
                if (percent == reportedPercent_) percent = -1;
                else reportedPercent_ = percent;
                prebuffered_ = filled >= 100;
            }
        }
        if (percent >= 0) Report(kStatusBuffering, percent);
    }
}

void HttpStream::Run() {
    HttpAnswer answer;
    std::string body;
    if (!Connect(answer, body)) {
        Finish(-1);
        Decide(false);
        return;
    }
    if (!answer.icyName.empty()) {
        tunari_plugin::ScopedLock held(lock_);
        title_ = DecodeStreamText(answer.icyName);
    }
    IcyDemuxer demuxer(answer.metaInterval);
    auto onBlock = [this](const char* block, size_t size) { TakeMetadata(block, size); };
    long long bodyLeft = answer.contentLength;
    std::vector<uint8_t> buffer(16 * 1024);
    std::string audio;
    auto take = [&](const uint8_t* data, size_t size) {
        if (bodyLeft >= 0 && (long long)size > bodyLeft) size = size_t(bodyLeft);
        if (bodyLeft >= 0) bodyLeft -= (long long)size;
        demuxer.Feed(data, size, audio, onBlock);
    };
    take(reinterpret_cast<const uint8_t*>(body.data()), body.size());

    // The start: the module's frames must show within the first bytes of audio, and soon.
    int end = kEndClosed;
    bool started = false;
    DWORD probeDeadline = GetTickCount() + kConnectMs;
    for (;;) {
        long at = probe_->FindStart(reinterpret_cast<const uint8_t*>(audio.data()), audio.size());
        if (at >= 0 && size_t(at) <= audio.size()) {
            audio.erase(0, size_t(at));
            started = true;
            break;
        }
        if (audio.size() >= kProbeBytes || bodyLeft == 0) break;
        int got = Receive(buffer.data(), int(buffer.size()), Remaining(probeDeadline));
        if (got <= 0) break;
        take(buffer.data(), size_t(got));
    }
    if (!started) {
        Finish(-1);
        Decide(false);
        return;
    }
    Decide(true);
    for (;;) {
        Deliver(audio);
        audio.clear();
        if (Cancelled()) return;
        if (bodyLeft == 0) break;
        int got = Receive(buffer.data(), int(buffer.size()), kSilentMs);
        if (got <= 0) {
            end = got == 0 ? kEndClosed : got == -3 ? kEndSilent : got == -2 ? -1 : kEndBroken;
            break;
        }
        take(buffer.data(), size_t(got));
        // A station sends in small pieces; once playing, let a few gather before the next
        // receive (the prebuffer and the output's own buffer cover the wait).
        if (size_t(got) < kGatherBytes) {
            tunari_plugin::ScopedLock held(lock_);
            if (prebuffered_ && !cancelled_) SleepConditionVariableCS(&arrived_, &lock_, kGatherMs);
        }
    }
    Finish(Cancelled() ? -1 : end);
}
