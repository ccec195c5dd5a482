/*
 * Writes new content beside a file and then moves it over the old one. The constructor fills the
 * paths and opens the stream, Commit closes and moves, and the destructor cleans up whatever
 * stream_ and temporary_ still hold.
 */
#include "playlistfiles/replacing_file.h"

#include "playlistfiles/playlist_paths.h"

ReplacingFile::ReplacingFile(const char* target) {
    char folder[kPathSize];
    if (!FormFullPath(target, target_, folder) || !folder[0]) return;
    // Replacing is refused where writing into the file would be: a read-only file or a folder.
    DWORD attributes = GetFileAttributesA(target_);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return;
    if (!MakeTemporaryFileIn(folder, temporary_)) return;
    stream_ = std::fopen(temporary_, "wb");
}

ReplacingFile::~ReplacingFile() {
    if (stream_) std::fclose(stream_);
    if (temporary_[0]) DeleteFileA(temporary_);
}

bool ReplacingFile::ReadTarget(std::string* content) const {
    content->clear();
    if (GetFileAttributesA(target_) == INVALID_FILE_ATTRIBUTES) return true;
    std::FILE* stream = std::fopen(target_, "rb");
    if (!stream) return false;
    char block[64 * 1024];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) content->append(block, got);
    bool whole = !std::ferror(stream);
    std::fclose(stream);
    return whole;
}

bool ReplacingFile::Commit(bool writesSucceeded) {
    if (!stream_) return false;
    // Closing flushes the buffered bytes, so a full disk may show up only here, and Windows would
    // refuse to move the file while this stream holds it open.
    bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!writesSucceeded || !closed) return false;
    if (!MoveFileExA(temporary_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
    // The emptied name tells the destructor that nothing is left to delete.
    temporary_[0] = '\0';
    return true;
}
