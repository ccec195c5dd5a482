#include "plugins/in_mpeg/stream_play.h"

#include <memory>
#include <string>

#include "plugins/common/stream/connection_window.h"
#include "plugins/common/stream/http_stream.h"
#include "plugins/in_mpeg/mpeg_file.h"
#include "plugins/in_mpeg/mpeg_frames.h"
#include "plugins/in_mpeg/stream_source.h"

namespace {

// An MPEG stream starts at a frame that two more confirm; a frame confirmed only by one that
// ends at the edge of what arrived is not enough. A Content-Type that names another codec
// is refused at once; any other (often none, or a wrong one) leaves it to the frames.
class MpegStreamProbe : public StreamProbe {
public:
    bool TakesType(const std::string& type) override {
        static const char* const kOtherCodecs[] = {"audio/aac", "audio/aacp", "audio/x-aac", "audio/mp4",
                                                   "audio/ogg", "application/ogg", "audio/opus", "audio/vorbis",
                                                   "audio/flac", "audio/x-flac"};
        for (const char* other : kOtherCodecs)
            if (type == other) return false;
        return true;
    }
    long FindStart(const uint8_t* audio, size_t size) override {
        long at = FindFrameSync(audio, size, 0, 2, first);
        return at >= 0 && size_t(at) + 3 * size_t(first.frameBytes) <= size ? at : -1;
    }
    size_t BytesPerSecond() const override { return size_t(first.bitrateKbps) * 1000 / 8; }
    MpegFrameHeader first;
};

struct StreamPlayback {
    OwnedStream stream;
    std::unique_ptr<StreamSource> source;
    std::string address;     // of the stream that plays or played last
    std::u16string title;    // its title when it stopped
    // play() is waiting for the start: a host may call in from a message handler meanwhile.
    bool starting = false;
};
StreamPlayback gStream;

void CancelConnection(void* stream) { static_cast<HttpStream*>(stream)->Cancel(); }

} // namespace

int PlayStream(const char* address, const TunariInModule& record, tunari_plugin::PlaybackThread& thread) {
    if (gStream.starting) return -1; // called from inside the wait of a start
    StopStream(thread);
    gStream.address = address;
    gStream.title = DecodeStreamText(address);
    if (!record.output) return -1;
    // Held from the start on, so that titles the first bytes bring are reported at once.
    gStream.stream.reset(new HttpStream(record.status));
    HttpStream& stream = *gStream.stream;
    auto ownedProbe = std::make_unique<MpegStreamProbe>();
    const MpegStreamProbe& probe = *ownedProbe; // the stream keeps it; read once the start is decided
    bool started = false;
    gStream.starting = true;
    {
        ConnectionWindow window;
        if (window.Open(CancelConnection, &stream) && stream.Begin(address, std::move(ownedProbe)))
            started = stream.WaitUntilStarted();
        else if (record.status)
            record.status(kStatusStartFailed, kFailNoResources);
    }
    const MpegFrameHeader& first = probe.first;
    gStream.starting = false;
    // A stop, or a WM_CLOSE, may have come after the start was decided.
    started = started && !stream.Cancelled();
    if (started) {
        gStream.source = std::make_unique<StreamSource>(stream, first);
        int failure = 0;
        if (!gStream.source->Open()) failure = kFailCodecNotPlayed;
        else if (!thread.Start(record.output, record.window, gStream.source->Format(), gStream.source.get()))
            failure = kFailNoResources;
        started = failure == 0;
        if (!started && record.status) record.status(kStatusStartFailed, failure);
    }
    if (!started) {
        // The thread plays nothing of this stream, and may play what a host started meanwhile.
        gStream.title = stream.Title();
        gStream.source.reset();
        gStream.stream.reset();
        return -1;
    }
    if (record.streamInfo) record.streamInfo(first.bitrateKbps, first.sampleRate, first.channels, 0);
    return 0;
}

void StopStream(tunari_plugin::PlaybackThread& thread) {
    if (gStream.stream) {
        gStream.stream->Cancel();
        gStream.title = gStream.stream->Title();
    }
    if (gStream.starting) return; // the start that waits ends now, and releases its stream
    thread.Stop();
    gStream.source.reset();
    gStream.stream.reset();
}

void StreamFileInfo(const char* address, char* title, int* lengthMs) {
    std::u16string text = DecodeStreamText(address);
    if (gStream.address == address) text = gStream.stream ? gStream.stream->Title() : gStream.title;
    if (title) CopyConverted(text, title, TUNARI_FILEINFO_TITLE_SIZE);
    if (lengthMs) *lengthMs = -1;
}
