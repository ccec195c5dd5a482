/*
 * Reads a file by absolute offset through an owned Win32 handle, with an optional copy of its
 * first bytes in memory. Open takes the size and last write time from the handle, and a read
 * starting at or past that size gives 0. ReadStart fills the copy; ReadAt then serves what it can
 * from there and gets the rest through ReadFromFile. StampOfFile finds the same two values by
 * name, for comparison with a stamp taken earlier.
 */
#include "plugins/common/input_file.h"

#include <string.h>

namespace tunari_plugin {
namespace {

// The most one ReadFile call is asked for.
const int kReadPieceBytes = 0x100000;

} // namespace

bool StampOfFile(const char *name, FileStamp *stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA found;
    if (!name || !*name || !GetFileAttributesExA(name, GetFileExInfoStandard, &found) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The cast must come before the shift: the high half is 32 bits wide, and shifting that by 32
    // is undefined.
    stamp->size = static_cast<long long>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    stamp->lastWrite = found.ftLastWriteTime;
    return true;
}

bool InputFile::Open(const char *name)
{
    Close();
    if (!name || !*name)
        return false;
    handle_ = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size) ||
        !GetFileTime(handle_, nullptr, nullptr, &stamp_.lastWrite)) {
        Close();
        return false;
    }
    stamp_.size = size.QuadPart;
    return true;
}

void InputFile::Close()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    stamp_ = FileStamp();
    start_.reset();
    startBytes_ = 0;
}

int InputFile::ReadAt(long long offset, void *buffer, int bytes)
{
    if (!IsOpen() || bytes <= 0 || offset < 0 || offset >= stamp_.size)
        return 0;
    char *out = static_cast<char *>(buffer);
    int held = 0;
    if (offset < startBytes_) {
        long long inStart = startBytes_ - offset;
        // With 100 bytes in memory, a read of 50 at offset 80 copies 20 here and asks the file for
        // 30 at offset 100.
        held = bytes < inStart ? bytes : static_cast<int>(inStart);
        memcpy(out, start_.get() + offset, static_cast<size_t>(held));
        if (held == bytes || offset + held >= stamp_.size)
            return held;
    }
    return held + ReadFromFile(offset + held, out + held, bytes - held);
}

int InputFile::ReadStart(int bytes)
{
    // Dropped first, so that the ReadAt below goes to the file and not to the old copy.
    start_.reset();
    startBytes_ = 0;
    long long wanted = bytes < stamp_.size ? bytes : stamp_.size;
    if (wanted <= 0)
        return 0;
    std::unique_ptr<char[]> start(new char[static_cast<size_t>(wanted)]);
    startBytes_ = ReadAt(0, start.get(), static_cast<int>(wanted));
    start_ = std::move(start);
    return startBytes_;
}

int InputFile::ReadFromFile(long long offset, char *buffer, int bytes)
{
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN))
        return 0;
    int total = 0;
    while (total < bytes) {
        int want = bytes - total < kReadPieceBytes ? bytes - total : kReadPieceBytes;
        DWORD got = 0;
        // A failure or an end of file stops the loop, and the bytes that arrived before it still
        // count.
        if (!ReadFile(handle_, buffer + total, static_cast<DWORD>(want), &got, nullptr) || got == 0)
            break;
        total += static_cast<int>(got);
    }
    return total;
}

} // namespace tunari_plugin
