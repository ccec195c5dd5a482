// Tag and stream header information for entries and files, as plain texts and numbers; the
// scripting boundary turns them into its out VARIANTs.
#pragma once

#include "sdk/tunari_module.h"

// The decoder's header information for name, or 0 when its decoder offers none.
int QueryHeaderInfo(const char* name, char* title, char* artist, char* album, char* comment, char* year,
                    char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr);

// The six texts and four numbers a header query fills; the numbers start at 0.
template <int TextSize, int YearSize>
struct HeaderFields {
    char title[TextSize] = {};
    char artist[TextSize] = {};
    char album[TextSize] = {};
    char comment[TextSize] = {};
    char year[YearSize] = {};
    char genre[TextSize] = {};
    int bitrate = 0;
    int sampleRate = 0;
    int stereo = 0;
    int vbr = 0;

    int Query(const char* name) {
        const int r = QueryHeaderInfo(name, title, artist, album, comment, year, genre, &bitrate, &sampleRate,
                                      &stereo, &vbr);
        // A module that writes a full buffer without its NUL must not run the texts on.
        for (char* text : {title, artist, album, comment, genre}) text[TextSize - 1] = '\0';
        year[YearSize - 1] = '\0';
        return r;
    }
};

// The buffers of the playlist item member are the module contract's; the file member's are
// large enough for the texts of any module.
using ItemHeaderFields = HeaderFields<TUNARI_HEADER_TEXT_SIZE, TUNARI_HEADER_YEAR_SIZE>;
using FileHeaderFields = HeaderFields<2048, 2048>;

// The title the decoder selected for playing name reports on what it plays now, into title
// (TUNARI_FILEINFO_TITLE_SIZE bytes); empty text when there is no such decoder or title.
void NowPlayingTitle(const char* name, char* title);
