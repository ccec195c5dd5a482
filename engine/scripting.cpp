#include "engine/scripting.h"

#include <cstring>
#include <new>
#include <memory>
#include <string>

#include "engine/engine_client.h"
#include "engine/engine_state.h"
#include "engine/events.h"
#include "engine/lifecycle.h"
#include "engine/text.h"
#include "playback/playback.h"
#include "playlist/entries.h"
#include "playlist/names.h"
#include "playlist/ordering.h"
#include "playlist/store.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/pls.h"

namespace scripting {
namespace {

constexpr int kPlaylistEvent = 2;
constexpr int kPlayEvent = 1;

// Text that the engine works with up to its first NUL; a null BSTR is empty text.
std::string AnsiFromBstr(BSTR text) {
    if (!text) return std::string();
    int wide = static_cast<int>(SysStringLen(text)) + 1;
    int size = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, wide, &ansi[0], size, nullptr, nullptr);
    ansi.resize(std::strlen(ansi.c_str()));
    return ansi;
}

void SetBstr(VARIANT* out, const char* ansi) {
    int size = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 1u, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, ansi, -1, &wide[0], size);
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = SysAllocString(wide.c_str());
}

void SetInt(VARIANT* out, VARTYPE type, int value) {
    V_VT(out) = type;
    if (type == VT_I2) {
        V_I2(out) = static_cast<SHORT>(value);
    } else {
        V_I4(out) = value;
    }
}

bool SameText(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// The conversion of the append members: a buffer of the size the conversion asks for
// (plus one byte for the whole-string form), which may fail to allocate.
struct AppendName {
    HRESULT result = S_OK;
    std::unique_ptr<char[]> text;
};

AppendName ConvertAppendName(BSTR file, int extra) {
    AppendName name;
    int wide = static_cast<int>(SysStringLen(file)) + 1;
    int size = WideCharToMultiByte(CP_ACP, 0, file, wide, nullptr, 0, nullptr, nullptr);
    int bufferSize = (size > 0 ? size : 0) + extra;
    name.text.reset(new (std::nothrow) char[bufferSize > 0 ? bufferSize : 1]);
    if (!name.text) {
        name.result = E_OUTOFMEMORY;
        return name;
    }
    if (!file || size <= 0 || WideCharToMultiByte(CP_ACP, 0, file, wide, name.text.get(), size, nullptr, nullptr) <= 0) {
        name.text.reset();
        name.result = S_FALSE;
        return name;
    }
    name.text[size - 1] = '\0';
    return name;
}

void GoToCurrentEntry(EngineClient* control) {
    CurrentItem(gEngine.currentFile, gEngine.currentTitle);
    FireMsgEvent(gEngine.eventSource, kPlaylistEvent);
    if (gEngine.playing == 1) {
        control->PlayThroughInterface();
    } else {
        StopPlayback(true);
    }
}

template <class T>
HRESULT PutOut(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace

HRESULT AppendFileToPlaylist(BSTR file) {
    AppendName name = ConvertAppendName(file, 1);
    if (name.result != S_OK) return name.result;
    const char* extension = NameExtension(name.text.get());
    if (SameText(extension, "m3u")) {
        ReadM3U(name.text.get());
    } else if (SameText(extension, "pls")) {
        ReadPLS(name.text.get());
    } else {
        AddEntryByName(name.text.get());
    }
    return S_OK;
}

HRESULT AppendPLSToPlaylist(BSTR file) {
    AppendName name = ConvertAppendName(file, 0);
    if (name.result != S_OK) return name.result;
    ReadPLS(name.text.get());
    return S_OK;
}

HRESULT AppendM3UToPlaylist(BSTR file) {
    AppendName name = ConvertAppendName(file, 0);
    if (name.result != S_OK) return name.result;
    ReadM3U(name.text.get());
    return S_OK;
}

HRESULT SavePlaylist(BSTR file) {
    std::string name = AnsiFromBstr(file);
    const char* extension = NameExtension(name.c_str());
    if (SameText(extension, "m3u")) {
        WriteM3U(name.c_str());
    } else if (SameText(extension, "pls")) {
        WritePLS(name.c_str());
    } else {
        return S_FALSE;
    }
    return S_OK;
}

HRESULT Play(EngineClient* control) {
    FireMsgEvent(control, kPlayEvent);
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

HRESULT NextTrack(EngineClient* control) {
    if (!gEngine.shuffle && MovePlaylistPosition(1) == -1) {
        if (!gEngine.repeat) return S_OK;
        SetPlaylistPosition(0);
        GoToCurrentEntry(control);
        return S_OK;
    }
    if (EntryCount() == 0) return S_OK;
    if (gEngine.shuffle) {
        int remembered = MovePlaylistPosition(0);
        if (PickShuffled(1) == 1) {
            if (!gEngine.repeat) return S_OK;
            PickShuffled(-1000000000); // back to the first entry of the walk's order
        }
        if (MovePlaylistPosition(0) == remembered && EntryCount() > 1) PickShuffled(1);
    }
    GoToCurrentEntry(control);
    return S_OK;
}

HRESULT PreviousTrack(EngineClient* control) {
    if (!gEngine.shuffle && MovePlaylistPosition(-1) == -1) {
        if (!gEngine.repeat) return S_OK;
        MovePlaylistPosition(1000000000); // onto the last entry
    }
    if (EntryCount() == 0) return S_OK;
    if (gEngine.shuffle && PickShuffled(-1) == 1) return S_FALSE;
    GoToCurrentEntry(control);
    return S_OK;
}

HRESULT GetPosition(long* seconds) { return PutOut<long>(seconds, gEngine.playing == 0 ? 0 : OutputTime() / 1000); }

HRESULT PutPosition(long seconds) {
    // The product wraps in 32 bits as the decoder contract expects; unsigned keeps it defined.
    SeekOutputTime(static_cast<int>(static_cast<unsigned long>(seconds) * 1000u));
    return S_OK;
}

HRESULT GetLength(long* seconds) { return PutOut<long>(seconds, TrackLength()); }

HRESULT GetVolume(long* volume) { return PutOut<long>(volume, gSettings.volume); }

HRESULT PutVolume(long volume) {
    SetDecoderVolume(volume);
    gSettings.volume = static_cast<unsigned char>(volume);
    return S_OK;
}

HRESULT GetShuffle(long* value) { return PutOut<long>(value, gEngine.shuffle); }

HRESULT PutShuffle(long value) {
    gEngine.shuffle = static_cast<unsigned char>(value);
    return S_OK;
}

HRESULT GetRepeat(long* value) { return PutOut<long>(value, gEngine.repeat); }

HRESULT PutRepeat(long value) {
    gEngine.repeat = static_cast<unsigned char>(value);
    return S_OK;
}

HRESULT GetStatus(long* status) {
    long value = gEngine.playing == 0 ? 0 : (gEngine.paused == 1 ? 2 : 1);
    return PutOut(status, value);
}

HRESULT ClearPlaylist() {
    ClearEntries();
    return S_OK;
}

HRESULT PutPlaylistPos(long index) {
    SetPlaylistPosition(index);
    FireMsgEvent(gEngine.eventSource, kPlaylistEvent);
    return S_OK;
}

HRESULT GetPlaylistPos(long* index) { return PutOut<long>(index, MovePlaylistPosition(0)); }

HRESULT GetNbPlaylistItems(long* count) { return PutOut<long>(count, EntryCount()); }

HRESULT GetCurrentPlaylistItem(VARIANT* filename, VARIANT* filetitle) {
    if (!filename || !filetitle) return E_POINTER;
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    CurrentItem(file, title);
    VariantInit(filename);
    VariantInit(filetitle);
    SetBstr(filename, file);
    SetBstr(filetitle, title);
    return S_OK;
}

HRESULT GetPlaylistItem(long index, VARIANT* filename, VARIANT* filetitle, VARIANT* length) {
    if (!filename || !filetitle || !length) return E_POINTER;
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    if (CopyEntry(index, file, title) != 0) {
        file[0] = '\0';
        title[0] = '\0';
    }
    SetInt(length, VT_I4, EntryLength(index));
    SetBstr(filename, file);
    SetBstr(filetitle, title);
    return S_OK;
}

HRESULT DeletePlaylistItem(int index) {
    int current = MovePlaylistPosition(0);
    SetPlaylistPosition(index);
    DeleteCurrentEntry();
    SetPlaylistPosition(current > index ? current - 1 : current);
    FireMsgEvent(gEngine.eventSource, kPlaylistEvent);
    return S_OK;
}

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
    FireMsgEvent(gEngine.eventSource, kPlaylistEvent);
    return S_OK;
}

HRESULT PlaylistRandomize() {
    RandomizeEntries();
    FireMsgEvent(gEngine.eventSource, kPlaylistEvent);
    return S_OK;
}

HRESULT GetVersion(VARIANT* tunariVersion, VARIANT* comVersion) {
    if (!tunariVersion || !comVersion) return E_POINTER;
    VariantInit(tunariVersion);
    VariantInit(comVersion);
    SetBstr(tunariVersion, "2.6F");
    SetBstr(comVersion, "1.0");
    return S_OK;
}

HRESULT GetURLToLaunch(VARIANT* url) {
    if (!url) return E_POINTER;
    std::string address(kLaunchUrlSize, '\0');
    CopyLaunchUrl(&address[0], kLaunchUrlSize);
    SetBstr(url, address.c_str());
    return S_OK;
}

HRESULT SetProxy(BSTR address) {
    CopyText(gEngine.proxyAddress, sizeof gEngine.proxyAddress, AnsiFromBstr(address).c_str());
    return S_OK;
}

HRESULT SetLaunchURLEXE(BSTR program) {
    CopyText(gEngine.launchProgram, sizeof gEngine.launchProgram, AnsiFromBstr(program).c_str());
    return S_OK;
}

HRESULT IsStreamPlaying(VARIANT* value) {
    if (!value) return E_POINTER;
    SetInt(value, VT_I2, 0);
    if (gEngine.playing != 1) return S_OK;
    char file[kPathSize] = {};
    char title[kTransitTitleSize] = {};
    CurrentItem(file, title);
    if (std::strstr(file, "://") || std::strstr(file, ":\\\\")) V_I2(value) = 1;
    return S_OK;
}

} // namespace scripting
