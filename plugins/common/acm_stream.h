// One Audio Compression Manager stream from a compressed format to PCM, for our decoder
// modules: fixed buffers sized from the source's block align and what the codec says a
// chunk of it decodes to (acmStreamSize), both under a fixed cap, so that no field of a
// file sizes an allocation unchecked.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <vector>

namespace tunari_plugin {

class AcmStream {
public:
    // The largest buffers a stream gets, whatever the format claims.
    static const DWORD kMaxSourceBytes = 1024 * 1024;
    static const DWORD kMaxPcmBytes = 8 * 1024 * 1024;

    AcmStream() = default;
    ~AcmStream() { Close(); }
    AcmStream(const AcmStream &) = delete;
    AcmStream &operator=(const AcmStream &) = delete;

    // Opens the codec for source -> pcm; false when it refuses the formats.
    bool Open(const WAVEFORMATEX *source, const WAVEFORMATEX *pcm);
    // What the codec says sourceBytes of the source decode to at most; 0 when it cannot say.
    DWORD PcmBytesFor(DWORD sourceBytes) const;
    // Makes the buffers: the source buffer holds chunkBytes rounded down to whole blocks of
    // the source's nBlockAlign (at least one block); the PCM buffer what the codec says that
    // gives, and at least minPcmBytes. False (and the stream closed) when a buffer would
    // exceed its cap.
    bool SizeBuffers(DWORD chunkBytes, DWORD minPcmBytes = 0);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    // The caller writes up to SourceCapacity() bytes here before Convert().
    BYTE *Source() { return source_.data(); }
    DWORD SourceCapacity() const { return static_cast<DWORD>(source_.size()); }

    // Converts the first `bytes` of Source() (whole blocks, but MPEG audio as it comes; 0 to
    // take out what the codec still holds). The first conversion after Open() or Restart() starts the stream afresh; `last`
    // marks the end of the stream, so the codec gives out everything it kept back. False when
    // the codec fails or claims more PCM than its buffer holds; the PCM is then empty.
    bool Convert(DWORD bytes, bool last);
    const char *Pcm() const { return reinterpret_cast<const char *>(pcm_.data()); }
    DWORD PcmBytes() const { return pcmBytes_; }
    DWORD SourceUsed() const { return sourceUsed_; }
    // The PCM buffer came back full: the codec may hold more, for a Convert(0, last).
    bool PcmFull() const { return pcmBytes_ >= pcm_.size(); }

    // The next conversion starts the stream afresh (after a seek).
    void Restart() { restart_ = true; }

private:
    HACMSTREAM stream_ = nullptr;
    DWORD blockBytes_ = 0;
    bool alignBlocks_ = true;
    DWORD pcmBlockBytes_ = 0;
    ACMSTREAMHEADER header_ = {};
    bool prepared_ = false;
    bool restart_ = true;
    std::vector<BYTE> source_;
    std::vector<BYTE> pcm_;
    DWORD pcmBytes_ = 0;
    DWORD sourceUsed_ = 0;
};

} // namespace tunari_plugin
