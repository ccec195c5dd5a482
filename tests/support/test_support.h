// Small helpers shared by the tests that run under wine: temporary folders laid out like an
// installation, files written by the test, and a message pump for the control's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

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

// Dispatches messages of this thread until done() is true or timeoutMs has passed;
// returns done() at the end. A container's message loop, in small.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Dispatches whatever is queued now, and for the given time.
void PumpMessagesFor(DWORD ms);

} // namespace testing_support
