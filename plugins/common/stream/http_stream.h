// One network stream, whatever its codec: an HTTP/1.0 client over a socket of its own, on a
// reading thread of its own, that follows redirects, takes the ICY metadata out of the
// audio, keeps the stream title, and fills a bounded ring the decoding thread reads from.
// The module that plays the stream says through a StreamProbe where its audio starts. Every
// wait ends at once on Cancel(), which any thread may call.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "plugins/common/stream/byte_ring.h"
#include "plugins/common/stream/stream_protocol.h"
#include "sdk/tunari_module.h"

// Status codes a stream reports through the host's status callback.
enum StreamStatus {
    kStatusConnecting = 300, // value: redirects followed so far
    kStatusConnected = 301,  // value: the HTTP status of the answer
    kStatusBuffering = 302,  // value: percent of the prebuffer filled before playback, 0-100
    kStatusTitle = 303,      // value 0: the stream title changed
    kStatusEnded = 304,      // value: a StreamEnd
};
enum StreamEnd { kEndClosed = 0, kEndBroken = 1, kEndSilent = 2 };

// The playing module's side of a start: it looks at the first audio bytes (metadata taken
// out) and finds where its frames begin. Called on the reading thread, before the start is
// decided.
class StreamProbe {
public:
    virtual ~StreamProbe() = default;
    // The offset of the first frame in audio when it plays from there; -1 when more bytes
    // are needed to tell.
    virtual long FindStart(const uint8_t* audio, size_t size) = 0;
};

class HttpStream {
public:
    // status may be null (a host without the extended record).
    explicit HttpStream(TunariStatusFn status);
    ~HttpStream(); // Cancel()s and joins the reading thread
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Starts the reading thread for address; probe must outlive the start. False when it
    // cannot start.
    bool Begin(const std::string& address, StreamProbe& probe);
    // Waits until the start is decided, dispatching this thread's messages meanwhile (a
    // container may stop from a handler). True when the probe found where the audio starts;
    // the ring then holds the audio from there.
    bool WaitUntilStarted();
    void Cancel();
    bool Cancelled();

    // The decoding side. Takes up to size bytes once at least minimum have arrived (and, at
    // the start, the prebuffer), waiting through under-runs; at the end of the stream what is
    // left, then 0; 0 once cancelled.
    size_t Read(uint8_t* out, size_t size, size_t minimum);
    // True when Read() would not wait.
    bool Ready();
    // The stream title as it stands (icy-name, then the titles the metadata brings), or the
    // address before any.
    std::u16string Title();

private:
    static unsigned __stdcall Entry(void* self);
    void Run();
    // Connects, sends the request and reads the answer's head, following redirects; the
    // socket of the answer stays in socket_. False when the start failed.
    bool Connect(HttpAnswer& answer, std::string& body);
    bool OpenSocket(const HttpAddress& address, DWORD deadline);
    void CloseSocket();
    // Waits until the connecting socket is writable or the time is up; -1 cancelled or
    // failed, 0 timed out, 1 ready.
    int WaitWritable(DWORD timeoutMs);
    // Reads what has arrived: > 0 bytes, 0 closed by the server, -1 broken, -2 cancelled,
    // -3 timed out.
    int Receive(uint8_t* buffer, int size, DWORD timeoutMs);
    void Deliver(const std::string& audio);
    void TakeMetadata(const char* block, size_t size);
    void Finish(int end);
    void Report(int code, int value);
    void Decide(bool started);

    TunariStatusFn status_;
    std::string address_;
    StreamProbe* probe_ = nullptr;
    HANDLE thread_ = nullptr;
    bool winsock_ = false;
    DWORD receiveTimeout_ = 0; // the socket's SO_RCVTIMEO as last set

    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE arrived_; // audio came, the stream ended, or Cancel()
    CONDITION_VARIABLE drained_; // the decoding side took audio, or Cancel()
    HANDLE decided_; // manual-reset: the start succeeded or failed, or was cancelled
    // Guarded by lock_ (the socket's opening and closing, so that Cancel() may shut it):
    SOCKET socket_ = INVALID_SOCKET;
    ByteRing ring_;
    bool cancelled_ = false;
    bool started_ = false;
    bool ended_ = false;
    bool prebuffered_ = false;
    int reportedPercent_ = -1;
    std::u16string title_;
};
