/*
 * Runs a Python HTTP server as a Unix process beside the test program and learns its address
 * through a file. The constructor gives the script a port file path, waits for that file to appear
 * and reads the port and process id from it, and Url builds on that port. The destructor kills the
 * process by its id and takes the vanishing of the file as the sign that it has ended.
 */
#include "tests/playlistfiles/local_http_server.h"

#include <winsock2.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

bool WaitFor(bool wanted, const std::string& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (FileExists(path) != wanted) {
        // The unsigned difference stays right even when GetTickCount wraps past zero during the
        // wait.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

std::string WindowsPathOfUnixProgram(const std::string& unixProgram) {
    std::string path = "Z:" + unixProgram;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

} // namespace

std::string UnixPath(const std::string& windowsPath) {
    using UnixFileNameFn = char*(__cdecl*)(const WCHAR*);
    // Wine's kernel32 exports this function and the one of Windows does not, so a null pointer
    // means there is no wine.
    auto unixFileName = reinterpret_cast<UnixFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) throw std::runtime_error("not running under wine");
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    char* unix = unixFileName(wide);
    if (!unix) throw std::runtime_error("no Unix path for " + windowsPath);
    std::string result = unix;
    // The string was allocated on the process heap and belongs to the caller, hence HeapFree after
    // the copy.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

bool StartUnixProgram(const std::string& unixProgram, const std::string& arguments) {
    std::string commandLine = "\"" + WindowsPathOfUnixProgram(unixProgram) + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // Wine hands back no handles for a Unix program.
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    return true;
}

int ClosedLoopbackPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which asks the system for a free one; getsockname then tells
    // which, and closing the socket leaves it without a listener.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    WSACleanup();
    return ntohs(address.sin_port);
}

LocalHttpServer::LocalHttpServer() : LocalHttpServer(TUNARI_HTTP_SERVER_SCRIPT, "") {}

LocalHttpServer::LocalHttpServer(const std::string& script, const std::string& moreArguments)
    : portFile_(folder_ / "port") {
    std::string arguments = "\"" + script + "\" \"" + UnixPath(portFile_) + "\" " + moreArguments;
    if (!StartUnixProgram(TUNARI_PYTHON3, arguments)) throw std::runtime_error("cannot start the HTTP server");
    if (!WaitFor(true, portFile_, 20000)) throw std::runtime_error("the HTTP server did not report its port");
    if (std::sscanf(ReadFile(portFile_).c_str(), "%d %lu", &port_, &processId_) != 2) {
        throw std::runtime_error("unreadable port file");
    }
}

LocalHttpServer::~LocalHttpServer() {
    // folder_ is destroyed after this body, so the wait lets the server finish with its port file
    // first.
    if (StartUnixProgram("/bin/kill", std::to_string(processId_))) WaitFor(false, portFile_, 5000);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

} // namespace testing_support
