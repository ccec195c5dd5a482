// Tag and stream header information for entries, files and the playing stream.
#pragma once

#include <oaidl.h>

int QueryHeaderInfo(const char* name, char* title, char* artist, char* album, char* comment, char* year,
                    char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr);

// The scripting members; out VARIANTs are overwritten as the scripting surface does.
HRESULT GetPlaylistItemHeaderInfos(long position, VARIANT* isInfos, VARIANT* title, VARIANT* artist,
                                   VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                   VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr);
HRESULT GetFileHeaderInfos(BSTR filename, VARIANT* isInfos, VARIANT* title, VARIANT* artist, VARIANT* album,
                           VARIANT* comment, VARIANT* year, VARIANT* genre, VARIANT* bitrate,
                           VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr);
HRESULT GetCurrentFileInfos(VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo);
