#include "playlistfiles/m3u.h"

#include <cstdio>
#include <cstring>

#include "engine/notices.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "playlistfiles/m3u_lines.h"
#include "playlistfiles/playlist_paths.h"
#include "playlistfiles/replacing_file.h"

namespace {

class InputFile {
public:
    explicit InputFile(const char* path) : stream_(std::fopen(path, "rt")) {}
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* get() const { return stream_; }
    void Close() {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
    }

private:
    std::FILE* stream_;
};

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
    InputFile file(EnterPlaylistFolder(name, fullPath));
    if (!file.get()) return 1;
    if (!HasContent(file.get())) {
        PostEngineEvent(kEventPlaylistEmpty);
        return 1;
    }

    M3UReaderState state;
    char line[kM3ULineSize];
    M3UEntryLine entry;
    int counted = 0;
    while (std::fgets(line, sizeof line, file.get())) {
        if (!TakeM3ULine(line, &state, &entry)) continue;
        if (entry.mustExistLocally && !LocalFileExists(entry.name)) continue;
        AddEntry(entry);
        if (entry.counted) ++counted;
    }
    file.Close();
    if (counted == 0) {
        PostEngineEvent(kEventPlaylistYieldedNothing);
        return 1;
    }
    return 0;
}

// The lines of one entry, composed whole and written with one call (formatted printing costs
// several times the write itself). Line ends are CR LF, as a text-mode stream would write
// them, line feeds inside the texts included.
class EntryLines {
public:
    // Appends text, of at most limit bytes (a field of an entry).
    void Append(const char* text, std::size_t limit = kCapacity) {
        std::size_t length = strnlen(text, limit);
        if (!std::memchr(text, '\n', length) && length <= kCapacity - used_) {
            std::memcpy(line_ + used_, text, length);
            used_ += length;
            return;
        }
        for (std::size_t at = 0; at < length && used_ < kCapacity - 2; ++at) {
            if (text[at] == '\n') line_[used_++] = '\r';
            line_[used_++] = text[at];
        }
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
        while (count > 0 && used_ < kCapacity - 2) line_[used_++] = digits[--count];
    }
    bool WriteTo(std::FILE* stream) const { return std::fwrite(line_, 1, used_, stream) == used_; }

private:
    static constexpr std::size_t kCapacity = 2 * (kFileNameSize + kFileTitleSize) + 64;
    char line_[kCapacity];
    std::size_t used_ = 0;
};

bool WriteEntry(std::FILE* stream, const PlaylistEntry& entry) {
    EntryLines lines;
    if (entry.hasInfo == 1) {
        lines.Append("#EXTINF:");
        lines.AppendNumber(entry.length);
        lines.Append(",");
        lines.Append(entry.filetitle, sizeof entry.filetitle);
        lines.Append("\n");
    }
    lines.Append(entry.filename, sizeof entry.filename);
    lines.Append("\n");
    return lines.WriteTo(stream);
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
    bool written = std::fputs("#EXTM3U\r\n", file.stream()) >= 0;
    for (int index = 0; written && index < EntryCount(); ++index) {
        const PlaylistEntry* entry = EntryAt(index);
        written = entry && WriteEntry(file.stream(), *entry);
    }
    SetPlaylistPosition(remembered);
    return file.Commit(written) ? 0 : -1;
}
