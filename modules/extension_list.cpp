#include "modules/extension_list.h"

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool PieceEquals(const char* piece, std::size_t length, const char* ext) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!ext[i] || FoldCase(piece[i]) != FoldCase(ext[i])) return false;
    }
    return ext[length] == '\0';
}

} // namespace

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && FoldCase(*a) == FoldCase(*b); ++a, ++b) {}
    return FoldCase(*a) == FoldCase(*b);
}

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
