// Small helpers shared by the tests that run under wine: temporary folders laid out like an
// installation, files written by the test, and a message pump for the control's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The folder holding every built DLL and executable (a Windows path).
std::string BinDir();
// The path of a built artifact by file name, e.g. BuiltFile("IN_TEST.DLL").
std::string BuiltFile(const std::string& name);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a file or folder inside it; the relative part may contain "\".
    std::string operator/(const std::string& relative) const;
    // Creates a subfolder (and its parents) and returns its path.
    std::string MakeDir(const std::string& relative) const;

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void CopyFileTo(const std::string& from, const std::string& to);
void RemoveTree(const std::string& path);

// A DLL the test holds loaded, by full path, for as long as the object lives.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path); // throws when the file does not load
    ~LoadedModule();
    LoadedModule(LoadedModule&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }
    LoadedModule& operator=(LoadedModule&& other) noexcept {
        std::swap(module_, other.module_);
        return *this;
    }
    HMODULE Handle() const { return module_; }

private:
    HMODULE module_;
};

// What a DLL's export of the form `T* (void)` returns: a module's record, a test module's
// state. Throws when the export is missing or returns null.
template <class T>
T* ExportedPointer(HMODULE module, const char* exportName) {
    using Getter = T* (__cdecl*)(void);
    FARPROC proc = GetProcAddress(module, exportName);
    T* pointer = proc ? reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(proc))() : nullptr;
    if (!pointer) throw std::runtime_error(std::string("nothing from the export ") + exportName);
    return pointer;
}

// A message-only window of this thread that records the messages from first to last it
// receives (sent or dispatched) and answers them with 0.
class RecordingWindow {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    RecordingWindow(UINT first, UINT last); // throws when the window cannot be created
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND Handle() const { return window_; }
    const std::vector<Message>& Messages() const { return messages_; }
    void Clear() { messages_.clear(); }

    // Runs inside each recorded message, after it was recorded, as a script's handler would.
    std::function<void(const Message&)> onMessage;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UINT first_;
    UINT last_;
    std::vector<Message> messages_;
    HWND window_ = nullptr;
};

// Dispatches messages of this thread until done() is true or timeoutMs has passed;
// returns done() at the end. A container's message loop, in small.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Dispatches whatever is queued now, and for the given time.
void PumpMessagesFor(DWORD ms);

} // namespace testing_support
