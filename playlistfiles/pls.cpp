#include "playlistfiles/pls.h"

#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/notices.h"
#include "core/text.h"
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

// A list the profile service returns as texts each ending in a NUL (key names, section
// names, a section's lines), whole: the buffer grows until the list fits.
template <class Read>
std::string WholeList(Read read) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length + 2 < buffer.size()) return std::string(buffer.data(), length + 1);
        buffer.resize(buffer.size() * 2);
    }
}

// The highest File number present bounds the loop, so that a file announcing a huge count
// costs no more than the entries it holds; numbers above it would all be skipped anyway.
int HighestFileNumberIn(const char* path) {
    std::string keys = WholeList([&](char* buffer, DWORD size) {
        return GetPrivateProfileStringA(kSection, nullptr, "", buffer, size, path);
    });
    return HighestFileNumber(keys.data(), keys.size());
}

// Text without the blanks the profile service may drop around it, lower-cased when asked.
std::string Trimmed(const char* begin, const char* end, bool lowerCase) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    std::string text(begin, end);
    if (lowerCase) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The keys and values of the playlist section of the file at path, read from the disk
// itself (the profile service answers from what it holds in memory). Keys are lower-cased.
std::unordered_map<std::string, std::string> PlaylistKeysOnDisk(const char* path) {
    std::unordered_map<std::string, std::string> keys;
    std::FILE* stream = std::fopen(path, "rb");
    if (!stream) return keys;
    std::string content;
    char block[64 * 1024];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) content.append(block, got);
    std::fclose(stream);
    bool inSection = false;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        const char* line = content.data() + at;
        const char* lineEnd = content.data() + end;
        std::string text = Trimmed(line, lineEnd, false);
        if (!text.empty() && text[0] == '[') {
            inSection = Trimmed(text.data(), text.data() + text.size(), true) == "[playlist]";
        } else if (const char* equals = inSection ? static_cast<const char*>(std::memchr(line, '=', lineEnd - line)) : nullptr) {
            keys[Trimmed(line, equals, true)] = Trimmed(equals + 1, lineEnd, false);
        }
        at = end + 1;
    }
    return keys;
}

// The keys are written one by one into a copy of the PLS file beside it, and the copy
// replaces the file only when it holds, read back from the disk, every key as written. The
// profile service reports no failed writes (a full disk left the file cut short, the old
// playlist lost), and it writes into a file marked read-only.
class ReplacingProfile {
public:
    explicit ReplacingProfile(const char* target) {
        char folder[kPathSize];
        if (!FormFullPath(target, target_, folder) || !folder[0]) return;
        DWORD attributes = GetFileAttributesA(target_);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return;
        if (!MakeTemporaryFileIn(folder, copy_)) return;
        if (attributes != INVALID_FILE_ATTRIBUTES && !CopyFileA(target_, copy_, FALSE)) Discard();
    }
    ~ReplacingProfile() { Discard(); }
    ReplacingProfile(const ReplacingProfile&) = delete;
    ReplacingProfile& operator=(const ReplacingProfile&) = delete;

    // The copy to write into; null when none could be made.
    const char* path() const { return copy_[0] ? copy_ : nullptr; }

    // Writes key (removes it for a null value) into the copy, and remembers it for the check.
    void Write(const char* key, const char* value) {
        WritePrivateProfileStringA(kSection, key, value, copy_);
        std::string keyText = Trimmed(key, key + std::strlen(key), true);
        if (value) {
            expected_[keyText] = Trimmed(value, value + std::strlen(value), false);
        } else {
            expected_.erase(keyText);
            removed_.push_back(keyText);
        }
    }

    // True when the target now holds the copy.
    bool Commit() {
        if (!path()) return false;
        std::unordered_map<std::string, std::string> onDisk = PlaylistKeysOnDisk(copy_);
        for (const std::string& key : removed_) {
            if (onDisk.count(key) && !expected_.count(key)) return false;
        }
        for (const auto& [key, value] : expected_) {
            auto found = onDisk.find(key);
            if (found == onDisk.end() || found->second != value) return false;
        }
        if (!MoveFileExA(copy_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
        copy_[0] = '\0';
        return true;
    }

private:
    void Discard() {
        if (copy_[0]) DeleteFileA(copy_);
        copy_[0] = '\0';
    }
    char target_[kPathSize] = {};
    char copy_[kPathSize] = {};
    std::unordered_map<std::string, std::string> expected_;
    std::vector<std::string> removed_;
};

void WriteInt(ReplacingProfile& file, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    file.Write(key, text);
}

int ReadLocalPLS(const char* name) {
    char fullPath[kPathSize];
    const char* path = EnterPlaylistFolder(name, fullPath);
    // Only a full path goes to the profile service: it would look for any other name in the
    // Windows folder, and wine's profile code faults on a name longer than a path.
    if (path != fullPath) {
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
    ReplacingProfile file(name);
    if (!file.path()) return;
    int remembered = MovePlaylistPosition(0);
    int written = 0;
    for (int index = 0; index < EntryCount(); ++index) {
        char filename[kFileNameSize];
        char title[kFileTitleSize];
        if (CopyEntry(index, filename, title) != 0) break;
        ++written;
        file.Write(Key("File", written), filename);
        bool withInfo = EntryHasInfo(index) == 1;
        // Without info, a title and length left from an earlier playlist must not stay
        // attached to this number.
        file.Write(Key("Title", written), withInfo ? title : nullptr);
        if (withInfo) {
            WriteInt(file, Key("Length", written), EntryLength(index));
        } else {
            file.Write(Key("Length", written), nullptr);
        }
    }
    WriteInt(file, "NumberOfEntries", written);
    file.Write("Version", "2");
    SetPlaylistPosition(remembered);
    file.Commit();
}
