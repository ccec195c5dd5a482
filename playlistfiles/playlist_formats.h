// The playlist file formats by extension: the one table in which AppendFileToPlaylist and
// SavePlaylist look a name up. A new format is a reader and writer pair and a row here.
#pragma once

struct PlaylistFormat {
    const char* extension;            // compared with NameExtension without regard to case
    int (*read)(const char* name);    // 0 when at least one entry was added, 1 otherwise
    void (*write)(const char* name);  // what it meets reaches the container as events only
};

// The format of name by its extension, or null when it names none.
const PlaylistFormat* PlaylistFormatOf(const char* name);
