// IN_RIFF.DLL: the decoder module for RIFF WAVE files. Decoding runs on the shared
// playback thread; this file holds the module record and its functions.
#include "sdk/tunari_module.h"
#include "plugins/common/bounded_text.h"
#include "plugins/common/entry_guard.h"
#include "plugins/common/header_numbers.h"
#include "plugins/common/last_sniffed.h"
#include "plugins/common/playback_thread.h"
#include "plugins/common/shipped_decoders.h"
#include "plugins/common/thread_entry_points.h"
#include "plugins/in_riff/wave_file.h"

#include <string.h>

#include <string>
#include <utility>

namespace {

using in_riff::WaveInfo;
using tunari_plugin::GuardedCall;

// What is being played: the decoder thread reads the source, the host's thread the rest.
struct Player {
    // Declared ahead of thread, which reads it: members are destroyed in reverse order, so the
    // thread goes first.
    in_riff::WaveSource source;
    tunari_plugin::PlaybackThread thread;
    // Set only once the thread has started and cleared by StopPlayer; ReportFileInfo builds the
    // title from it when the host names no file.
    std::string name;
    // Kept after a stop or the track's end: scripts read the length of what played last.
    int lengthMs = -1;
};

// Made by Initialise and deleted by ShutDown. It is null outside that span, so the functions that
// use it check it first.
Player *gPlayer = nullptr;
// Passed to ThreadEntryPoints as a function, not a pointer, because the player is only created at
// run time. The answer is null before Initialise and after ShutDown.
tunari_plugin::PlaybackThread *PlayerThread() { return gPlayer ? &gPlayer->thread : nullptr; }
using ThreadCalls = tunari_plugin::ThreadEntryPoints<PlayerThread>;
tunari_plugin::LastSniffed<WaveInfo> gSniffed;

// Declared ahead of its definition because StartPlaying reads output, window and streamInfo from
// it, while its initialiser needs the functions in between.
extern TunariInModule gRecord;

bool IsEmpty(const char *name) { return !name || !*name; }

bool HasWavExtension(const char *name)
{
    // The dot counts only after the last backslash: in "C:\a.wav\song" it belongs to the folder,
    // so the answer is false.
    const char *dot = strrchr(name, '.');
    const char *separator = strrchr(name, '\\');
    return dot && (!separator || dot > separator) && lstrcmpiA(dot + 1, "wav") == 0;
}

// Uses what SniffAndKeep kept about this name if it can, and otherwise opens the file and walks
// its chunks.
bool ReadInfo(const char *name, WaveInfo *info)
{
    if (gSniffed.Take(name, info))
        return true;
    tunari_plugin::InputFile file;
    return file.Open(name) && in_riff::ReadWaveInfo(file, info);
}

// A name without the extension is sniffed by reading its start; the chunks of a WAVE file
// are read from the same handle and kept for the call about it that follows. The answer is
// the sniff's alone.
bool SniffAndKeep(const char *name)
{
    tunari_plugin::InputFile file;
    if (!in_riff::OpensAsWave(name, file))
        return false;
    // Trouble in here costs only the kept information: the header has already matched, so the name
    // is still claimed and a later ReadInfo walks the file itself.
    GuardedCall([&] {
        WaveInfo info;
        if (in_riff::ReadWaveInfo(file, &info))
            gSniffed.Keep(name, file.Stamp(), std::move(info));
    });
    return true;
}

// "Artist - Title" from the INFO tags; the file's own name when there is no title.
std::string TitleOf(const char *name, const WaveInfo *info)
{
    if (info && !info->tags[in_riff::kTagTitle].empty()) {
        const std::string &artist = info->tags[in_riff::kTagArtist];
        return artist.empty() ? info->tags[in_riff::kTagTitle] : artist + " - " + info->tags[in_riff::kTagTitle];
    }
    std::string title(name ? name : "");
    size_t separator = title.find_last_of("\\/");
    if (separator != std::string::npos)
        title.erase(0, separator + 1);
    // Only the last dot starts the extension, so "01. Intro.wav" becomes "01. Intro". A name whose
    // only dot comes first, such as ".wav", stays whole rather than becoming empty.
    size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0)
        title.erase(dot);
    return title;
}

int BitrateOf(const in_riff::WaveFormat &format)
{
    // Widened before the multiplication, because a byte rate of 536870912 or more times 8 would
    // wrap in 32 bits. CD audio gives 176400 * 8 / 1000 = 1411 kbit/s.
    return static_cast<int>(static_cast<long long>(format.avgBytesPerSec) * 8 / 1000);
}

void TUNARI_CALL Initialise()
{
    GuardedCall([] { gPlayer = new Player; });
}

void StopPlayer()
{
    if (!gPlayer)
        return;
    // The thread has to stop before the source closes, since it calls Produce on that source.
    // lengthMs is deliberately left alone here.
    gPlayer->thread.Stop();
    gPlayer->source.Close();
    gPlayer->name.clear();
}

void TUNARI_CALL Stop() { GuardedCall(StopPlayer); }

void TUNARI_CALL ShutDown()
{
    GuardedCall([] {
        StopPlayer();
        delete gPlayer;
        gPlayer = nullptr;
    });
}

void ReportFileInfo(const char *name, char *title, int *lengthMs)
{
    // No name means the track being played. When nothing plays, the title becomes empty and
    // *lengthMs keeps whatever the caller put there.
    if (IsEmpty(name)) {
        bool playing = gPlayer && gPlayer->source.IsOpen();
        tunari_plugin::CopyBounded(title, TUNARI_FILEINFO_TITLE_SIZE,
                                   playing ? TitleOf(gPlayer->name.c_str(), &gPlayer->source.Info()).c_str() : "");
        if (lengthMs && playing)
            *lengthMs = gPlayer->source.Info().LengthMs();
        return;
    }
    WaveInfo info;
    // An unreadable file still gets a title, made from its name, but *lengthMs is not written.
    bool readable = ReadInfo(name, &info);
    tunari_plugin::CopyBounded(title, TUNARI_FILEINFO_TITLE_SIZE, TitleOf(name, readable ? &info : nullptr).c_str());
    if (lengthMs && readable)
        *lengthMs = info.LengthMs();
}

void TUNARI_CALL FileInfo(const char *name, char *title, int *lengthMs)
{
    GuardedCall([=] { ReportFileInfo(name, title, lengthMs); });
}

int TUNARI_CALL Claims(const char *name)
{
    return GuardedCall(0, [=] {
        // The checks run from cheap to costly: addresses are refused first, then names that belong
        // to another decoder, and a name ending in .wav is claimed without opening the file. Only
        // what remains is sniffed.
        if (IsEmpty(name) || strstr(name, "://"))
            return 0;
        // A file another shipped module lists is that module's, and is never opened here.
        if (tunari_plugin::ListedByAnotherDecoder(name, tunari_plugin::ShippedDecoder::Riff))
            return 0;
        return HasWavExtension(name) || SniffAndKeep(name) ? 1 : 0;
    });
}

int StartPlaying(const char *name)
{
    StopPlayer();
    if (!gPlayer)
        return -1;
    // Reset before anything can fail, so that TrackLength does not report the previous track's
    // length after a failed start.
    gPlayer->lengthMs = -1;
    if (IsEmpty(name) || !gPlayer->source.Open(name))
        return -1;
    const in_riff::WaveFormat &format = gPlayer->source.Info().fields;
    if (gRecord.streamInfo)
        gRecord.streamInfo(BitrateOf(format), static_cast<int>(format.sampleRate), format.channels, 0);
    // The thread keeps working on this source after Start returns, so the source must stay open,
    // and its info unchanged, until thread.Stop() has been called.
    if (!gPlayer->thread.Start(gRecord.output, gRecord.window, gPlayer->source.OutputFormat(), &gPlayer->source)) {
        gPlayer->source.Close();
        return -1;
    }
    gPlayer->name = name;
    gPlayer->lengthMs = gPlayer->source.Info().LengthMs();
    return 0;
}

int TUNARI_CALL Play(const char *name)
{
    int result = GuardedCall(-1, [=] { return StartPlaying(name); });
    if (result != 0)
        GuardedCall(StopPlayer); // nothing half-started stays behind
    return result;
}

int TUNARI_CALL TrackLength()
{
    return GuardedCall(-1, [] { return gPlayer ? gPlayer->lengthMs : -1; });
}

int ReportHeaderInfo(const char *name, char *title, char *artist, char *album, char *comment, char *year,
                     char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr)
{
    WaveInfo info;
    if (IsEmpty(name) || !ReadInfo(name, &info))
        return 0;
    // The order must match the TagField enum, because the loop uses one index for both these
    // buffers and info.tags. The year is the one field with a buffer size of its own.
    char *const texts[in_riff::kTagFieldCount] = {title, artist, album, comment, year, genre};
    for (int field = 0; field < in_riff::kTagFieldCount; ++field) {
        int size = field == in_riff::kTagYear ? TUNARI_HEADER_YEAR_SIZE : TUNARI_HEADER_TEXT_SIZE;
        tunari_plugin::CopyBounded(texts[field], size, info.tags[field].c_str());
    }
    const in_riff::WaveFormat &format = info.fields;
    tunari_plugin::WriteHeaderNumbers(bitrate, sampleRate, stereo, vbr, BitrateOf(format),
                                      static_cast<int>(format.sampleRate), format.channels, false);
    return 1;
}

int TUNARI_CALL HeaderInfo(const char *name, char *title, char *artist, char *album, char *comment, char *year,
                           char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr)
{
    return GuardedCall(0, [=] {
        return ReportHeaderInfo(name, title, artist, album, comment, year, genre, bitrate, sampleRate, stereo, vbr);
    });
}

// The initialiser is positional: an entry's place decides which member it fills, so additions have
// to follow the order in which TunariInModule declares its members.
TunariInModule gRecord = {
    TUNARI_IN_VERSION_EXTENDED, nullptr, nullptr, nullptr, nullptr, nullptr, TUNARI_IN_USES_OUTPUT,
    nullptr, nullptr, Initialise, ShutDown, FileInfo, nullptr, Claims, Play, ThreadCalls::Pause, ThreadCalls::Resume,
    nullptr, Stop, TrackLength, ThreadCalls::OutputTime, ThreadCalls::Seek, ThreadCalls::SetVolume,
    ThreadCalls::SetBalance, {}, nullptr, nullptr, nullptr, HeaderInfo, nullptr, nullptr,
};

} // namespace

extern "C" __declspec(dllexport) TunariInModule *TUNARI_CALL tunariGetInModule2(void)
{
    // Filled in on each call, before the host sees the record. The record is static, so the
    // pointer stays valid while the module is loaded.
    gRecord.extensions = tunari_plugin::ExtensionListOf(tunari_plugin::ShippedDecoder::Riff);
    return &gRecord;
}
