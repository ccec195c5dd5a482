/*
 * Tells which file name extensions each decoder module claims, and whether a name belongs to a
 * module other than the one asking. A list is a run of NUL-separated pairs, extensions joined by
 * semicolons and then a description, ended by an empty extension text. A query cuts the extension
 * off the name and walks the lists of the other decoders until one holds it. All data is constant,
 * so calls need no order and no lock.
 */
#include "plugins/common/shipped_decoders.h"

#include <windows.h>

#include <string.h>

namespace tunari_plugin {
namespace {

const char kRiffList[] = "wav\0WAVE audio\0\0";
const char kMpegList[] = "mp3;mp2\0MPEG audio\0\0";
const char kAvList[] =
    "flac\0FLAC audio\0"
    "ogg;oga\0Ogg audio (Vorbis, Opus, FLAC)\0"
    "opus\0Opus audio\0"
    "m4a;m4b;mp4\0MPEG-4 audio (AAC, ALAC)\0"
    "aac\0AAC audio (ADTS)\0"
    "wma;asf\0Windows Media audio\0"
    "aif;aiff;aifc\0AIFF audio\0"
    "au;snd\0Sun/NeXT audio\0"
    "wv\0WavPack audio\0"
    "ape\0Monkey's Audio\0"
    "caf\0Core Audio Format\0"
    "tta\0True Audio\0"
    "ac3\0AC-3 audio\0"
    "mpc\0Musepack audio\0"
    "spx\0Speex audio\0"
    "mka;webm\0Matroska and WebM audio\0"
    "\0";

// A decoder left out here is never searched, so a new one needs an entry here and a case in
// ExtensionListOf().
const ShippedDecoder kDecoders[] = {ShippedDecoder::Riff, ShippedDecoder::Mpeg, ShippedDecoder::Av};

// The text after the name's last dot, when that dot lies in its last component.
const char *ExtensionOf(const char *name)
{
    const char *dot = strrchr(name, '.');
    if (!dot)
        return nullptr;
    // A dot in a folder name does not count: "a.b\song" has no extension.
    for (const char *c = dot; *c; ++c)
        if (*c == '\\' || *c == '/')
            return nullptr;
    return dot + 1;
}

bool ListHolds(const char *list, const char *extension)
{
    int length = static_cast<int>(strlen(extension));
    while (*list) {
        const char *description = list + strlen(list) + 1;
        for (const char *piece = list; *piece;) {
            int pieceLength = static_cast<int>(strcspn(piece, ";"));
            // Lengths must agree first, so "mp" does not match "mp3".
            if (pieceLength == length &&
                CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, piece, length, extension, length) == CSTR_EQUAL)
                return true;
            piece += pieceLength;
            if (*piece == ';')
                ++piece;
        }
        if (!*description)
            break; // a pair without a description is the last
        list = description + strlen(description) + 1;
    }
    return false;
}

} // namespace

const char *ExtensionListOf(ShippedDecoder decoder)
{
    switch (decoder) {
    case ShippedDecoder::Riff:
        return kRiffList;
    case ShippedDecoder::Mpeg:
        return kMpegList;
    case ShippedDecoder::Av:
        return kAvList;
    }
    // Two NULs, which a reader takes as a list that ends at once.
    return "\0";
}

bool ListedByAnotherDecoder(const char *name, ShippedDecoder self)
{
    const char *extension = name ? ExtensionOf(name) : nullptr;
    if (!extension || !*extension)
        return false;
    for (ShippedDecoder other : kDecoders)
        if (other != self && ListHolds(ExtensionListOf(other), extension))
            return true;
    return false;
}

} // namespace tunari_plugin
