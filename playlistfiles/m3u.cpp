#include "playlistfiles/m3u.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/notices.h"
#include "core/owned_handle.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "playlistfiles/m3u_lines.h"
#include "playlistfiles/playlist_paths.h"
#include "playlistfiles/replacing_file.h"

namespace {

using InputStream = OwnedHandle<std::FILE*, std::fclose>;

// An empty file has its end at position 0 and counts as no content, as does a failed seek. Success
// leaves the stream back at its start, ready for fgets.
bool HasContent(std::FILE* stream) {
    if (std::fseek(stream, 0, SEEK_END) != 0 || std::ftell(stream) <= 0) return false;
    return std::fseek(stream, 0, SEEK_SET) == 0;
}

void AddEntry(const M3UEntryLine& entry) {
    if (entry.title[0]) {
        AddEntryWithInfo(entry.name, entry.title, entry.length);
    } else {
        AddEntryByName(entry.name);
    }
}

int ReadLocalM3U(const char* name) {
    char fullPath[kPathSize];
    // The folder is entered before any entry is tested, because LocalFileExists resolves relative
    // names against the current directory.
    InputStream file(std::fopen(EnterPlaylistFolder(name, fullPath), "rt"));
    if (!file.Valid()) return 1;
    if (!HasContent(file.Get())) {
        PostEngineEvent(kEventPlaylistEmpty);
        return 1;
    }

    M3UReaderState state;
    char line[kM3ULineSize];
    M3UEntryLine entry;
    int counted = 0;
    while (std::fgets(line, sizeof line, file.Get())) {
        if (!TakeM3ULine(line, &state, &entry)) continue;
        if (entry.mustExistLocally && !LocalFileExists(entry.name)) continue;
        // entry.name points into line, so the entry has to be added before the next fgets
        // overwrites it.
        AddEntry(entry);
        // Entries from "ASF " lines are added but not counted, so a list of nothing else still
        // returns 1.
        if (entry.counted) ++counted;
    }
    file.Reset();
    if (counted == 0) {
        PostEngineEvent(kEventPlaylistYieldedNothing);
        return 1;
    }
    return 0;
}

// The playlist's lines, composed in a large buffer and written in few calls (formatted
// printing, or a write per line, costs several times the bytes themselves). Line ends are
// CR LF, as a text-mode stream would write them, line feeds inside the texts included.
class LineWriter {
public:
    explicit LineWriter(std::FILE* stream) : stream_(stream) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Appends text up to its first NUL, of at most limit bytes (the size of an entry's
    // field), in one pass: room is made first for every byte doubling into CR LF.
    void Append(const char* text, std::size_t limit) {
        MakeRoom(2 * limit);
        char* out = buffer_ + used_;
        for (const char* end = text + limit; text != end && *text; ++text) {
            if (*text == '\n') *out++ = '\r';
            *out++ = *text;
        }
        used_ = static_cast<std::size_t>(out - buffer_);
    }
    template <std::size_t kSize>
    void Append(const char (&literal)[kSize]) {
        Append(literal, kSize - 1);
    }
    void AppendNumber(int value) {
        char digits[12];
        int count = 0;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) digits[count++] = '-';
        MakeRoom(static_cast<std::size_t>(count));
        while (count > 0) buffer_[used_++] = digits[--count];
    }
    // True when every byte so far has been written.
    bool Flush() {
        if (used_ && std::fwrite(buffer_, 1, used_, stream_) != used_) failed_ = true;
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static_assert(2 * sizeof PlaylistEntry::filetitle <= kBufferSize && 2 * sizeof PlaylistEntry::filename <= kBufferSize,
                  "the room an appended field may need fits an empty buffer");
    void MakeRoom(std::size_t bytes) {
        if (used_ + bytes > kBufferSize) Flush();
    }
    std::FILE* stream_;
    char buffer_[kBufferSize];
    std::size_t used_ = 0;
    bool failed_ = false;
};

void WriteEntry(LineWriter& lines, const PlaylistEntry& entry) {
    if (entry.hasInfo == 1) {
        lines.Append("#EXTINF:");
        lines.AppendNumber(entry.length);
        lines.Append(",");
        lines.Append(entry.filetitle, sizeof entry.filetitle);
        lines.Append("\n");
    }
    lines.Append(entry.filename, sizeof entry.filename);
    lines.Append("\n");
}

} // namespace

int ReadM3U(const char* name) {
    if (IsAddress(name)) return ReadPlaylistAtAddress(name, ReadLocalM3U);
    return ReadLocalM3U(name);
}

int WriteM3U(const char* name) {
    int remembered = MovePlaylistPosition(0);
    ReplacingFile file(name);
    if (!file.stream()) return -1;
    // The writer contains its 64 KB buffer, so it is kept off the stack.
    auto lines = std::make_unique<LineWriter>(file.stream());
    lines->Append("#EXTM3U\n");
    for (int index = 0; !lines->failed() && index < EntryCount(); ++index) {
        if (const PlaylistEntry* entry = EntryAt(index)) WriteEntry(*lines, *entry);
    }
    bool written = lines->Flush();
    SetPlaylistPosition(remembered);
    return file.Commit(written) ? 0 : -1;
}
