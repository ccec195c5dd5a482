/*
 * Gives the tests their common Windows helpers: temporary folders, whole-file reading and writing,
 * loaded DLLs, a window that records messages, and message pumping. TempDir creates a folder of
 * its own and its destructor removes it through RemoveTree, so files in it should be closed and
 * DLLs unloaded by then. RecordingWindow keeps messages within a chosen range, and those posted to
 * it arrive only while its thread pumps, for which PumpMessagesUntil and PumpMessagesFor serve.
 * Most setup failures are thrown as std::runtime_error, while cleanup ignores errors.
 */
#include "tests/support/test_support.h"


#include <cstdio>
#include <stdexcept>
#include <vector>

namespace testing_support {

std::string BinDir() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string exe(path, length);
    // Drops the file name and the separator before it: "C:\out\tests.exe" becomes "C:\out".
    return exe.substr(0, exe.find_last_of("\\/"));
}

std::string BuiltFile(const std::string& name) { return BinDir() + "\\" + name; }

TempDir::TempDir() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static LONG counter = 0;
    for (;;) {
        char name[MAX_PATH];
        // base already ends in a backslash. The process id separates test runs going on at once,
        // and the interlocked counter separates folders made within one process, even in the same
        // tick.
        int length = std::snprintf(name, sizeof name, "%stunari-%lu-%lu-%ld", base, GetCurrentProcessId(),
                                   GetTickCount(), InterlockedIncrement(&counter));
        if (length < 0 || length >= static_cast<int>(sizeof name)) throw std::runtime_error("temp path too long");
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            return;
        }
        // A name already taken is tried again with the next counter value. Other errors would only
        // repeat, so they end the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temp dir");
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::operator/(const std::string& relative) const { return path_ + "\\" + relative; }

std::string TempDir::MakeDir(const std::string& relative) const {
    std::string full = *this / relative;
    // Creates one level at each backslash and the last at the end of the text. For "a\b" that is
    // first "a" and then "a\b". A level that exists already merely fails to be created, and the
    // walk goes on.
    for (size_t at = path_.size() + 1; at <= full.size(); ++at) {
        if (at == full.size() || full[at] == '\\') CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
    }
    return full;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    // Empty content skips the write, and written stays 0, which matches the size checked below.
    // The leading :: selects the Win32 function instead of this one.
    BOOL ok = bytes.empty() || ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the check, so the handle is not leaked when that throws.
    CloseHandle(file);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    // Sharing for writing lets a test read a file that another handle still has open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// True for folders as well as files.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CopyFileTo(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing file.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw std::runtime_error("cannot copy " + from + " to " + to);
}

// Works depth first, because RemoveDirectoryA removes only empty folders.
void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following ".." would take the deletion out of the tree.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        // An open search handle would keep the folder from being removed below.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

LoadedModule::LoadedModule(const std::string& path) : module_(LoadLibraryA(path.c_str())) {
    if (!module_) throw std::runtime_error("cannot load " + path);
}

LoadedModule::~LoadedModule() {
    if (module_) FreeLibrary(module_);
}

RecordingWindow::RecordingWindow(UINT first, UINT last) : first_(first), last_(last) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TunariTestRecordingWindow";
    RegisterClassA(&windowClass); // fails harmlessly when registered already
    // Passing this lets Procedure find the object, so the object must stay at its address while
    // the window exists.
    window_ = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, this);
    if (!window_) throw std::runtime_error("cannot create the recording window");
}

// Windows lets only the thread that created a window destroy it, so the object must end on that
// thread.
RecordingWindow::~RecordingWindow() { DestroyWindow(window_); }

LRESULT CALLBACK RecordingWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    // Null for messages that arrive before WM_NCCREATE has stored the pointer; those take the
    // default handling.
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message >= self->first_ && message <= self->last_) {
        const Message recorded{message, wParam, lParam}; // a copy: the handler may add messages
        // Stored before the handler runs, so onMessage already finds the message in the list.
        self->messages_.push_back(recorded);
        if (self->onMessage) self->onMessage(recorded);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Tests done() before any waiting, so a condition that already holds returns true without pumping.
// At the time limit it is asked once more, and that answer is the result.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return done();
        // Waits at most 10 ms at a time, so a change made by another thread without a message is
        // still noticed. With 25 ms allowed and 20 gone, it waits 5.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

void PumpMessagesFor(DWORD ms) {
    // The condition never holds, so pumping goes on for the full time and the false result is
    // dropped.
    PumpMessagesUntil([] { return false; }, ms);
}

} // namespace testing_support
