#include "playlistfiles/pls.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/notices.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "playlistfiles/playlist_paths.h"
#include "playlistfiles/pls_values.h"

namespace {

constexpr char kSection[] = "playlist";
constexpr int kValueSize = 260; // File and Title values keep at most 259 characters
constexpr int kKeySize = 32;

class Key {
public:
    Key(const char* stem, int number) { std::snprintf(text_, sizeof text_, "%s%d", stem, number); }
    operator const char*() const { return text_; }

private:
    char text_[kKeySize];
};

int ReadInt(const char* key, int fallback, const char* path) {
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, fallback, path));
}

void ReadText(const char* key, char* value, const char* path) {
    GetPrivateProfileStringA(kSection, key, "", value, kValueSize, path);
}

void WriteText(const char* key, const char* value, const char* path) {
    WritePrivateProfileStringA(kSection, key, value, path);
}

void WriteInt(const char* key, int value, const char* path) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WriteText(key, text, path);
}

// The highest File number present bounds the loop, so that a file announcing a huge count
// costs no more than the entries it holds; numbers above it would all be skipped anyway.
int HighestFileNumberIn(const char* path) {
    std::vector<char> keys(64 * 1024);
    for (;;) {
        DWORD length = GetPrivateProfileStringA(kSection, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()), path);
        if (length + 2 < keys.size()) return HighestFileNumber(keys.data(), length + 1);
        keys.resize(keys.size() * 2);
    }
}

// Only a name that can be a path at all goes to the profile service: a longer one names no
// file, and wine's profile service faults on it.
bool FitsProfileService(const char* path) { return std::strlen(path) < MAX_PATH; }

int ReadLocalPLS(const char* name) {
    char fullPath[kPathSize];
    const char* path = EnterPlaylistFolder(name, fullPath);
    if (!FitsProfileService(path)) {
        PostEngineEvent(kEventPlaylistEmpty);
        return 1;
    }
    int announced = ReadInt("NumberOfEntries", -1, path);
    bool extended = ReadInt("Version", 1, path) > 1;
    if (announced <= 0) {
        PostEngineEvent(kEventPlaylistEmpty);
        return 1;
    }

    int highest = HighestFileNumberIn(path);
    int last = announced < highest ? announced : highest;
    int added = 0;
    for (int number = 1; number <= last; ++number) {
        char file[kValueSize];
        char title[kValueSize] = {};
        int length = -1;
        ReadText(Key("File", number), file, path);
        if (extended) {
            ReadText(Key("Title", number), title, path);
            length = ReadInt(Key("Length", number), -1, path);
        }
        PlsEntryPlan plan = PlanPlsEntry(file, title);
        if (!plan.add || (plan.mustExistLocally && !LocalFileExists(file))) continue;
        if (plan.withInfo) {
            AddEntryWithInfo(file, title, length);
        } else {
            AddEntryByName(file);
        }
        ++added;
    }
    if (added == 0) {
        PostEngineEvent(kEventPlaylistYieldedNothing);
        return 1;
    }
    return 0;
}

} // namespace

int ReadPLS(const char* name) {
    if (IsAddress(name)) return ReadPlaylistAtAddress(name, ReadLocalPLS);
    return ReadLocalPLS(name);
}

// A name without a full path is taken relative to the current directory: the profile
// service alone would place it in the Windows folder.
void WritePLS(const char* name) {
    char fullPath[kPathSize];
    const char* path = FormFullPath(name, fullPath) ? fullPath : name;
    if (!FitsProfileService(path)) return;
    int remembered = MovePlaylistPosition(0);
    int written = 0;
    for (int index = 0; index < EntryCount(); ++index) {
        char filename[kFileNameSize];
        char title[kFileTitleSize];
        if (CopyEntry(index, filename, title) != 0) break;
        ++written;
        WriteText(Key("File", written), filename, path);
        bool withInfo = EntryHasInfo(index) == 1;
        // Without info, a title and length left from an earlier playlist must not stay
        // attached to this number.
        WriteText(Key("Title", written), withInfo ? title : nullptr, path);
        if (withInfo) {
            WriteInt(Key("Length", written), EntryLength(index), path);
        } else {
            WriteText(Key("Length", written), nullptr, path);
        }
    }
    WriteInt("NumberOfEntries", written, path);
    WriteText("Version", "2", path);
    SetPlaylistPosition(remembered);
}
