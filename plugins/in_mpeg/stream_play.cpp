#include "plugins/in_mpeg/stream_play.h"

#include <memory>
#include <string>

#include "plugins/common/stream/connection_window.h"
#include "plugins/common/stream/http_stream.h"
#include "plugins/in_mpeg/av_stream_source.h"
#include "plugins/in_mpeg/mpeg_file.h"
#include "plugins/in_mpeg/station_probe.h"
#include "plugins/in_mpeg/stream_source.h"

namespace {

struct StreamPlayback {
    OwnedStream stream;
    std::unique_ptr<tunari_plugin::PcmSource> source;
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
    auto ownedProbe = std::make_unique<StationProbe>();
    const StationProbe& probe = *ownedProbe; // the stream keeps it; read once the start is decided
    bool started = false;
    gStream.starting = true;
    {
        ConnectionWindow window;
        if (window.Open(CancelConnection, &stream) && stream.Begin(address, std::move(ownedProbe)))
            started = stream.WaitUntilStarted();
        else if (record.status)
            record.status(kStatusStartFailed, kFailNoResources);
    }
    gStream.starting = false;
    // A stop, or a WM_CLOSE, may have come after the start was decided.
    started = started && !stream.Cancelled();
    int rate = 0, channels = 0;
    if (started) {
        int failure = 0;
        tunari_plugin::PcmFormat format;
        if (probe.codec == StationCodec::Mpeg) {
            auto source = std::make_unique<StreamSource>(stream, probe.first);
            if (!source->Open()) failure = kFailCodecNotPlayed;
            format = source->Format();
            gStream.source = std::move(source);
        } else {
            auto source = std::make_unique<AvStreamSource>(stream, probe.demuxer, probe.shape);
            format = source->Format();
            gStream.source = std::move(source);
        }
        rate = format.sampleRate;
        channels = format.channels;
        if (failure == 0 && !thread.Start(record.output, record.window, format, gStream.source.get()))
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
    if (record.streamInfo) record.streamInfo(probe.bitrateKbps, rate, channels, 0);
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
