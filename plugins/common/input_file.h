// The file a decoder module reads: an owned handle, read by offset, closed with its owner.
#pragma once

#include <windows.h>

namespace tunari_plugin {

class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // False for a null or empty name, or a file that cannot be opened for reading.
    bool Open(const char *name);
    void Close();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The size at Open(); no read goes past it.
    long long Size() const { return size_; }
    // Reads up to bytes at offset, going on after short reads; returns how many arrived:
    // fewer at the end of the file or on a read error, 0 when not open, for a negative
    // offset or count, and at or past Size().
    int ReadAt(long long offset, void *buffer, int bytes);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    long long size_ = 0;
};

} // namespace tunari_plugin
