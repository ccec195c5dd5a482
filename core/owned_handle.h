// The one owner of a platform handle: it releases the handle with Close when it goes, so an
// early return leaks nothing. Close is the platform's own release function for the kind of
// handle (FreeLibrary, RegCloseKey, CloseHandle, FindClose, InternetCloseHandle, ...).
#pragma once

#include <windows.h>

template <typename Handle, auto Close>
class OwnedHandle {
public:
    explicit OwnedHandle(Handle handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    // The platform answers "no handle" with null or with INVALID_HANDLE_VALUE, by kind.
    bool Valid() const { return handle_ && handle_ != reinterpret_cast<Handle>(INVALID_HANDLE_VALUE); }
    Handle Get() const { return handle_; }
    // For functions that hand a new handle out through a pointer: the old one is released.
    Handle* Put() {
        Reset();
        return &handle_;
    }
    void Reset(Handle handle = nullptr) {
        if (Valid()) Close(handle_);
        handle_ = handle;
    }
    Handle Release() {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    Handle handle_;
};

using OwnedFile = OwnedHandle<HANDLE, CloseHandle>;
using OwnedFind = OwnedHandle<HANDLE, FindClose>;
using OwnedKey = OwnedHandle<HKEY, RegCloseKey>;
using OwnedModule = OwnedHandle<HMODULE, FreeLibrary>;
