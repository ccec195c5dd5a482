// Reading RIFF WAVE files: the chunk walk (format, data, fact, LIST/INFO; anything else
// skipped) and a PCM source over the data chunk that passes 8, 16 and 24-bit PCM through
// unchanged, turns 32-bit integer and IEEE float samples into 16-bit PCM (the widest
// layout every device path takes), and decodes compressed formats through the ACM.
#pragma once

#include "plugins/common/input_file.h"
#include "plugins/common/playback_thread.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <string>
#include <vector>

namespace in_riff {

enum TagField { kTagTitle, kTagArtist, kTagAlbum, kTagComment, kTagYear, kTagGenre, kTagFieldCount };

struct WaveInfo {
    std::vector<char> format; // the fmt chunk, at least sizeof(WAVEFORMATEX) bytes
    long long dataOffset = 0;
    long long dataBytes = 0; // cut to what the file holds
    bool hasFactSamples = false;
    DWORD factSamples = 0;
    std::string tags[kTagFieldCount];

    const WAVEFORMATEX &Format() const { return *reinterpret_cast<const WAVEFORMATEX *>(format.data()); }
    // The format tag, the sub-format's for WAVE_FORMAT_EXTENSIBLE.
    WORD Encoding() const;
    int LengthMs() const;
};

// True when the file starts "RIFF" size "WAVE".
bool LooksLikeWave(const char *name);
// Walks the chunks. False when the file is not RIFF WAVE or has no usable format and
// data chunk.
bool ReadWaveInfo(tunari_plugin::InputFile &file, WaveInfo *info);

class WaveSource : public tunari_plugin::PcmSource {
public:
    WaveSource() = default;
    ~WaveSource() override { Close(); }

    // False when the file cannot be read or its format cannot be decoded.
    bool Open(const char *name);
    void Close();
    bool IsOpen() const { return opened_; }
    const WaveInfo &Info() const { return info_; }
    const tunari_plugin::PcmFormat &OutputFormat() const { return output_; }

    int Produce(char *buffer, int capacity) override;
    int Seek(int ms) override;

private:
    enum class Decode { Pass, Int32ToShort, FloatToShort, Acm };

    bool OpenAcm();
    int ProduceConverted(char *buffer, int capacity);
    int ProduceAcm(char *buffer, int capacity);
    bool ConvertNextAcmChunk();

    tunari_plugin::InputFile file_;
    WaveInfo info_;
    tunari_plugin::PcmFormat output_ = {};
    Decode decode_ = Decode::Pass;
    bool opened_ = false;
    long long readPos_ = 0; // within the data chunk
    std::vector<char> input_;

    HACMSTREAM acm_ = nullptr;
    std::vector<char> acmOutput_;
    int acmOutputUsed_ = 0;
    int acmOutputRead_ = 0;
    int acmChunkBlocks_ = 1;
    int framesPerBlock_ = 0;
    long long framesProduced_ = 0; // for the fact chunk's sample count
    bool acmRestart_ = true;
};

} // namespace in_riff
