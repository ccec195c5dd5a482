/*
 * Turns scripting calls into operations on the shared engine state, the playlist and playback,
 * converting strings and filling out VARIANTs at the edge. Calls that change track share one path:
 * move the position, copy the entry there into gEngine.currentFile and currentTitle, fire the
 * position event, then start or stop playback. The append calls share one conversion helper, and
 * the two header queries share the templates that fill their out values. State is kept in gEngine
 * and gSettings rather than per control, so a change made through one control is seen through
 * another.
 */
#include "engine/scripting.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/text.h"
#include "engine/automation.h"
#include "engine/engine_client.h"
#include "engine/events.h"
#include "engine/lifecycle.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "playback/headerinfo.h"
#include "playback/playback.h"
#include "playlist/entries.h"
#include "playlist/ordering.h"
#include "playlist/store.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/playlist_formats.h"
#include "playlistfiles/pls.h"

namespace scripting {
namespace {

using automation::AnsiText;
using automation::SetI2;
using automation::SetI4;
using automation::SetText;

// Call this only after the position has moved, since it reads the entry at the new position. The
// event goes to gEngine.eventSource, the control last given to Initialize, while playback goes
// through the control whose member was called; the two can differ.
void GoToCurrentEntry(EngineClient* control) {
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    if (gEngine.playing == 1) {
        control->PlayThroughInterface();
    } else {
        StopPlayback(true);
    }
}

// Callers spell out PutOut<long> when the value has another type, because T is deduced from both
// parameters and would otherwise conflict. The value is computed before the null check, so the
// engine is asked even when out is null.
template <class T>
HRESULT PutOut(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// The append members: the name converted (E_OUTOFMEMORY or S_FALSE when it cannot be), then
// handed to one reader; what the reader meets reaches the container as events only.
HRESULT ConvertAndAppend(BSTR file, int (*append)(const char* name)) {
    AnsiText name;
    const HRESULT converted = name.Convert(file);
    if (converted == S_OK) append(name.Text());
    return converted;
}

// A template because the item and file header structs are separate types that share these field
// names.
template <typename Fields>
void SetNumbers(const Fields& fields, VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr) {
    SetI2(bitrate, fields.bitrate);
    SetI4(sampleRate, fields.sampleRate);
    SetI2(stereo, fields.stereo);
    SetI2(vbr, fields.vbr);
}

// Used only when a query reports header information: it raises isInfos to 1 over the 0 that both
// callers store first.
template <typename Fields>
void SetTexts(const Fields& fields, VARIANT* isInfos, VARIANT* title, VARIANT* artist, VARIANT* album,
              VARIANT* comment, VARIANT* year, VARIANT* genre) {
    SetI2(isInfos, 1);
    SetText(title, fields.title);
    SetText(artist, fields.artist);
    SetText(album, fields.album);
    SetText(comment, fields.comment);
    SetText(year, fields.year);
    SetText(genre, fields.genre);
}

// A name with a known playlist format is read as a playlist; any other name becomes one entry. The
// 0 only satisfies the reader signature, as ConvertAndAppend drops the result.
int AppendByExtension(const char* name) {
    if (const PlaylistFormat* format = PlaylistFormatOf(name)) return format->read(name);
    AddEntryByName(name);
    return 0;
}

} // namespace

HRESULT AppendFileToPlaylist(BSTR file) { return ConvertAndAppend(file, AppendByExtension); }

// No format lookup here or in the M3U member: the file goes to the named reader whatever its
// extension.
HRESULT AppendPLSToPlaylist(BSTR file) { return ConvertAndAppend(file, ReadPLS); }

HRESULT AppendM3UToPlaylist(BSTR file) { return ConvertAndAppend(file, ReadM3U); }

// S_OK tells only that a format was found and its writer called; S_FALSE means that the name
// matched no format and nothing was written.
HRESULT SavePlaylist(BSTR file) {
    AnsiText name;
    name.Convert(file); // text that does not convert is empty, which names no playlist type
    const PlaylistFormat* format = PlaylistFormatOf(name.Text());
    if (!format) return S_FALSE;
    format->write(name.Text());
    return S_OK;
}

// Fires on the calling control, not on gEngine.eventSource. The current file and title are
// refreshed before the start, as the position may have changed since they were last copied.
// StartEngineTimer ends an earlier timer first, so repeated calls leave one running.
HRESULT Play(EngineClient* control) {
    FireMsgEvent(control, kEventStarting);
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    StartCurrentEntry();
    StartEngineTimer();
    return S_OK;
}

HRESULT Stop() {
    StopPlayback(true);
    EndEngineTimer();
    return S_OK;
}

// A toggle: with paused at 1 it resumes and restarts the timer, otherwise it pauses and ends the
// timer.
HRESULT Pause() {
    if (gEngine.paused == 1) {
        ResumePlayback();
        StartEngineTimer();
    } else {
        PausePlayback();
        EndEngineTimer();
    }
    return S_OK;
}

// When there is no next entry, no event is fired here, playback is not touched and the answer is
// still S_OK.
HRESULT NextTrack(EngineClient* control) {
    if (MoveToNextEntry()) GoToCurrentEntry(control);
    return S_OK;
}

HRESULT PreviousTrack(EngineClient* control) {
    // With shuffle on, the short circuit skips this step, and PickShuffled chooses the entry
    // further down. Without shuffle, -1 means that there was no earlier entry: the call ends
    // quietly, or wraps to the end when repeat is on.
    if (!gEngine.shuffle && MovePlaylistPosition(-1) == -1) {
        if (!gEngine.repeat) return S_OK;
        MovePlaylistPosition(1000000000); // onto the last entry
    }
    // With repeat on, an empty playlist gets this far too; without this check an event would be
    // fired and playback started for no entry.
    if (EntryCount() == 0) return S_OK;
    if (gEngine.shuffle && PickShuffled(-1) == 1) return S_FALSE;
    GoToCurrentEntry(control);
    return S_OK;
}

// OutputTime is not asked when nothing plays. Otherwise milliseconds are cut to whole seconds:
// 61900 gives 61.
HRESULT GetPosition(long* seconds) { return PutOut<long>(seconds, gEngine.playing == 0 ? 0 : OutputTime() / 1000); }

// 90 seconds is passed on as 90000 milliseconds, while 4294968 seconds wraps to 704.
HRESULT PutPosition(long seconds) {
    // The product wraps in 32 bits as the decoder contract expects; unsigned keeps it defined.
    SeekOutputTime(static_cast<int>(static_cast<unsigned long>(seconds) * 1000u));
    return S_OK;
}

HRESULT GetLength(long* seconds) { return PutOut<long>(seconds, TrackLength()); }

HRESULT GetVolume(long* volume) { return PutOut<long>(volume, gSettings.volume); }

// The decoder gets the whole number but the setting keeps one byte, so 255 is the largest volume
// that can be read back unchanged.
HRESULT PutVolume(long volume) {
    SetDecoderVolume(volume);
    gSettings.volume = static_cast<unsigned char>(volume);
    return S_OK;
}

HRESULT GetShuffle(long* value) { return PutOut<long>(value, gEngine.shuffle); }

// Only the low byte is kept: automation's True, -1, becomes 255, which still tests as on.
HRESULT PutShuffle(long value) {
    gEngine.shuffle = static_cast<unsigned char>(value);
    return S_OK;
}

HRESULT GetRepeat(long* value) { return PutOut<long>(value, gEngine.repeat); }

HRESULT PutRepeat(long value) {
    gEngine.repeat = static_cast<unsigned char>(value);
    return S_OK;
}

// 0 is stopped, 1 playing, 2 paused. The playing flag is tested first, so a paused flag left set
// while nothing plays still reports 0.
HRESULT GetStatus(long* status) {
    long value = gEngine.playing == 0 ? 0 : (gEngine.paused == 1 ? 2 : 1);
    return PutOut(status, value);
}

HRESULT ClearPlaylist() {
    ClearEntries();
    return S_OK;
}

// Moves the position and announces it, but does not load or start the entry; Play does that.
HRESULT PutPlaylistPos(long index) {
    SetPlaylistPosition(index);
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    return S_OK;
}

// A move by 0 serves as the way to read the position.
HRESULT GetPlaylistPos(long* index) { return PutOut<long>(index, MovePlaylistPosition(0)); }

HRESULT GetNbPlaylistItems(long* count) { return PutOut<long>(count, EntryCount()); }

HRESULT GetCurrentPlaylistItem(VARIANT* filename, VARIANT* filetitle) {
    if (!filename || !filetitle) return E_POINTER;
    // Local buffers, so that asking for the item leaves gEngine.currentFile and currentTitle as
    // they are.
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    CurrentItem(file, title);
    VariantInit(filename);
    VariantInit(filetitle);
    SetText(filename, file);
    SetText(filetitle, title);
    return S_OK;
}

HRESULT GetPlaylistItem(long index, VARIANT* filename, VARIANT* filetitle, VARIANT* length) {
    if (!filename || !filetitle || !length) return E_POINTER;
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    // An index that cannot be copied is not an error to the caller: both texts come back empty
    // with S_OK.
    if (CopyEntry(index, file, title) != 0) {
        file[0] = '\0';
        title[0] = '\0';
    }
    SetI4(length, EntryLength(index));
    SetText(filename, file);
    SetText(filetitle, title);
    return S_OK;
}

// DeleteCurrentEntry works on the current position, so the position is moved to index and then put
// back. With current 5, deleting 2 restores 4, because the later entries have moved down by one;
// with current 1 or 2 the number stays the same.
HRESULT DeletePlaylistItem(int index) {
    int current = MovePlaylistPosition(0);
    SetPlaylistPosition(index);
    DeleteCurrentEntry();
    SetPlaylistPosition(current > index ? current - 1 : current);
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    return S_OK;
}

// The position follows its entry: with current 3, swapping 3 and 7 first sets the position to 7,
// where that entry lands. A swap that does not involve the current entry leaves the position
// alone.
HRESULT PlaylistSwapItems(long item1, long item2) {
    int current = MovePlaylistPosition(0);
    if (item1 == current) {
        SetPlaylistPosition(item2);
    } else if (item2 == current) {
        SetPlaylistPosition(item1);
    }
    SwapEntries(item1, item2);
    return S_OK;
}

HRESULT PlaylistSort() {
    SortEntriesByTitle();
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    return S_OK;
}

HRESULT PlaylistRandomize() {
    RandomizeEntries();
    FireMsgEvent(gEngine.eventSource, kEventPositionChanged);
    return S_OK;
}

HRESULT GetVersion(VARIANT* tunariVersion, VARIANT* comVersion) {
    if (!tunariVersion || !comVersion) return E_POINTER;
    VariantInit(tunariVersion);
    VariantInit(comVersion);
    SetText(tunariVersion, "2.6F");
    SetText(comVersion, "1.0");
    return S_OK;
}

HRESULT GetURLToLaunch(VARIANT* url) {
    if (!url) return E_POINTER;
    std::string address(kLaunchUrlSize, '\0');
    CopyLaunchUrl(&address[0], kLaunchUrlSize);
    // Passing c_str() ends the text at the first NUL, which keeps the unused rest of the buffer
    // out of the BSTR.
    SetText(url, address.c_str());
    return S_OK;
}

// The conversion result is not checked: text that does not convert is empty, so it clears the
// stored address instead of keeping the old one. SetLaunchURLEXE works the same way.
HRESULT SetProxy(BSTR address) {
    AnsiText text;
    text.Convert(address);
    CopyText(gEngine.proxyAddress, sizeof gEngine.proxyAddress, text.Text());
    return S_OK;
}

HRESULT SetLaunchURLEXE(BSTR program) {
    AnsiText text;
    text.Convert(program);
    CopyText(gEngine.launchProgram, sizeof gEngine.launchProgram, text.Text());
    return S_OK;
}

HRESULT IsStreamPlaying(VARIANT* value) {
    if (!value) return E_POINTER;
    SetI2(value, 0);
    if (gEngine.playing != 1) return S_OK;
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    CurrentItem(file, title);
    // Looks for a colon followed by two slashes or two backslashes. "C:\music\a.mp3" has a single
    // backslash there and does not count. SetI2 has already set the type, so only the number is
    // replaced.
    if (std::strstr(file, "://") || std::strstr(file, ":\\\\")) V_I2(value) = 1;
    return S_OK;
}

HRESULT GetFiletypes(VARIANT* retFileTypes) {
    if (!retFileTypes) return E_POINTER;
    VariantInit(retFileTypes);
    int length = 0;
    const char* filter = BuildFileTypeFilter(&length);
    // The filter contains NULs, so its length must go along or the text would end at the first
    // one.
    SetText(retFileTypes, filter, length);
    if (V_BSTR(retFileTypes)) return S_OK;
    // A null BSTR here means that the allocation failed; the type is reset so that the caller does
    // not receive a string VARIANT without a string.
    V_VT(retFileTypes) = VT_EMPTY;
    return E_OUTOFMEMORY;
}

HRESULT GetPlaylistItemHeaderInfos(long position, VARIANT* isInfos, VARIANT* title, VARIANT* artist,
                                   VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                   VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr) {
    SetI2(isInfos, 0);
    // Starts empty because emptiness is the test for "no such entry" below; in that case only
    // isInfos has been written.
    char name[kFileNameSize] = {};
    CopyEntry(static_cast<int>(position), name, nullptr);
    if (!name[0]) return S_FALSE;
    ItemHeaderFields fields;
    const int r = fields.Query(name);
    // The numbers are delivered even when the query finds no header texts; only the texts depend
    // on r.
    SetNumbers(fields, bitrate, sampleRate, stereo, vbr);
    if (r) SetTexts(fields, isInfos, title, artist, album, comment, year, genre);
    return S_OK;
}

HRESULT GetFileHeaderInfos(BSTR filename, VARIANT* isInfos, VARIANT* title, VARIANT* artist, VARIANT* album,
                           VARIANT* comment, VARIANT* year, VARIANT* genre, VARIANT* bitrate,
                           VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr) {
    SetI2(isInfos, 0);
    AnsiText name;
    const HRESULT converted = name.Convert(filename);
    if (converted != S_OK) return converted;
    auto fields = std::make_unique<FileHeaderFields>();
    const int r = fields->Query(name.Text());
    SetNumbers(*fields, bitrate, sampleRate, stereo, vbr);
    if (r) {
        SetTexts(*fields, isInfos, title, artist, album, comment, year, genre);
        return S_OK;
    }
    // Without header information the decoder for the name reports on what it plays now.
    char nowPlaying[TUNARI_FILEINFO_TITLE_SIZE];
    // The buffer is not cleared beforehand, so this call must leave a terminated string even when
    // it has no title to give.
    NowPlayingTitle(name.Text(), nowPlaying);
    if (nowPlaying[0]) SetText(title, nowPlaying);
    return S_OK;
}

HRESULT GetCurrentFileInfos(VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo) {
    const StreamValues values = CurrentStreamValues();
    SetI2(bitrate, values.bitrate);
    SetI4(sampleRate, values.sampleRate);
    // Exactly two channels count as stereo; 1 or 6 gives 0.
    SetI2(stereo, values.channels == 2 ? 1 : 0);
    return S_OK;
}

} // namespace scripting
