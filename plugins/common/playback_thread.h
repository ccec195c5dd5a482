// The playback thread our decoder modules share: it opens the output record the host
// attached, pulls PCM from the decoder on a thread of its own and writes it while the
// output has room, sleeps (on an event, with a short timeout) while the output is full,
// and once the output holds the whole stream posts TUNARI_WM_TRACK_ENDED to the decoder
// record's window, exactly once. The output then still plays the tail: closing it after
// the whole stream leaves that tail playing (our outputs continue it into the next
// track's open() of the same format), closing it earlier flushes what is queued first.
//
// Built only from sdk/ and the platform: modules never include engine headers.
//
// Use from a decoder module (all PlaybackThread calls on the host's thread):
//   play():       open the file, then thread.Start(record.output, record.window, format,
//                 &source); on false release the file and return -1.
//   pause()/resume()/seek(ms)/setVolume(v)/setBalance(b): forward to the thread.
//   outputTime(): thread.OutputTimeMs().   stop(): thread.Stop(), then release the file.
// PcmSource::Produce and PcmSource::Seek run only on the playback thread, never at the
// same time, so a source needs no lock of its own. The source must outlive Stop().
#pragma once

#include "sdk/tunari_module.h"

namespace tunari_plugin {

struct PcmFormat {
    int sampleRate;
    int channels;
    int bitsPerSample; // 8, 16 (signed little-endian), 24 or 32 as the output takes them

    int FrameBytes() const { return channels * (bitsPerSample / 8); }
    int BytesPerSecond() const { return sampleRate * FrameBytes(); }
};

// The decoder's side: produces the next PCM chunk of the stream.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    // Writes at most capacity bytes (a multiple of the frame size is asked for) of PCM in
    // the format given to Start(). Returns the bytes written, 0 at the end of the stream;
    // a result below 0 is a decode failure and ends the stream cleanly the same way.
    virtual int Produce(char *buffer, int capacity) = 0;
    // Repositions so that the next Produce() starts at or just before ms (clamped to the
    // stream). Returns the position in ms actually reached.
    virtual int Seek(int ms) = 0;
    // Asked after Produce() returned 0: true when the stream goes on in another format (a
    // chained stream), written into *format. The thread then reopens the output in it, with
    // the clock going on from the position reached, and Produce() continues in it.
    virtual bool NextFormat(PcmFormat *) { return false; }
    // The output refused *format: true with another format written into it, which the
    // source produces from now on (fewer bits or channels, converted).
    virtual bool FallbackFormat(PcmFormat *) { return false; }
    // Told, on the playback thread, just before each Produce(): how many ms of audio the
    // output holds (written and not yet heard). A network source uses it to tell an
    // under-run from a moment's wait.
    virtual void OutputHolds(int ms) { (void)ms; }
};

class PlaybackThread {
public:
    PlaybackThread();
    ~PlaybackThread(); // Stop()s
    PlaybackThread(const PlaybackThread &) = delete;
    PlaybackThread &operator=(const PlaybackThread &) = delete;

    // Opens output (buffer and prebuffer -1) for format, or for the formats the source falls
    // back to when the output refuses it, applies the volume and pan last set, and starts
    // the thread. window receives TUNARI_WM_TRACK_ENDED (may be null: nothing is posted).
    // False when output is null, the format is unusable, the device cannot be opened
    // or the thread cannot start; the output is closed again then. Stops a previous run.
    bool Start(TunariOutModule *output, HWND window, const PcmFormat &format,
               PcmSource *source);
    // Ends playback promptly, even with audio queued or paused: wakes and joins the
    // thread, then closes the output. Harmless when not running. While it waits it
    // delivers messages sent to the calling thread, so a source may call a host callback
    // that sends to the host's window (the status callback) from Produce().
    void Stop();

    void Pause();
    void Resume();
    bool Paused() const;
    // Asynchronous: the thread flushes the output and repositions the source. A seek
    // after the track-ended message changes nothing.
    void Seek(int ms);
    // Remembered across runs and applied at the next Start(); forwarded while running.
    void SetVolume(int volume); // 0-255; other values are clamped
    void SetPan(int pan);       // -128..127
    // Position heard, in ms: the output's clock, or the pending seek target. 0 when idle.
    int OutputTimeMs() const;
    bool Running() const;

private:
    struct State;
    State *state_;
};

} // namespace tunari_plugin
