/*
 * Builds the filter text in one forward pass over the caller's buffer. FilterWriter tracks the
 * room left and drops pairs that do not fit, while the decoder lists are walked twice: once to
 * gather their patterns into the first pair, once to give each described type its own pair.
 */
#include "modules/file_type_filter.h"

#include <cstring>

#include "modules/extension_list.h"

namespace {

constexpr char kPlaylistPatterns[] = "*.M3U;*.PLS";
// The last pair and the NUL that ends the sequence.
constexpr char kAllFiles[] = "All files (*.*)\0*.*\0";
// 15 characters and a NUL, 3 characters and a NUL, then the literal's own NUL: 21 bytes.
constexpr int kAllFilesSize = sizeof kAllFiles; // both texts and the final NUL

// Appends to a bounded buffer one description/pattern pair at a time; a pair that would
// run past the limit is taken back whole.
class FilterWriter {
public:
    FilterWriter(char* out, int limit) : out_(out), limit_(limit) {}

    void BeginPair() {
        pairStart_ = used_;
        overflow_ = false;
    }
    void Put(const char* text, std::size_t length) {
        // Once a piece fails, the rest of the pair is skipped too; otherwise a later short piece
        // could still fit and leave a pair with a hole in it.
        if (overflow_ || length > static_cast<std::size_t>(limit_ - used_)) {
            overflow_ = true;
            return;
        }
        std::memcpy(out_ + used_, text, length);
        used_ += static_cast<int>(length);
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void EndText() { Put("", 1); }
    void EndPair() {
        // The bytes already copied stay in the buffer, but the next pair or the final one is
        // written over them.
        if (overflow_) used_ = pairStart_;
    }
    int Used() const { return used_; }

private:
    char* out_;
    int limit_;
    int used_ = 0;
    int pairStart_ = 0;
    bool overflow_ = false;
};

// "*.a;*.b" for the extension text "a;b", each pattern preceded by ";" when leadingSeparator.
void PutPatterns(FilterWriter& writer, const char* extensions, bool leadingSeparator) {
    bool separate = leadingSeparator;
    ForEachExtensionPiece(extensions, [&](const char* piece, std::size_t length) {
        if (separate) writer.Put(";");
        writer.Put("*.");
        writer.Put(piece, length);
        separate = true;
    });
}

void PutText(FilterWriter& writer, const char* text) {
    writer.Put(text ? text : "");
    writer.EndText();
}

} // namespace

int ComposeFileTypeFilter(const char* const* lists, int listCount, const char* allSupported,
                          const char* playlists, char* out, int size) {
    if (size < kAllFilesSize) return 0;
    // Holding back the last pair's bytes here is what lets the closing memcpy go without a check
    // of its own.
    FilterWriter writer(out, size - kAllFilesSize);

    writer.BeginPair();
    PutText(writer, allSupported);
    writer.Put(kPlaylistPatterns);
    for (int i = 0; i < listCount; ++i) {
        FileTypeWalk walk(lists[i]);
        // The playlist patterns come first, so each piece needs a separator before it:
        // "*.M3U;*.PLS" and "a;b" give "*.M3U;*.PLS;*.a;*.b".
        for (FileTypePair pair; walk.Next(&pair);) PutPatterns(writer, pair.extensions, true);
    }
    writer.EndText();
    writer.EndPair();

    writer.BeginPair();
    PutText(writer, playlists);
    PutText(writer, kPlaylistPatterns);
    writer.EndPair();

    for (int i = 0; i < listCount; ++i) {
        FileTypeWalk walk(lists[i]);
        // A pair without a description ends the walk here, though its patterns are already in the
        // first pair.
        for (FileTypePair pair; walk.Next(&pair) && *pair.description;) {
            writer.BeginPair();
            PutText(writer, pair.description);
            PutPatterns(writer, pair.extensions, false);
            writer.EndText();
            writer.EndPair();
        }
    }

    int used = writer.Used();
    std::memcpy(out + used, kAllFiles, kAllFilesSize);
    return used + kAllFilesSize;
}
