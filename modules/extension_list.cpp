/*
 * Decides whether a decoder's list covers a file extension, piece by piece.
 */
#include "modules/extension_list.h"

#include "core/text.h"

namespace {

bool PieceEquals(const char* piece, std::size_t length, const char* ext) {
    for (std::size_t i = 0; i < length; ++i) {
        // The piece has no NUL of its own, so length bounds it; testing ext[i] first stops at a
        // shorter ext, such as "mp" against "mp3".
        if (!ext[i] || FoldCase(piece[i]) != FoldCase(ext[i])) return false;
    }
    return ext[length] == '\0';
}

} // namespace

bool ListHasExtension(const char* list, const char* ext) {
    if (!ext || !*ext) return false;
    FileTypeWalk walk(list);
    for (FileTypePair pair; walk.Next(&pair);) {
        bool found = false;
        ForEachExtensionPiece(pair.extensions, [&](const char* piece, std::size_t length) {
            if (length <= kMaxExtensionPiece && PieceEquals(piece, length, ext)) found = true;
        });
        if (found) return true;
    }
    return false;
}
