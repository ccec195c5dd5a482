// Reading an MPEG audio file: what its tags and first frames say about it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "plugins/common/input_file.h"
#include "plugins/in_mpeg/id3_tags.h"
#include "plugins/in_mpeg/mpeg_layout.h"

struct MpegFacts {
    MpegLayout layout;
    TagTexts tags;
    bool hasTags = false;
};

// Reads the tags and the stream layout of a file. False when it cannot be opened; a file
// that opens but holds no MPEG audio gives true with layout.valid false.
bool LoadMpegFacts(const char* name, MpegFacts& facts);
bool LoadMpegFacts(tunari_plugin::InputFile& file, MpegFacts& facts);

// Opens the file and tells whether it starts like MPEG audio (an ID3v2 tag, or frames from
// its first byte). The start it read stays in file's memory, for a LoadMpegFacts that follows.
bool SniffMpegFile(const char* name, tunari_plugin::InputFile& file);

// The display title: "artist - title", the title alone, or the file's base name.
std::u16string DisplayTitle(const char* name, const TagTexts& tags);

// Converts to the system code page into a buffer of `size` bytes, NUL included; text that
// does not fit is cut at a character boundary.
void CopyConverted(const std::u16string& text, char* out, int size);
