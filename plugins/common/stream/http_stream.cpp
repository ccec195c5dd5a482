#include "plugins/common/stream/http_stream.h"

#include "plugins/common/message_wait.h"
#include "plugins/common/scoped_lock.h"

#include <vector>

namespace {

constexpr size_t kRingBytes = 256 * 1024;
// Audio gathered before the output is fed, at the start and again after an under-run: a
// second of it by the probe's bitrate, within these bounds (the default when the probe
// cannot tell). Less lets the output and the device take a station's first burst and run dry
// before the next piece; after an under-run, a station slower than its bitrate so pauses now
// and then instead of stuttering.
constexpr size_t kBufferBytes = 16 * 1024;
constexpr size_t kMinBufferBytes = 4 * 1024;
constexpr size_t kMaxBufferBytes = 64 * 1024;
// The body must show the module's frames within this many audio bytes.
constexpr size_t kProbeBytes = 64 * 1024;
constexpr int kMaxRedirects = 5;
// Pieces smaller than this are let gather for a while before the next receive.
constexpr size_t kGatherBytes = 4 * 1024;
constexpr DWORD kGatherMs = 100;
constexpr DWORD kConnectMs = 15000;
constexpr DWORD kSilentMs = 30000;
// The first wait before a reconnect; each further try waits twice as long.
constexpr DWORD kFirstReconnectWaitMs = 1000;
// A reconnected stream that then plays this long counts its tries anew when it breaks.
constexpr DWORD kSteadyMs = 30000;
const char kUserAgent[] = "TunariX-IN_MPEG/1.0";

DWORD Remaining(DWORD deadline) {
    LONG left = LONG(deadline - GetTickCount());
    return left > 0 ? DWORD(left) : 0;
}

// A receive that ended before the start was decided, as a StartFailure (or -2, cancelled).
int ReceiveFailure(int got) {
    switch (got) {
    case -2: return -2;
    case -3: return kFailTimedOut;
    case -4: return kFailTls;
    default: return kFailConnectionLost;
    }
}

} // namespace

struct HttpStream::Body {
    explicit Body(const HttpAnswer& answer) : demuxer(answer.metaInterval), length(answer.contentLength) {}
    long long Left() const { return length >= 0 ? length - taken : -1; }

    IcyDemuxer demuxer;
    long long length;     // as the first answer announced it; -1 when unknown
    long long taken = 0;  // bytes of the body taken so far, metadata included
    long long repeated = 0; // bytes a reconnected answer sends again from the start, to drop
    DWORD connectedAt = GetTickCount();
    int tries = 0;        // reconnects since the stream last played steadily
    std::string audio;    // taken and not yet delivered
};

HttpStream::HttpStream(TunariStatusFn status) : status_(status), ring_(kRingBytes), threshold_(kBufferBytes) {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&arrived_);
    InitializeConditionVariable(&drained_);
    decided_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

HttpStream::~HttpStream() {
    Cancel();
    if (thread_) {
        // The reading thread may be inside the status callback, which waits for this thread.
        if (GetThreadId(thread_) != GetCurrentThreadId())
            tunari_plugin::WaitDelivering(thread_, tunari_plugin::Delivering::SentMessages);
        CloseHandle(thread_);
    }
    CloseHandle(decided_);
    DeleteCriticalSection(&lock_);
}

void HttpStream::Discard(HttpStream* stream) {
    if (!stream) return;
    stream->Cancel();
    {
        tunari_plugin::ScopedLock held(stream->lock_);
        stream->abandoned_ = stream->thread_ && !stream->threadEnded_;
        if (stream->abandoned_) return;
    }
    delete stream;
}

bool HttpStream::Begin(const std::string& address, std::unique_ptr<StreamProbe> probe) {
    if (!decided_ || !probe) return false;
    address_ = address;
    probe_ = std::move(probe);
    {
        tunari_plugin::ScopedLock held(lock_);
        stationName_ = title_ = DecodeStreamText(address);
    }
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&Entry), &module_))
        return false;
    thread_ = CreateThread(nullptr, 0, Entry, this, 0, nullptr);
    if (!thread_) FreeLibrary(module_);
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
    }
    connection_.Interrupt();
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
    while (!cancelled_ && !ended_ && (!prebuffered_ || ring_.Size() < minimum)) {
        DWORD wait = INFINITE;
        if (prebuffered_ && outputKnown_) {
            wait = Remaining(outputToldAt_ + DWORD(outputHeldMs_));
            if (wait == 0) {
                // The output has played all it had: an under-run. Nothing more until the
                // ring holds enough to play on for a while.
                prebuffered_ = false;
                reportedPercent_ = -1;
                continue;
            }
        }
        SleepConditionVariableCS(&arrived_, &lock_, wait);
    }
    if (cancelled_) return 0;
    size_t got = ring_.Read(out, size);
    WakeAllConditionVariable(&drained_);
    return got;
}

bool HttpStream::Ready() {
    tunari_plugin::ScopedLock held(lock_);
    return cancelled_ || ended_ || (prebuffered_ && ring_.Size() > 0);
}

void HttpStream::OutputHolds(int ms) {
    tunari_plugin::ScopedLock held(lock_);
    outputKnown_ = true;
    outputHeldMs_ = ms > 0 ? ms : 0;
    outputToldAt_ = GetTickCount();
}

std::u16string HttpStream::Title() {
    tunari_plugin::ScopedLock held(lock_);
    return title_;
}

DWORD WINAPI HttpStream::Entry(void* self) {
    HttpStream* stream = static_cast<HttpStream*>(self);
    stream->Run();
    // Closed here, not at destruction, so the server sees a stopped stream go at once.
    stream->connection_.Close();
    HMODULE module = stream->module_;
    bool abandoned;
    {
        tunari_plugin::ScopedLock held(stream->lock_);
        stream->threadEnded_ = true;
        abandoned = stream->abandoned_;
    }
    if (abandoned) delete stream;
    FreeLibraryAndExitThread(module, 0);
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

void HttpStream::Fail(int reason) {
    if (reason > 0) Report(kStatusStartFailed, reason);
    Finish(-1);
    Decide(false);
}

bool HttpStream::Pause(DWORD ms) {
    DWORD until = GetTickCount() + ms;
    tunari_plugin::ScopedLock held(lock_);
    for (DWORD left = ms; !cancelled_ && left > 0; left = Remaining(until))
        SleepConditionVariableCS(&arrived_, &lock_, left);
    return !cancelled_;
}

int HttpStream::Connect(HttpAnswer& answer, std::string& body, long long resumeAt) {
    HttpAddress address;
    if (!ParseHttpAddress(address_, address)) return kFailAddressNotPlayed;
    DWORD deadline = GetTickCount() + kConnectMs;
    for (int redirects = 0;; ++redirects) {
        Report(kStatusConnecting, redirects);
        int opened = connection_.Open(address.host, address.port, address.tls, deadline);
        if (opened != 0) return opened;
        std::string request = "GET " + address.path + " HTTP/1.0\r\nHost: " + HostField(address) +
                              "\r\nUser-Agent: " + kUserAgent + "\r\nAccept: */*\r\nIcy-MetaData: 1\r\n";
        if (resumeAt > 0) request += "Range: bytes=" + std::to_string(resumeAt) + "-\r\n";
        request += "Connection: close\r\n\r\n";
        if (!connection_.Send(request)) return Cancelled() ? -2 : kFailConnectionLost;
        HttpHeadParser head;
        uint8_t buffer[4096];
        body.clear();
        while (head.state() == HttpHeadParser::State::More) {
            int got = connection_.Receive(buffer, sizeof buffer, Remaining(deadline));
            if (got <= 0) return ReceiveFailure(got);
            size_t used = head.Feed(buffer, size_t(got));
            body.assign(reinterpret_cast<char*>(buffer) + used, size_t(got) - used);
        }
        if (head.state() == HttpHeadParser::State::Bad)
            return head.OverLimit() ? kFailHeadTooLong : kFailNotUnderstood;
        answer = head.answer();
        if (!IsRedirect(answer.status)) return 0;
        if (redirects == kMaxRedirects) return kFailTooManyRedirects;
        if (!ResolveLocation(address, answer.location, address)) return kFailAddressNotPlayed;
    }
}

int HttpStream::Judge(const HttpAnswer& answer) {
    if (answer.status != 200) return answer.status;
    if (answer.chunked) return kFailNotUnderstood;
    if (answer.contentType == "text/html") return kFailNotAudio;
    return probe_->TakesType(answer.contentType) ? 0 : kFailCodecNotPlayed;
}

void HttpStream::TakeMetadata(const char* block, size_t size) {
    std::string text;
    if (FindStreamTitle(block, size, text)) ShowTitle(text);
}

void HttpStream::ShowTitle(const std::string& text) {
    {
        tunari_plugin::ScopedLock held(lock_);
        // An empty title is how a station clears what it showed.
        std::u16string title = text.empty() ? stationName_ : DecodeStreamText(text);
        if (title == title_) return;
        title_ = title;
    }
    Report(kStatusTitle, 0);
}

void HttpStream::Deliver(const std::string& audio) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(audio.data());
    size_t left = audio.size();
    std::string chainTitle;
    if (chainTitles_.Feed(data, left, &chainTitle)) ShowTitle(chainTitle);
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
                size_t filled = ring_.Size() * 100 / threshold_;
                percent = int(filled >= 100 ? 100 : filled / 25 * 25);
                if (percent == reportedPercent_) percent = -1;
                else reportedPercent_ = percent;
                prebuffered_ = filled >= 100;
            }
        }
        if (percent >= 0) Report(kStatusBuffering, percent);
    }
}

bool HttpStream::Reconnect(Body& body) {
    if (GetTickCount() - body.connectedAt >= kSteadyMs) body.tries = 0;
    // A body of known length is asked for from where it broke off.
    long long resumeAt = body.length >= 0 ? body.taken : 0;
    while (body.tries < kMaxReconnects) {
        ++body.tries;
        Report(kStatusReconnecting, body.tries);
        if (!Pause(kFirstReconnectWaitMs << (body.tries - 1))) return false;
        HttpAnswer answer;
        std::string first;
        int failure = Connect(answer, first, resumeAt);
        if (failure == -2) return false;
        // An answer that says the address is gone ends the tries; anything else may pass.
        if (failure == 0 && answer.status >= 400 && answer.status < 500) return false;
        if (failure != 0 || answer.chunked) continue;
        if (answer.status == 200) body.repeated = resumeAt;
        else if (answer.status != 206 || resumeAt == 0) continue;
        // A station's metadata counts from the start of each answer.
        body.demuxer = IcyDemuxer(answer.metaInterval);
        body.connectedAt = GetTickCount();
        Take(body, reinterpret_cast<const uint8_t*>(first.data()), first.size());
        return true;
    }
    return false;
}

void HttpStream::Take(Body& body, const uint8_t* data, size_t size) {
    size_t again = body.repeated < (long long)size ? size_t(body.repeated) : size;
    body.repeated -= (long long)again;
    data += again;
    size -= again;
    long long left = body.Left();
    if (left >= 0 && (long long)size > left) size = size_t(left);
    body.taken += (long long)size;
    body.demuxer.Feed(data, size, body.audio,
                      [this](const char* block, size_t bytes) { TakeMetadata(block, bytes); });
}

void HttpStream::Run() {
    HttpAnswer answer;
    std::string first;
    int failure = Connect(answer, first, 0);
    if (failure == 0) failure = Judge(answer);
    if (failure != 0) return Fail(failure);
    if (!answer.icyName.empty()) {
        tunari_plugin::ScopedLock held(lock_);
        stationName_ = title_ = DecodeStreamText(answer.icyName);
    }
    Body body(answer);
    Take(body, reinterpret_cast<const uint8_t*>(first.data()), first.size());
    std::vector<uint8_t> buffer(16 * 1024);

    // The start: the module's frames must show within the first bytes of audio, and soon.
    DWORD probeDeadline = GetTickCount() + kConnectMs;
    for (failure = kFailNotAudio;;) {
        long at = probe_->FindStart(reinterpret_cast<const uint8_t*>(body.audio.data()), body.audio.size());
        if (at == StreamProbe::kNotPlayed) {
            failure = kFailCodecNotPlayed;
            break;
        }
        if (at >= 0 && size_t(at) <= body.audio.size()) {
            body.audio.erase(0, size_t(at));
            failure = 0;
            break;
        }
        if (body.audio.size() >= kProbeBytes || body.Left() == 0) break;
        int got = connection_.Receive(buffer.data(), int(buffer.size()), Remaining(probeDeadline));
        if (got <= 0) {
            failure = ReceiveFailure(got);
            break;
        }
        Take(body, buffer.data(), size_t(got));
    }
    if (failure != 0) return Fail(failure);
    if (size_t second = probe_->BytesPerSecond()) {
        tunari_plugin::ScopedLock held(lock_);
        threshold_ = second < kMinBufferBytes ? kMinBufferBytes : second > kMaxBufferBytes ? kMaxBufferBytes : second;
    }
    Report(kStatusConnected, answer.status);
    Decide(true);

    int end = kEndClosed;
    for (;;) {
        Deliver(body.audio);
        body.audio.clear();
        if (Cancelled()) return;
        if (body.Left() == 0) break;
        int got = connection_.Receive(buffer.data(), int(buffer.size()), kSilentMs);
        if (got == -2) return;
        if (got == -3) {
            end = kEndSilent;
            break;
        }
        if (got <= 0) {
            // Closed or broken before the end of its body: the station dropped.
            end = got == 0 ? kEndClosed : kEndBroken;
            if (!Reconnect(body)) break;
            end = kEndClosed;
            continue;
        }
        Take(body, buffer.data(), size_t(got));
        // A station sends in small pieces; once playing, let a few gather before the next
        // receive (the prebuffer and the output's own buffer cover the wait).
        if (size_t(got) < kGatherBytes) {
            tunari_plugin::ScopedLock held(lock_);
            if (prebuffered_ && !cancelled_) SleepConditionVariableCS(&arrived_, &lock_, kGatherMs);
        }
    }
    Finish(Cancelled() ? -1 : end);
}
