#include "playlistfiles/m3u.h"

#include <cstdio>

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

bool WriteEntry(std::FILE* stream, int index) {
    char filename[kFileNameSize];
    char title[kFileTitleSize];
    if (CopyEntry(index, filename, title) != 0) return false;
    if (EntryHasInfo(index) == 1) {
        return std::fprintf(stream, "#EXTINF:%d,%s\n%s\n", EntryLength(index), title, filename) >= 0;
    }
    return std::fprintf(stream, "%s\n", filename) >= 0;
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
    bool written = std::fputs("#EXTM3U\n", file.stream()) >= 0;
    for (int index = 0; written && index < EntryCount(); ++index) written = WriteEntry(file.stream(), index);
    SetPlaylistPosition(remembered);
    return file.Commit(written) ? 0 : -1;
}
