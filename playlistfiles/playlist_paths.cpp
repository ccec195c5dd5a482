/*
 * Resolves playlist names to full paths and runs a local reader on a fetched playlist, using the
 * process's current directory and the engine's one download file as shared state.
 */
#include "playlistfiles/playlist_paths.h"

#include <cstring>

#include "core/text.h"
#include "playlistfiles/fetch.h"

namespace {
constexpr DWORD kFullPathLimit = kPathSize - 1; // the platform call is given 259 characters
}

bool IsAddress(const char* name) { return std::strstr(name, "://") != nullptr; }

bool FormFullPath(const char* name, char* path, char* folder) {
    char formed[kPathSize];
    char* lastPart = nullptr;
    DWORD length = GetFullPathNameA(name, kFullPathLimit, formed, &lastPart);
    // A result at or above the limit is the size needed, not a path; path and folder are then left
    // untouched.
    if (length == 0 || length >= kFullPathLimit) return false;
    CopyText(path, kPathSize, formed);
    // The size includes the NUL, so "C:\music\a.m3u" (last part at 9, size 10) gives "C:\music\";
    // without a last part the folder is empty.
    if (folder) CopyText(folder, lastPart ? static_cast<std::size_t>(lastPart - formed) + 1 : 1, formed);
    return true;
}

bool MakeTemporaryFileIn(const char* folder, char* name) {
    name[0] = '\0';
    if (std::strlen(folder) > MAX_PATH - 14) return false;
    // With 0 as the number, the call also creates the file, which the caller then owns.
    if (GetTempFileNameA(folder, "tnx", 0, name)) return true;
    name[0] = '\0';
    return false;
}

bool LocalFileExists(const char* name) {
    char path[kPathSize];
    const char* tested = FormFullPath(name, path) ? path : name;
    return GetFileAttributesA(tested) != INVALID_FILE_ATTRIBUTES;
}

const char* EnterPlaylistFolder(const char* name, char* path) {
    char folder[kPathSize];
    // The path is formed before the directory changes, since a relative name would resolve
    // differently afterwards.
    if (!FormFullPath(name, path, folder)) return name;
    if (folder[0]) SetCurrentDirectoryA(folder);
    return path;
}

int ReadPlaylistAtAddress(const char* address, int (*readLocal)(const char* path)) {
    // Checked first, or the deletion below would hit the file of the running fetch.
    if (FetchRunning()) return 1;
    int result = FetchToFile(address, gEngine.downloadFile) == 0 ? readLocal(gEngine.downloadFile) : 1;
    // Also runs after a failed fetch, which can leave a partial file.
    DeleteFileA(gEngine.downloadFile);
    return result;
}
