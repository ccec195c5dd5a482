#include "playlistfiles/pls.h"

#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "core/notices.h"
#include "core/text.h"
#include "core/wide_text.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "playlistfiles/playlist_paths.h"
#include "playlistfiles/pls_values.h"
#include "playlistfiles/profile_text.h"
#include "playlistfiles/replacing_file.h"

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

// The profile service keeps the encoding a file has by its byte-order mark: a UTF-8 or
// UTF-16 file is read as Unicode and written back in its own encoding, with the ANSI values
// converted. Inside, the text is handled as UTF-8, whose bytes keep the meaning of every
// character the file's form depends on.
enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeMark[] = "\xFF\xFE";
constexpr char kUtf16BeMark[] = "\xFE\xFF";

std::string ConvertedText(const wchar_t* text, int length, UINT codePage) {
    int size = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(codePage, 0, text, length, &converted[0], size, nullptr, nullptr);
    return converted;
}

void SwapByteOrder(std::string& bytes) {
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) std::swap(bytes[at], bytes[at + 1]);
}

bool StartsWith(const std::string& bytes, const char* mark) { return bytes.compare(0, std::strlen(mark), mark) == 0; }

class ProfileFile {
public:
    // bytes: the file as it lies on the disk.
    explicit ProfileFile(std::string bytes) : text_(Decoded(std::move(bytes))) {}

    void Write(const char* key, const char* value) {
        if (value && encoding_ != Encoding::kAnsi) {
            std::wstring wide = WideFromAnsi(value);
            text_.Write(kSection, key, ConvertedText(wide.c_str(), -1, CP_UTF8).c_str());
        } else {
            text_.Write(kSection, key, value);
        }
    }
    void Write(const char* key, int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        Write(key, text);
    }

    bool changed() const { return text_.changed(); }
    std::string Bytes() const {
        std::string text = text_.Text();
        if (encoding_ == Encoding::kAnsi) return text;
        if (encoding_ == Encoding::kUtf8) return kUtf8Mark + text;
        std::wstring wide = WideFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()));
        std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
        if (encoding_ == Encoding::kUtf16Be) SwapByteOrder(bytes);
        return std::string(encoding_ == Encoding::kUtf16Be ? kUtf16BeMark : kUtf16LeMark) + bytes;
    }

private:
    std::string Decoded(std::string bytes) {
        if (StartsWith(bytes, kUtf8Mark)) {
            encoding_ = Encoding::kUtf8;
            return bytes.substr(3);
        }
        bool littleEndian = StartsWith(bytes, kUtf16LeMark);
        if (!littleEndian && !StartsWith(bytes, kUtf16BeMark)) return bytes;
        encoding_ = littleEndian ? Encoding::kUtf16Le : Encoding::kUtf16Be;
        bytes.erase(0, 2);
        if (!littleEndian) SwapByteOrder(bytes);
        return ConvertedText(reinterpret_cast<const wchar_t*>(bytes.data()), static_cast<int>(bytes.size() / 2), CP_UTF8);
    }

    Encoding encoding_ = Encoding::kAnsi;
    ProfileText text_;
};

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

// The file that the run of WritePrivateProfileStringA calls of the format (each key of each
// entry, then the count and the version) would leave, made in memory from one read of the
// file and saved through a replacing copy. A name without a full path is taken relative to
// the current directory: the profile service alone would place it in the Windows folder.
void WritePLS(const char* name) {
    ReplacingFile file(name);
    std::string existing;
    if (!file.stream() || !file.ReadTarget(&existing)) return;
    ProfileFile profile(std::move(existing));
    int remembered = MovePlaylistPosition(0);
    int written = 0;
    for (int index = 0; index < EntryCount(); ++index) {
        const PlaylistEntry* entry = EntryAt(index);
        if (!entry) break;
        ++written;
        char filename[kFileNameSize];
        CopyText(filename, sizeof filename, entry->filename);
        profile.Write(Key("File", written), filename);
        // Without info, a title and length left from an earlier playlist must not stay
        // attached to this number.
        if (entry->hasInfo == 1) {
            char title[kFileTitleSize];
            CopyText(title, sizeof title, entry->filetitle);
            profile.Write(Key("Title", written), title);
            profile.Write(Key("Length", written), entry->length);
        } else {
            profile.Write(Key("Title", written), nullptr);
            profile.Write(Key("Length", written), nullptr);
        }
    }
    profile.Write("NumberOfEntries", written);
    profile.Write("Version", "2");
    SetPlaylistPosition(remembered);
    if (!profile.changed()) return;
    std::string bytes = profile.Bytes();
    file.Commit(std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size());
}
