// IN_AV.DLL: the decoder module for the formats FFmpeg's libraries read (FLAC, Ogg Vorbis,
// Opus, AAC and ALAC in MP4, WMA, AIFF, WavPack and more). Decoding runs on the shared
// playback thread; this file holds the module record and its functions.
#include "sdk/tunari_module.h"
#include "plugins/common/bounded_text.h"
#include "plugins/common/delay_load.h"
#include "plugins/common/entry_guard.h"
#include "plugins/common/header_numbers.h"
#include "plugins/common/last_sniffed.h"
#include "plugins/common/playback_thread.h"
#include "plugins/common/shipped_decoders.h"
#include "plugins/common/thread_entry_points.h"
#include "plugins/in_av/ansi_text.h"
#include "plugins/common/av/av_decoder.h"
#include "plugins/common/av/container_sniff.h"
#include "plugins/in_av/file_input.h"

#include <string.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using in_av::PcmShape;
using in_av::TrackFacts;
using tunari_plugin::GuardedCall;
using tunari_plugin::PcmFormat;

PcmFormat FormatOf(const PcmShape &shape) { return PcmFormat{shape.sampleRate, shape.channels, shape.bits}; }
PcmShape ShapeOf(const PcmFormat &format) { return PcmShape{format.sampleRate, format.channels, format.bitsPerSample}; }

// A file being played: its reader, the decoder over it, and the playback thread's side.
class AvSource : public tunari_plugin::PcmSource {
public:
    AvSource() : input_(file_) {}

    // The steps stop at the first failure. The output starts in the source's own shape;
    // FallbackFormat() can move it to another one later.
    bool Open(const char *name, const char *demuxer)
    {
        return file_.Open(name) && decoder_.Open(input_, demuxer, true) && decoder_.ProduceIn(decoder_.SourceShape());
    }
    const TrackFacts &Facts() const { return decoder_.Facts(); }
    PcmFormat Format() const { return FormatOf(decoder_.OutputShape()); }

    int Produce(char *buffer, int capacity) override { return decoder_.Produce(buffer, capacity); }
    int Seek(int ms) override { return static_cast<int>(decoder_.SeekMs(ms)); }
    // False means either that the shape has not changed or that the decoder cannot produce the new
    // one. The caller's format is written only on success.
    bool NextFormat(PcmFormat *format) override
    {
        if (!decoder_.ShapeChanged() || !decoder_.ProduceIn(decoder_.SourceShape()))
            return false;
        *format = Format();
        return true;
    }
    // The format is both input and output: the shape to step down from comes in, and the one the
    // decoder now produces goes out. It is left as it was when no further shape exists or the
    // decoder refuses it.
    bool FallbackFormat(PcmFormat *format) override
    {
        PcmShape next;
        if (!in_av::FallbackShape(ShapeOf(*format), &next) || !decoder_.ProduceIn(next))
            return false;
        *format = Format();
        return true;
    }

private:
    // Order matters here: input_ refers to file_, and decoder_ is opened on input_. Members are
    // destroyed in reverse, so the decoder goes first and the file last.
    tunari_plugin::InputFile file_;
    in_av::FileInput input_;
    in_av::AvDecoder decoder_;
};

// What a claim learned of a file: the demuxer its first bytes name, and its header's facts.
struct Sniffed {
    const char *demuxer = nullptr;
    TrackFacts facts;
    // False beside a set demuxer means the file was claimed but its header could not be read.
    // FactsOf() then fails at once instead of trying the file again.
    bool hasFacts = false;
};

// The thread is handed a bare pointer to source, which is declared after it and so destroyed
// before it. The thread must therefore be stopped before a Player is deleted, as ShutDown() does.
struct Player {
    tunari_plugin::PlaybackThread thread;
    std::unique_ptr<AvSource> source;
    std::string name;      // what plays now, or played last
    TrackFacts facts;      // its facts
};

Player *gPlayer = nullptr;
tunari_plugin::PlaybackThread *PlayerThread() { return gPlayer ? &gPlayer->thread : nullptr; }
using ThreadCalls = tunari_plugin::ThreadEntryPoints<PlayerThread>;
// Filled by SniffAndKeep() and consulted by FactsOf() and StartPlaying(), so that a call about a
// file just claimed need not sniff it again.
tunari_plugin::LastSniffed<Sniffed> gSniffed;
TunariInModule gRecord;

bool IsEmpty(const char *name) { return !name || !*name; }

// The demuxer for the file's first bytes (after an ID3v2 tag), or null.
const char *SniffDemuxer(tunari_plugin::InputFile &file)
{
    uint8_t start[in_av::kSniffBytes];
    int got = file.ReadAt(0, start, sizeof start);
    // A failed read counts as zero bytes, so a negative result never becomes a huge size.
    int64_t tag = in_av::LeadingId3v2Bytes(start, static_cast<size_t>(got > 0 ? got : 0));
    if (tag == 0)
        return in_av::DemuxerForStart(start, static_cast<size_t>(got > 0 ? got : 0), false);
    // The tag can be longer than the buffer, so the bytes after it are read afresh from its end,
    // over the old ones. The last argument tells DemuxerForStart() that a tag came before them.
    got = file.ReadAt(tag, start, sizeof start);
    return in_av::DemuxerForStart(start, static_cast<size_t>(got > 0 ? got : 0), true);
}

bool ReadFacts(tunari_plugin::InputFile &file, const char *demuxer, TrackFacts *facts)
{
    in_av::FileInput input(file);
    in_av::AvDecoder decoder;
    if (!decoder.Open(input, demuxer, false))
        return false;
    *facts = decoder.Facts();
    return true;
}

// The facts of the file at name: kept by the claim that just read it, or read now.
bool FactsOf(const char *name, TrackFacts *facts)
{
    Sniffed sniffed;
    if (gSniffed.Take(name, &sniffed)) {
        *facts = sniffed.facts;
        return sniffed.hasFacts;
    }
    tunari_plugin::InputFile file;
    if (!file.Open(name))
        return false;
    const char *demuxer = SniffDemuxer(file);
    return demuxer && ReadFacts(file, demuxer, facts);
}

// "Artist - Title" from the tags, the title alone, or the file's base name.
std::string TitleOf(const char *name, const TrackFacts *facts)
{
    // An artist without a title is not used; the file name serves instead.
    if (facts && !facts->title.empty()) {
        std::string title = in_av::AnsiFromUtf8(facts->title);
        return facts->artist.empty() ? title : in_av::AnsiFromUtf8(facts->artist) + " - " + title;
    }
    std::string base(name ? name : "");
    size_t separator = base.find_last_of("\\/:");
    if (separator != std::string::npos)
        base.erase(0, separator + 1);
    size_t dot = base.rfind('.');
    // "C:\Music\01. Song.flac" becomes "01. Song", as only the last dot counts. A name whose only
    // dot comes first, such as ".flac", stays whole.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

// Lengths reach the host in int milliseconds.
int ContractMs(int64_t ms) { return ms < 0 ? -1 : ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms); }

void TUNARI_CALL Initialise()
{
    GuardedCall([] {
        tunari_plugin::LoadDelayedLibrariesFromSystemFolder();
        in_av::SetLibraryLimits();
        // Set last: if a step above throws, gPlayer stays null and Play() returns -1.
        gPlayer = new Player;
    });
}

void StopPlayer()
{
    if (!gPlayer)
        return;
    // The thread has to end before the source it reads from is freed. The name and facts stay, so
    // FileInfo() and TrackLength() still answer for the last track after a stop.
    gPlayer->thread.Stop();
    gPlayer->source.reset();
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
    // No name asks about the current or last track. If there is none, the title becomes empty and
    // the length is left untouched.
    if (IsEmpty(name)) {
        if (!gPlayer)
            return;
        tunari_plugin::CopyBounded(title, TUNARI_FILEINFO_TITLE_SIZE,
                                   gPlayer->name.empty() ? "" : TitleOf(gPlayer->name.c_str(), &gPlayer->facts).c_str());
        if (lengthMs && !gPlayer->name.empty())
            *lengthMs = ContractMs(gPlayer->facts.lengthMs);
        return;
    }
    TrackFacts facts;
    bool readable = FactsOf(name, &facts);
    // A file that cannot be read still gets a title, made from its name, but no length.
    tunari_plugin::CopyBounded(title, TUNARI_FILEINFO_TITLE_SIZE, TitleOf(name, readable ? &facts : nullptr).c_str());
    if (lengthMs && readable)
        *lengthMs = ContractMs(facts.lengthMs);
}

void TUNARI_CALL FileInfo(const char *name, char *title, int *lengthMs)
{
    GuardedCall([=] { ReportFileInfo(name, title, lengthMs); });
}

// The file's first bytes tell whether it is ours; its header's facts are read from the
// same handle and kept for the call about it that follows. Names another shipped module
// lists are never opened.
bool SniffAndKeep(const char *name)
{
    tunari_plugin::InputFile file;
    if (!file.Open(name))
        return false;
    Sniffed sniffed;
    sniffed.demuxer = SniffDemuxer(file);
    if (!sniffed.demuxer)
        return false;
    // Guarded on its own, so that an exception while reading the header does not undo the claim.
    // The bytes already matched, and later calls can read the file themselves.
    GuardedCall([&] {
        sniffed.hasFacts = ReadFacts(file, sniffed.demuxer, &sniffed.facts);
        gSniffed.Keep(name, file.Stamp(), std::move(sniffed));
    });
    return true;
}

int TUNARI_CALL Claims(const char *name)
{
    return GuardedCall(0, [=] {
        if (IsEmpty(name) || strstr(name, "://") ||
            tunari_plugin::ListedByAnotherDecoder(name, tunari_plugin::ShippedDecoder::Av))
            return 0;
        return SniffAndKeep(name) ? 1 : 0;
    });
}

int StartPlaying(const char *name)
{
    StopPlayer();
    if (!gPlayer || IsEmpty(name))
        return -1;
    // Cleared before anything can fail, so that after a failed start TrackLength() gives -1 rather
    // than the previous track's length.
    gPlayer->name.clear();
    gPlayer->facts = TrackFacts();
    Sniffed sniffed;
    const char *demuxer = nullptr;
    if (gSniffed.Take(name, &sniffed)) {
        demuxer = sniffed.demuxer;
    } else {
        tunari_plugin::InputFile file;
        if (!file.Open(name) || !(demuxer = SniffDemuxer(file)))
            return -1;
    }
    auto source = std::make_unique<AvSource>();
    if (!source->Open(name, demuxer))
        return -1;
    // The output and window are read from the record at each start, since tunariGetInModule2()
    // does not set them. Until the thread has started, the source belongs to this function and is
    // freed on any early return.
    if (!gPlayer->thread.Start(gRecord.output, gRecord.window, source->Format(), source.get()))
        return -1;
    gPlayer->name = name;
    // Copied before the move below, which leaves the local pointer null. The move does not
    // relocate the AvSource itself, so the pointer given to the thread stays valid.
    gPlayer->facts = source->Facts();
    gPlayer->source = std::move(source);
    const TrackFacts &facts = gPlayer->facts;
    if (gRecord.streamInfo)
        gRecord.streamInfo(facts.bitrateKbps, facts.sampleRate, facts.channels, 0);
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
    // -1 stands for no track as well as for a negative length. Lengths beyond 2147483647 ms are
    // reported as that value.
    return GuardedCall(-1, [] { return gPlayer && !gPlayer->name.empty() ? ContractMs(gPlayer->facts.lengthMs) : -1; });
}

int ReportHeaderInfo(const char *name, char *title, char *artist, char *album, char *comment, char *year,
                     char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr)
{
    TrackFacts facts;
    if (IsEmpty(name) || !FactsOf(name, &facts))
        return 0;
    // The two arrays run in parallel, so their order must match. Index 4 is the year, whose buffer
    // has a size of its own; a null buffer is skipped by CopyAnsiCut().
    const std::string *texts[] = {&facts.title, &facts.artist, &facts.album, &facts.comment, &facts.year, &facts.genre};
    char *buffers[] = {title, artist, album, comment, year, genre};
    for (int field = 0; field < 6; ++field)
        in_av::CopyAnsiCut(in_av::AnsiFromUtf8(*texts[field]), buffers[field],
                           field == 4 ? TUNARI_HEADER_YEAR_SIZE : TUNARI_HEADER_TEXT_SIZE);
    tunari_plugin::WriteHeaderNumbers(bitrate, sampleRate, stereo, vbr, facts.bitrateKbps, facts.sampleRate,
                                      facts.channels, facts.vbr);
    return 1;
}

int TUNARI_CALL HeaderInfo(const char *name, char *title, char *artist, char *album, char *comment, char *year,
                           char *genre, int *bitrate, int *sampleRate, int *stereo, int *vbr)
{
    return GuardedCall(0, [=] {
        return ReportHeaderInfo(name, title, artist, album, comment, year, genre, bitrate, sampleRate, stereo, vbr);
    });
}

} // namespace

// Each call sets the same fields of the one static record and returns the same pointer. The pause,
// seek, volume and similar entries come from ThreadCalls::Fill().
extern "C" __declspec(dllexport) TunariInModule *TUNARI_CALL tunariGetInModule2(void)
{
    gRecord.version = TUNARI_IN_VERSION_EXTENDED;
    gRecord.extensions = tunari_plugin::ExtensionListOf(tunari_plugin::ShippedDecoder::Av);
    gRecord.flags = TUNARI_IN_USES_OUTPUT;
    gRecord.initialise = Initialise;
    gRecord.shutDown = ShutDown;
    gRecord.fileInfo = FileInfo;
    gRecord.claims = Claims;
    gRecord.play = Play;
    gRecord.stop = Stop;
    gRecord.trackLength = TrackLength;
    gRecord.headerInfo = HeaderInfo;
    ThreadCalls::Fill(gRecord);
    return &gRecord;
}
