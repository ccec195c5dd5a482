// A directory search (FindFirstFileA/FindNextFileA) that closes itself.
#pragma once

#include <windows.h>

#include "core/owned_handle.h"

// The constructor already fetches the first match, so a loop tests Found, reads Data or Name, and
// then calls Next.
class FileSearch {
public:
    explicit FileSearch(const char* pattern) : handle_(FindFirstFileA(pattern, &found_)) {}

    bool Found() const { return handle_.Valid() && more_; }
    const WIN32_FIND_DATAA& Data() const { return found_; }
    const char* Name() const { return found_.cFileName; }
    void Next() { more_ = FindNextFileA(handle_.Get(), &found_) != 0; }

private:
    // Must stay declared before handle_, whose initializer writes the first match into it.
    WIN32_FIND_DATAA found_;
    OwnedFind handle_;
    bool more_ = true;
};
