// The file a decoder module reads: an owned handle, read by offset, closed with its owner.
#pragma once

#include <windows.h>

#include <memory>

namespace tunari_plugin {

// What tells one state of a file from another without reading it: its size and the time
// it was last written.
struct FileStamp {
    long long size = 0;
    FILETIME lastWrite = {};

    bool operator==(const FileStamp &other) const
    {
        return size == other.size && CompareFileTime(&lastWrite, &other.lastWrite) == 0;
    }
};

// The stamp of the file at name as it is now, without opening it; false when there is none.
bool StampOfFile(const char *name, FileStamp *stamp);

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
    long long Size() const { return stamp_.size; }
    // The file's stamp at Open().
    const FileStamp &Stamp() const { return stamp_; }
    // Reads up to bytes at offset, going on after short reads; returns how many arrived:
    // fewer at the end of the file or on a read error, 0 when not open, for a negative
    // offset or count, and at or past Size().
    int ReadAt(long long offset, void *buffer, int bytes);
    // Reads the file's first bytes (at most `bytes`) into memory, for a caller that looks at
    // them first and then reads parts of them again: ReadAt takes those parts from there.
    // Returns what Start() holds.
    int ReadStart(int bytes);
    const char *Start() const { return start_.get(); }
    int StartBytes() const { return startBytes_; }

private:
    int ReadFromFile(long long offset, char *buffer, int bytes);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    FileStamp stamp_;
    std::unique_ptr<char[]> start_;
    int startBytes_ = 0;
};

} // namespace tunari_plugin
