#include "playback/headerinfo.h"

#include <initializer_list>
#include <memory>

#include "core/engine_state.h"
#include "engine/automation_text.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "playlist/store.h"

namespace {

using automation::SetI2;
using automation::SetI4;
using automation::SetText;

constexpr int kItemTextSize = TUNARI_HEADER_TEXT_SIZE;
constexpr int kItemYearSize = TUNARI_HEADER_YEAR_SIZE;
constexpr int kFileTextSize = 2048;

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

template <int TextSize, int YearSize>
void SetNumbers(const HeaderFields<TextSize, YearSize>& fields, VARIANT* bitrate, VARIANT* sampleRate,
                VARIANT* stereo, VARIANT* vbr) {
    SetI2(bitrate, fields.bitrate);
    SetI4(sampleRate, fields.sampleRate);
    SetI2(stereo, fields.stereo);
    SetI2(vbr, fields.vbr);
}

template <int TextSize, int YearSize>
void SetTexts(const HeaderFields<TextSize, YearSize>& fields, VARIANT* isInfos, VARIANT* title, VARIANT* artist,
              VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre) {
    SetI2(isInfos, 1);
    SetText(title, fields.title);
    SetText(artist, fields.artist);
    SetText(album, fields.album);
    SetText(comment, fields.comment);
    SetText(year, fields.year);
    SetText(genre, fields.genre);
}

} // namespace

int QueryHeaderInfo(const char* name, char* title, char* artist, char* album, char* comment, char* year,
                    char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr) {
    TunariInModule* decoder = FindDecoder(name);
    if (!decoder || decoder->version < TUNARI_IN_VERSION_EXTENDED || !decoder->headerInfo) return 0;
    return decoder->headerInfo(name, title, artist, album, comment, year, genre, bitrate, sampleRate, stereo, vbr);
}

HRESULT GetPlaylistItemHeaderInfos(long position, VARIANT* isInfos, VARIANT* title, VARIANT* artist,
                                   VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                   VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr) {
    SetI2(isInfos, 0);
    char name[kFileNameSize] = {};
    CopyEntry(static_cast<int>(position), name, nullptr);
    if (!name[0]) return S_FALSE;
    HeaderFields<kItemTextSize, kItemYearSize> fields;
    const int r = fields.Query(name);
    SetNumbers(fields, bitrate, sampleRate, stereo, vbr);
    if (r) SetTexts(fields, isInfos, title, artist, album, comment, year, genre);
    return S_OK;
}

HRESULT GetFileHeaderInfos(BSTR filename, VARIANT* isInfos, VARIANT* title, VARIANT* artist, VARIANT* album,
                           VARIANT* comment, VARIANT* year, VARIANT* genre, VARIANT* bitrate,
                           VARIANT* sampleRate, VARIANT* stereo, VARIANT* vbr) {
    SetI2(isInfos, 0);
    automation::AnsiText name;
    const HRESULT converted = name.Convert(filename);
    if (converted != S_OK) return converted;
    // Large enough for the texts of any module, unlike the item method's buffers.
    auto fields = std::make_unique<HeaderFields<kFileTextSize, kFileTextSize>>();
    const int r = fields->Query(name.Text());
    SetNumbers(*fields, bitrate, sampleRate, stereo, vbr);
    if (r) {
        SetTexts(*fields, isInfos, title, artist, album, comment, year, genre);
        return S_OK;
    }
    // Without header information the decoder for the name reports on what it plays now.
    TunariInModule* decoder = SelectDecoderForPlay(name.Text());
    if (decoder) {
        char nowPlaying[TUNARI_FILEINFO_TITLE_SIZE] = {};
        decoder->fileInfo(nullptr, nowPlaying, nullptr);
        nowPlaying[sizeof nowPlaying - 1] = '\0';
        if (nowPlaying[0]) SetText(title, nowPlaying);
    }
    return S_OK;
}

HRESULT GetCurrentFileInfos(VARIANT* bitrate, VARIANT* sampleRate, VARIANT* stereo) {
    const StreamValues values = CurrentStreamValues();
    SetI2(bitrate, values.bitrate);
    SetI4(sampleRate, values.sampleRate);
    SetI2(stereo, values.channels == 2 ? 1 : 0);
    return S_OK;
}
