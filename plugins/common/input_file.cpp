/*
 * Open takes a handle and records the file's size; ReadAt then serves reads at absolute offsets
 * until Close resets both.
 */
#include "plugins/common/input_file.h"

namespace tunari_plugin {
namespace {

// The most one ReadFile call is asked for.
const int kReadPieceBytes = 0x100000;

} // namespace

bool InputFile::Open(const char *name)
{
    // Closing first releases any earlier handle, so a failed reopen leaves the object closed, not
    // on the old file.
    Close();
    if (!name || !*name)
        return false;
    handle_ = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size)) {
        Close();
        return false;
    }
    size_ = size.QuadPart;
    return true;
}

void InputFile::Close()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

int InputFile::ReadAt(long long offset, void *buffer, int bytes)
{
    if (!IsOpen() || bytes <= 0 || offset < 0 || offset >= size_)
        return 0;
    LARGE_INTEGER position;
    position.QuadPart = offset;
    // The handle has a single file position, so ReadAt calls on one object must not overlap
    // between threads.
    if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN))
        return 0;
    int total = 0;
    while (total < bytes) {
        // A read of 2.5 MiB asks for 1 MiB, 1 MiB, then 0.5 MiB.
        int want = bytes - total < kReadPieceBytes ? bytes - total : kReadPieceBytes;
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char *>(buffer) + total, static_cast<DWORD>(want), &got, nullptr) ||
            got == 0)
            break;
        total += static_cast<int>(got);
    }
    return total;
}

} // namespace tunari_plugin
