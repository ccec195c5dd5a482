// One network stream, whatever its codec: an HTTP/1.0 client over a connection of its own
// (TLS for https), on a reading thread of its own, that follows redirects, takes the ICY
// metadata out of the audio, keeps the stream title, reconnects a stream that breaks off,
// and fills a bounded ring the decoding thread reads from. The module that plays the stream
// says through a StreamProbe which answers it plays and where its audio starts. Every wait
// ends at once on Cancel(), which any thread may call.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/stream/byte_ring.h"
#include "plugins/common/stream/ogg_titles.h"
#include "plugins/common/stream/stream_codes.h"
#include "plugins/common/stream/stream_connection.h"
#include "plugins/common/stream/stream_protocol.h"
#include "sdk/tunari_module.h"

// The playing module's side of a start, called on the reading thread before the start is
// decided.
class StreamProbe {
public:
    virtual ~StreamProbe() = default;
    // Whether the module decodes what the answer's Content-Type (lower case, without
    // parameters; may be empty) names; the first bytes still decide for a type it takes.
    virtual bool TakesType(const std::string& contentType) = 0;
    // The offset of the first frame in audio (metadata taken out) when it plays from
    // there; -1 when more bytes are needed to tell; kNotPlayed when they show a codec the
    // module does not decode.
    virtual long FindStart(const uint8_t* audio, size_t size) = 0;
    static constexpr long kNotPlayed = -2;
    // Once the start is found: the stream's bytes per second, 0 when it cannot tell.
    virtual size_t BytesPerSecond() const { return 0; }
};

class HttpStream {
public:
    // status may be null (a host without the extended record).
    explicit HttpStream(TunariStatusFn status);
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Cancel()s the stream and frees it without waiting for its reading thread, which may be
    // inside the status callback while the host's thread, the one the callback waits for,
    // discards it from a handler of that very status: then the reading thread frees it as it
    // ends (and holds the module loaded until then).
    static void Discard(HttpStream* stream);
    struct Discarder {
        void operator()(HttpStream* stream) const { Discard(stream); }
    };

    // Starts the reading thread for address, with the module's probe, which the stream
    // keeps. False when it cannot start.
    bool Begin(const std::string& address, std::unique_ptr<StreamProbe> probe);
    // Waits until the start is decided, dispatching this thread's messages meanwhile (a
    // container may stop from a handler). True when the probe found where the audio starts;
    // the ring then holds the audio from there. A start that failed has reported its
    // reason (status 305) by then.
    bool WaitUntilStarted();
    void Cancel();
    bool Cancelled();

    // The decoding side. Takes up to size bytes once at least minimum have arrived (and, at
    // the start, about a second of audio), waiting through under-runs; at the end of the
    // stream what is left, then 0; 0 once cancelled. When the output has played all it was
    // given before enough arrived (see OutputHolds), nothing more is handed over until the
    // ring holds about a second again.
    size_t Read(uint8_t* out, size_t size, size_t minimum);
    // True when Read() would not wait.
    bool Ready();
    // The decoding side tells how much audio the output holds, in ms, each time it is
    // about to read; a stream never told takes no pauses to rebuffer.
    void OutputHolds(int ms);
    // The stream title as it stands (icy-name, then the titles the ICY metadata or an Ogg
    // stream's chains bring), or the address before any.
    std::u16string Title();

private:
    // What the reading thread knows of the answer whose body it reads.
    struct Body;

    ~HttpStream(); // through Discard(): waits for the reading thread unless on it
    static DWORD WINAPI Entry(void* self);
    void Run();
    // Connects, sends the request and reads the answer's head, following redirects; with
    // resumeAt > 0 the body is asked for from that byte. 0 when an answer came that is not
    // a redirect (in answer, with the first body bytes in body), -2 when cancelled, else a
    // StartFailure.
    int Connect(HttpAnswer& answer, std::string& body, long long resumeAt);
    // The answer's verdict for a start: 0 when it may be played, else why not.
    int Judge(const HttpAnswer& answer);
    // Reconnects a stream that broke off, up to kMaxReconnects times; true when audio flows again.
    bool Reconnect(Body& body);
    // Takes body bytes as they arrived: drops what a reconnected answer repeats, keeps
    // within the announced length, and splits audio from metadata.
    void Take(Body& body, const uint8_t* data, size_t size);
    // Waits ms unless cancelled first; false when cancelled.
    bool Pause(DWORD ms);
    void Deliver(const std::string& audio);
    void TakeMetadata(const char* block, size_t size);
    // Shows text (UTF-8, else Latin-1) as the title, or the station's name when it is empty.
    void ShowTitle(const std::string& text);
    void Finish(int end);
    void Fail(int reason);
    void Report(int code, int value);
    void Decide(bool started);

    TunariStatusFn status_;
    std::string address_;
    std::unique_ptr<StreamProbe> probe_;
    HANDLE thread_ = nullptr;
    HMODULE module_ = nullptr; // held by the reading thread while it runs
    StreamConnection connection_;
    OggChainTitles chainTitles_; // the reading thread's

    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE arrived_; // audio came, the stream ended, or Cancel()
    CONDITION_VARIABLE drained_; // the decoding side took audio, or Cancel()
    HANDLE decided_; // manual-reset: the start succeeded or failed, or was cancelled
    // Guarded by lock_:
    ByteRing ring_;
    bool cancelled_ = false;
    bool threadEnded_ = false;
    bool abandoned_ = false; // discarded while the reading thread ran: it frees the stream
    bool started_ = false;
    bool ended_ = false;
    bool prebuffered_ = false;
    size_t threshold_;        // what the ring must hold before it is read, at the start and after an under-run
    int reportedPercent_ = -1;
    bool outputKnown_ = false;
    int outputHeldMs_ = 0;
    DWORD outputToldAt_ = 0;
    std::u16string title_;
    std::u16string stationName_; // icy-name, else the address: the title an empty StreamTitle brings back
};

using OwnedStream = std::unique_ptr<HttpStream, HttpStream::Discarder>;
