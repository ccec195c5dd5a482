// The scripting members of ITunariX as engine operations: strings converted at this
// boundary (BSTR to ANSI and back in CP_ACP), out VARIANTs overwritten, results S_OK except
// where a member's rules name S_FALSE or E_OUTOFMEMORY. Initialize and Deinitialize are in
// engine/lifecycle.h. A null out pointer answers E_POINTER, except in the header information
// members, which leave a null out pointer alone. Everything below this boundary takes and
// returns ANSI buffers and plain numbers.
#pragma once

#include <oaidl.h>

struct EngineClient;

namespace scripting {

HRESULT AppendFileToPlaylist(BSTR file);
HRESULT AppendPLSToPlaylist(BSTR file);
HRESULT AppendM3UToPlaylist(BSTR file);
HRESULT SavePlaylist(BSTR file);

// Play, NextTrack and PreviousTrack act for the control whose member was called.
HRESULT Play(EngineClient* control);
HRESULT Stop();
HRESULT Pause();
HRESULT NextTrack(EngineClient* control);
HRESULT PreviousTrack(EngineClient* control);

HRESULT GetPosition(long* seconds);
HRESULT PutPosition(long seconds);
HRESULT GetLength(long* seconds);
HRESULT GetVolume(long* volume);
HRESULT PutVolume(long volume);
HRESULT GetShuffle(long* value);
HRESULT PutShuffle(long value);
HRESULT GetRepeat(long* value);
HRESULT PutRepeat(long value);
HRESULT GetStatus(long* status);

HRESULT ClearPlaylist();
HRESULT PutPlaylistPos(long index);
HRESULT GetPlaylistPos(long* index);
HRESULT GetNbPlaylistItems(long* count);
HRESULT GetCurrentPlaylistItem(VARIANT* filename, VARIANT* filetitle);
HRESULT GetPlaylistItem(long index, VARIANT* filename, VARIANT* filetitle, VARIANT* length);
HRESULT DeletePlaylistItem(int index);
HRESULT PlaylistSwapItems(long item1, long item2);
HRESULT PlaylistSort();
HRESULT PlaylistRandomize();

HRESULT GetVersion(VARIANT* tunariVersion, VARIANT* comVersion);
HRESULT GetURLToLaunch(VARIANT* url);
HRESULT SetProxy(BSTR address);
HRESULT SetLaunchURLEXE(BSTR program);
HRESULT IsStreamPlaying(VARIANT* value);

// retFileTypes reset and set to VT_BSTR of the whole filter sequence, its NULs included.
HRESULT GetFiletypes(VARIANT* retFileTypes);
HRESULT GetPlaylistItemHeaderInfos(long position, VARIANT* isInfos, VARIANT* title, VARIANT* artist,
                                   VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                   VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr);
HRESULT GetFileHeaderInfos(BSTR filename, VARIANT* isInfos, VARIANT* title, VARIANT* artist, VARIANT* album,
                           VARIANT* comment, VARIANT* year, VARIANT* genre, VARIANT* bitrate,
                           VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr);
HRESULT GetCurrentFileInfos(VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo);

} // namespace scripting
