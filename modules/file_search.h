// A directory search (FindFirstFileA/FindNextFileA) that closes itself.
#pragma once

#include <windows.h>

class FileSearch {
public:
    explicit FileSearch(const char* pattern) : handle_(FindFirstFileA(pattern, &found_)) {}
    ~FileSearch() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    // A copy would close the same search handle a second time.
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // A failed first search leaves more_ true, so the handle is tested as well. Name() and Data()
    // describe a file only while this holds.
    bool Found() const { return handle_ != INVALID_HANDLE_VALUE && more_; }
    const WIN32_FIND_DATAA& Data() const { return found_; }
    const char* Name() const { return found_.cFileName; }
    void Next() { more_ = FindNextFileA(handle_, &found_) != 0; }

private:
    WIN32_FIND_DATAA found_;
    HANDLE handle_;
    bool more_ = true;
};
