// IN_MPEG.DLL: the decoder module for MPEG audio (MPEG 1, 2 and 2.5, Layers I, II and III),
// decoded with libmpg123 and written through the output module the host attaches; and the
// one module that plays http:// and https:// addresses, whatever their codec.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "plugins/common/av/av_decoder.h"
#include "plugins/common/bounded_text.h"
#include "plugins/common/delay_load.h"
#include "plugins/common/entry_guard.h"
#include "plugins/common/header_numbers.h"
#include "plugins/common/last_sniffed.h"
#include "plugins/common/playback_thread.h"
#include "plugins/common/shipped_decoders.h"
#include "plugins/in_mpeg/mpeg_file.h"
#include "plugins/in_mpeg/mpeg_source.h"
#include "plugins/in_mpeg/stream_play.h"
#include "plugins/common/stream/stream_protocol.h"
#include "sdk/tunari_module.h"

namespace {

using tunari_plugin::GuardedCall;

TunariInModule gRecord;
tunari_plugin::PlaybackThread* gThread = nullptr;
// The thread is started with a raw pointer to this source, so it must outlive the playing. It
// stays empty while an address plays.
std::unique_ptr<MpegSource> gSource;
// What plays now, or played last, for fileInfo(null) and trackLength().
std::string gPlayingName;
// A copy rather than a reference into gSource, so FileInfo(null) can still answer after
// StopPlayingNow() has destroyed the source.
MpegFacts gPlayingFacts;
int gPlayingLengthMs = -1;
// Facts that Claims() gathered, offered to FileInfo(), ReadHeaderInfo() and MpegSource::Open() so
// that they need not read the file again.
tunari_plugin::LastSniffed<MpegFacts> gSniffed;

bool IsEmptyName(const char* name) { return !name || !*name; }

void TUNARI_CALL Initialise() {
    GuardedCall([] {
        tunari_plugin::LoadDelayedLibrariesFromSystemFolder();
        in_av::SetLibraryLimits();
        gThread = new tunari_plugin::PlaybackThread();
    });
}

void StopPlayingNow() {
    // The thread is stopped before the source goes, because it was handed that source's bare
    // address. The playing name, facts and length are kept on purpose: they still describe what
    // played last.
    if (gThread) StopStream(*gThread);
    gSource.reset();
}

void TUNARI_CALL StopPlaying() { GuardedCall(StopPlayingNow); }

void TUNARI_CALL ShutDown() {
    GuardedCall([] {
        StopPlayingNow();
        delete gThread;
        // The other entries test gThread for null, so calls that come after this do nothing, and
        // Play() answers -1.
        gThread = nullptr;
    });
}

void TUNARI_CALL FileInfo(const char* name, char* title, int* lengthMs) {
    GuardedCall([&] {
        // An empty name means whatever plays now or played last. If that is an address, the call
        // goes on as if it had been named; otherwise the facts kept at the start answer below.
        if (IsEmptyName(name) && IsHttpAddress(gPlayingName.c_str())) name = gPlayingName.c_str();
        if (IsHttpAddress(name)) return StreamFileInfo(name, title, lengthMs);
        if (IsEmptyName(name)) {
            if (title) CopyConverted(DisplayTitle(gPlayingName.c_str(), gPlayingFacts.tags), title,
                                     TUNARI_FILEINFO_TITLE_SIZE);
            if (lengthMs) *lengthMs = gPlayingLengthMs;
            return;
        }
        MpegFacts facts;
        // The kept facts come first and the disk is read only when they do not serve. If the file
        // cannot be opened, the title is still made from its name, since the tags are empty.
        bool opened = gSniffed.Take(name, &facts) || LoadMpegFacts(name, facts);
        if (title) CopyConverted(DisplayTitle(name, facts.tags), title, TUNARI_FILEINFO_TITLE_SIZE);
        // A file that did not open, or that holds no valid frames, leaves the caller's length as
        // it was.
        if (lengthMs && opened && facts.layout.valid) *lengthMs = ContractMs(facts.layout.lengthMs);
    });
}

// A file is sniffed by reading its start; what it says of the whole file is read from the
// same handle and kept for the call about it that follows. The answer is the sniff's alone.
bool SniffAndKeep(const char* name) {
    tunari_plugin::InputFile file;
    // A file that fails the sniff leaves gSniffed as it was, and its facts are never loaded.
    if (!SniffMpegFile(name, file)) return false;
    GuardedCall([&] {
        MpegFacts facts;
        LoadMpegFacts(file, facts);
        gSniffed.Keep(name, file.Stamp(), std::move(facts));
    });
    return true;
}

int TUNARI_CALL Claims(const char* name) {
    return GuardedCall(0, [name] {
        if (IsEmptyName(name)) return 0;
        // An address is claimed by its form alone, before the checks that concern files.
        if (IsHttpAddress(name)) return 1;
        // A file another shipped module lists is that module's, and is never opened here.
        bool others = tunari_plugin::ListedByAnotherDecoder(name, tunari_plugin::ShippedDecoder::Mpeg);
        return !others && SniffAndKeep(name) ? 1 : 0;
    });
}

int StartPlaying(const char* name) {
    StopPlayingNow();
    gPlayingName.clear();
    gPlayingFacts = MpegFacts();
    // Everything about the previous track is cleared before the first check that can fail, so a
    // refused file leaves no old title or length behind.
    gPlayingLengthMs = -1;
    // Without Initialise() there is no thread, and without a host output there is nowhere to
    // write, so neither case can start.
    if (IsEmptyName(name) || !gThread || !gRecord.output) return -1;
    if (IsHttpAddress(name)) {
        // Set before the stream starts, so that FileInfo(null) and Seek() already treat the
        // current item as an address.
        gPlayingName = name;
        return PlayStream(name, gRecord, *gThread);
    }
    auto source = std::make_unique<MpegSource>();
    // The source stays local until the thread has started: on either early return the unique_ptr
    // frees it and gSource remains empty.
    if (!source->Open(name, gSniffed)) return -1;
    if (!gThread->Start(gRecord.output, gRecord.window, source->Format(), source.get()))
        return -1;
    // This reference survives the move into gSource below, because moving a unique_ptr does not
    // move the object it owns.
    const MpegFacts& facts = source->Facts();
    gPlayingName = name;
    gPlayingFacts = facts;
    gPlayingLengthMs = ContractMs(facts.layout.lengthMs);
    gSource = std::move(source);
    // This callback is optional for the host, so it is tested before use. The playing state is
    // already complete when it is called.
    if (gRecord.streamInfo)
        gRecord.streamInfo(facts.layout.averageKbps, facts.layout.first.sampleRate,
                           facts.layout.first.channels, 0);
    return 0;
}

int TUNARI_CALL Play(const char* name) {
    return GuardedCall(-1, [name] {
        int result = StartPlaying(name);
        // Cleans up after a start that got only part of the way, whether for a file or an address.
        if (result != 0) StopPlayingNow();
        return result;
    });
}

void TUNARI_CALL Pause() { GuardedCall([] { if (gThread) gThread->Pause(); }); }
void TUNARI_CALL Resume() { GuardedCall([] { if (gThread) gThread->Resume(); }); }
int TUNARI_CALL TrackLength() { return gPlayingLengthMs; }
int TUNARI_CALL OutputTime() { return GuardedCall(0, [] { return gThread ? gThread->OutputTimeMs() : 0; }); }
void TUNARI_CALL Seek(int ms) {
    // Seeks are dropped while an address plays; the name set by StartPlaying() decides, not the
    // source.
    GuardedCall([ms] { if (gThread && !IsHttpAddress(gPlayingName.c_str())) gThread->Seek(ms); });
}
void TUNARI_CALL SetVolume(int volume) { GuardedCall([volume] { if (gThread) gThread->SetVolume(volume); }); }
void TUNARI_CALL SetBalance(int balance) { GuardedCall([balance] { if (gThread) gThread->SetPan(balance); }); }

int ReadHeaderInfo(const char* name, char* title, char* artist, char* album, char* comment,
                   char* year, char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr) {
    MpegFacts facts;
    if (IsEmptyName(name) || !(gSniffed.Take(name, &facts) || LoadMpegFacts(name, facts))) return 0;
    // Tags without audio frames are still worth an answer. With neither, 0 is returned before any
    // of the caller's buffers is touched.
    if (!facts.layout.valid && !facts.hasTags) return 0;
    CopyConverted(facts.tags.title, title, TUNARI_HEADER_TEXT_SIZE);
    CopyConverted(facts.tags.artist, artist, TUNARI_HEADER_TEXT_SIZE);
    CopyConverted(facts.tags.album, album, TUNARI_HEADER_TEXT_SIZE);
    CopyConverted(facts.tags.comment, comment, TUNARI_HEADER_TEXT_SIZE);
    CopyConverted(facts.tags.year, year, TUNARI_HEADER_YEAR_SIZE);
    CopyConverted(facts.tags.genre, genre, TUNARI_HEADER_TEXT_SIZE);
    // For a file with tags only, the texts are filled and the four numbers are left unwritten.
    if (facts.layout.valid)
        tunari_plugin::WriteHeaderNumbers(bitrate, sampleRate, stereo, vbr, facts.layout.averageKbps,
                                          facts.layout.first.sampleRate, facts.layout.first.channels,
                                          facts.layout.isVbr);
    return 1;
}

int TUNARI_CALL HeaderInfo(const char* name, char* title, char* artist, char* album,
                           char* comment, char* year, char* genre, int* bitrate,
                           int* sampleRate, int* stereo, int* vbr) {
    return GuardedCall(0, [&] {
        return ReadHeaderInfo(name, title, artist, album, comment, year, genre, bitrate,
                              sampleRate, stereo, vbr);
    });
}

} // namespace

extern "C" __declspec(dllexport) TunariInModule* TUNARI_CALL tunariGetInModule2(void) {
    // The record is static, so each call returns the same pointer. Its output, window and
    // streamInfo are read by StartPlaying() but not set here: the host fills them in.
    gRecord.version = TUNARI_IN_VERSION_EXTENDED;
    gRecord.extensions = tunari_plugin::ExtensionListOf(tunari_plugin::ShippedDecoder::Mpeg);
    gRecord.flags = TUNARI_IN_USES_OUTPUT;
    gRecord.initialise = Initialise;
    gRecord.shutDown = ShutDown;
    gRecord.fileInfo = FileInfo;
    gRecord.claims = Claims;
    gRecord.play = Play;
    gRecord.pause = Pause;
    gRecord.resume = Resume;
    gRecord.stop = StopPlaying;
    gRecord.trackLength = TrackLength;
    gRecord.outputTime = OutputTime;
    gRecord.seek = Seek;
    gRecord.setVolume = SetVolume;
    gRecord.setBalance = SetBalance;
    gRecord.headerInfo = HeaderInfo;
    return &gRecord;
}
