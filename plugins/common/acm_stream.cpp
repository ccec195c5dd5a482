/*
 * Decodes compressed audio to PCM through the Audio Compression Manager, one chunk at a time. Open
 * comes first, then SizeBuffers, which allocates both buffers and prepares the one header that
 * ties them to the stream; Convert refuses to run before that. The caller fills the source buffer,
 * calls Convert, and reads the PCM and the used byte count before the next call resets them. Close
 * releases everything and also serves reopening and failed sizing.
 */
#include "plugins/common/acm_stream.h"

#include "plugins/common/delay_load.h"

namespace tunari_plugin {

namespace {

// The ACM library is loaded at the first ACM call (see plugins/common/CMakeLists.txt), and
// then from the system folder by its full path.
const bool kDelayLoadsFromSystemFolder = (LoadDelayedLibrariesFromSystemFolder(), true);

} // namespace

bool AcmStream::Open(const WAVEFORMATEX *source, const WAVEFORMATEX *pcm)
{
    Close();
    if (!source || !pcm || source->nBlockAlign == 0 || source->nBlockAlign > kMaxSourceBytes)
        return false;
    if (acmStreamOpen(&stream_, nullptr, const_cast<WAVEFORMATEX *>(source), const_cast<WAVEFORMATEX *>(pcm),
                      nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        stream_ = nullptr;
        return false;
    }
    blockBytes_ = source->nBlockAlign;
    // MPEG audio has no blocks the codec could align to, whatever its block align says.
    alignBlocks_ = source->wFormatTag != WAVE_FORMAT_MPEG && source->wFormatTag != WAVE_FORMAT_MPEGLAYER3;
    pcmBlockBytes_ = pcm->nBlockAlign > 0 ? pcm->nBlockAlign : 1;
    restart_ = true;
    return true;
}

DWORD AcmStream::PcmBytesFor(DWORD sourceBytes) const
{
    DWORD pcmBytes = 0;
    if (!stream_ || acmStreamSize(stream_, sourceBytes, &pcmBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        return 0;
    return pcmBytes;
}

bool AcmStream::SizeBuffers(DWORD chunkBytes, DWORD minPcmBytes)
{
    // Sizing works once per Open: the prepared header points into the vectors, and assigning them
    // again could move their memory.
    if (!stream_ || prepared_)
        return false;
    DWORD blocks = chunkBytes / blockBytes_;
    if (blocks == 0)
        blocks = 1;
    // Open refused block aligns of zero or above the cap, so at least one block fits. With
    // 1000-byte blocks the limit is 1048 blocks, or 1048000 bytes.
    if (blocks > kMaxSourceBytes / blockBytes_)
        blocks = kMaxSourceBytes / blockBytes_;
    DWORD sourceBytes = blocks * blockBytes_;
    DWORD pcmBytes = PcmBytesFor(sourceBytes);
    if (pcmBytes < minPcmBytes)
        pcmBytes = minPcmBytes;
    pcmBytes -= pcmBytes % pcmBlockBytes_;
    if (pcmBytes == 0 || pcmBytes > kMaxPcmBytes) {
        Close();
        return false;
    }
    source_.assign(sourceBytes, 0);
    pcm_.assign(pcmBytes, 0);
    header_ = {};
    header_.cbStruct = sizeof header_;
    header_.pbSrc = source_.data();
    header_.cbSrcLength = sourceBytes;
    header_.pbDst = pcm_.data();
    header_.cbDstLength = pcmBytes;
    if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) {
        Close();
        return false;
    }
    prepared_ = true;
    return true;
}

void AcmStream::Close()
{
    if (stream_) {
        if (prepared_) {
            // Convert leaves the last chunk's length in the header, but unpreparing needs the
            // length it was prepared with.
            header_.cbSrcLength = static_cast<DWORD>(source_.size());
            acmStreamUnprepareHeader(stream_, &header_, 0);
        }
        acmStreamClose(stream_, 0);
    }
    stream_ = nullptr;
    prepared_ = false;
    blockBytes_ = pcmBlockBytes_ = 0;
    source_.clear();
    pcm_.clear();
    pcmBytes_ = sourceUsed_ = 0;
}

bool AcmStream::Convert(DWORD bytes, bool last)
{
    // Reset before the checks, so a failed call leaves no PCM from the previous chunk.
    pcmBytes_ = sourceUsed_ = 0;
    if (!prepared_ || bytes > source_.size())
        return false;
    header_.cbSrcLength = bytes;
    header_.cbSrcLengthUsed = 0;
    header_.cbDstLengthUsed = 0;
    DWORD flags = alignBlocks_ ? ACM_STREAMCONVERTF_BLOCKALIGN : 0;
    if (restart_)
        flags |= ACM_STREAMCONVERTF_START;
    if (last)
        flags |= ACM_STREAMCONVERTF_END;
    MMRESULT result = acmStreamConvert(stream_, &header_, flags);
    restart_ = false;
    if (result != MMSYSERR_NOERROR || header_.cbDstLengthUsed > header_.cbDstLength)
        return false;
    pcmBytes_ = header_.cbDstLengthUsed;
    // Capped at what was passed in, so a caller advancing by this count stays within its chunk.
    sourceUsed_ = header_.cbSrcLengthUsed < bytes ? header_.cbSrcLengthUsed : bytes;
    return true;
}

} // namespace tunari_plugin
