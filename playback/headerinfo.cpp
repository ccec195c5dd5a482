/*
 * Forwards tag and title queries to the decoder chosen for a name, leaving texts empty or
 * returning 0 when none can answer.
 */
#include "playback/headerinfo.h"

#include <cstring>

#include "modules/selection.h"

int QueryHeaderInfo(const char* name, char* title, char* artist, char* album, char* comment, char* year,
                    char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr) {
    TunariInModule* decoder = FindDecoder(name);
    // The version is tested first, so headerInfo is read only from records of at least the
    // extended version.
    if (!decoder || decoder->version < TUNARI_IN_VERSION_EXTENDED || !decoder->headerInfo) return 0;
    return decoder->headerInfo(name, title, artist, album, comment, year, genre, bitrate, sampleRate, stereo, vbr);
}

void NowPlayingTitle(const char* name, char* title) {
    std::memset(title, 0, TUNARI_FILEINFO_TITLE_SIZE);
    TunariInModule* decoder = SelectDecoderForPlay(name);
    if (!decoder) return;
    decoder->fileInfo(nullptr, title, nullptr);
    title[TUNARI_FILEINFO_TITLE_SIZE - 1] = '\0';
}
