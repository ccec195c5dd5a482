// Reading RIFF WAVE files: a PCM source over the data chunk that passes 8, 16 and 24-bit
// PCM through unchanged, turns 32-bit integer and IEEE float samples into 16-bit PCM (the
// widest layout every device path takes), and decodes compressed formats through the ACM
// to the last whole block (MPEG audio, which has no blocks of its own, to its last byte).
#pragma once

#include "plugins/common/acm_stream.h"
#include "plugins/common/input_file.h"
#include "plugins/common/playback_thread.h"
#include "plugins/in_riff/wave_parse.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <vector>

namespace in_riff {

// Opens the file and tells whether it starts "RIFF" (or "RF64", "BW64") size "WAVE".
bool OpensAsWave(const char *name, tunari_plugin::InputFile &file);
// Walks the file's chunks (see ParseWave).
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
    bool SizeAcmBuffers(const WAVEFORMATEX &source);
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

    tunari_plugin::AcmStream codec_;
    int acmOutputUsed_ = 0;
    int acmOutputRead_ = 0;
    int acmUnitBytes_ = 1; // what one conversion takes whole: a block, or a byte for MPEG
    bool acmEnded_ = false;
};

} // namespace in_riff
