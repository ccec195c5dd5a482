/*
 * Finds the reader and writer for a playlist name by comparing its extension with a constant
 * table, whose rows stay valid for the whole run.
 */
#include "playlistfiles/playlist_formats.h"

#include "core/names.h"
#include "core/text.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/pls.h"

namespace {

// The lambda drops WriteM3U's result, because write returns nothing.
const PlaylistFormat kFormats[] = {
    {"m3u", ReadM3U, [](const char* name) { WriteM3U(name); }},
    {"pls", ReadPLS, WritePLS},
};

} // namespace

const PlaylistFormat* PlaylistFormatOf(const char* name) {
    const char* extension = NameExtension(name);
    for (const PlaylistFormat& format : kFormats) {
        if (EqualNoCase(extension, format.extension)) return &format;
    }
    return nullptr;
}
