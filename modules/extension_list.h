// Walking a decoder's extension list: text pairs of extensions joined by ";" and a
// description. Plain code without platform calls, so it also builds natively.
#pragma once

#include <cstddef>
#include <cstring>

// Pieces longer than this never match a name's extension.
constexpr std::size_t kMaxExtensionPiece = 15;

struct FileTypePair {
    const char* extensions;
    const char* description;
};

// The pairs of one list in order: an empty extension text ends the list, and a pair with
// an empty description is the last one given. A null list has no pairs.
class FileTypeWalk {
public:
    explicit FileTypeWalk(const char* list) : at_(list) {}
    bool Next(FileTypePair* pair) {
        if (!at_ || !*at_) return false;
        pair->extensions = at_;
        pair->description = at_ + std::strlen(at_) + 1;
        at_ = *pair->description ? pair->description + std::strlen(pair->description) + 1 : nullptr;
        return true;
    }

private:
    const char* at_;
};

// Calls visit(piece, length) for each ";"-separated piece of extensions, empty ones too.
template <typename Visit>
void ForEachExtensionPiece(const char* extensions, Visit visit) {
    for (const char* piece = extensions;; ) {
        const char* end = std::strchr(piece, ';');
        std::size_t length = end ? static_cast<std::size_t>(end - piece) : std::strlen(piece);
        visit(piece, length);
        if (!end) return;
        piece = end + 1;
    }
}

// True when ext, not empty, equals a piece of one of the list's pairs without regard to
// case; pieces of more than kMaxExtensionPiece characters never match.
bool ListHasExtension(const char* list, const char* ext);
