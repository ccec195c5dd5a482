#include "playlistfiles/fetch.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/notices.h"

namespace {

constexpr char kAgent[] = "Tunari WinInet Download";
constexpr DWORD kChunkSize = 4096;
constexpr DWORD kStatusTextSize = 32;
constexpr DWORD kResponseTextSize = 512;

enum FetchStatus {
    kFetchStarting = 200,
    kFetchOpeningAddress = 201,
    kFetchHttpStatus = 202,
    kFetchCreatingFile = 203,
    kFetchComplete = 204,
    kFetchCannotCreateFile = 205,
    kFetchCannotOpenAddress = 206,
};

bool gFetchBusy = false;

// Marks the fetch as running for the life of one FetchToFile call.
class RunningFetch {
public:
    RunningFetch() { gFetchBusy = true; }
    ~RunningFetch() { gFetchBusy = false; }
    RunningFetch(const RunningFetch&) = delete;
    RunningFetch& operator=(const RunningFetch&) = delete;
};

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) InternetCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }

private:
    HINTERNET handle_;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void Close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// The two debugger reports of an address that cannot be opened. The server's text is only
// ever passed as data, never as a format.
void ReportOpenFailure(DWORD error) {
    char errorText[64];
    std::snprintf(errorText, sizeof errorText, "\n\nGetLastError = %lx\n", error);
    OutputDebugStringA(errorText);

    char response[kResponseTextSize] = {};
    DWORD responseError = 0;
    DWORD responseLength = kResponseTextSize - 3; // room for "\n\n" and the NUL
    if (!InternetGetLastResponseInfoA(&responseError, response, &responseLength)) response[0] = '\0';
    response[kResponseTextSize - 3] = '\0';
    std::strcat(response, "\n\n");
    OutputDebugStringA(response);
}

// The HTTP status code, or 0 when the handle has none.
int HttpStatus(HINTERNET request) {
    char text[kStatusTextSize] = {};
    DWORD size = kStatusTextSize - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &size, nullptr)) return 0;
    text[kStatusTextSize - 1] = '\0';
    return std::atoi(text);
}

// The body length the server announced, or -1 when it announced none.
long long AnnouncedLength(HINTERNET request) {
    DWORD length = 0;
    DWORD size = sizeof length;
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) return -1;
    return length;
}

// Copies the body in chunks; true when it ended with a successful read of 0 bytes. WinInet
// also ends a body whose connection broke with such a read, so a body shorter than its
// announced length counts as broken.
bool CopyBody(HINTERNET request, HANDLE file) {
    long long announced = AnnouncedLength(request);
    long long copied = 0;
    char chunk[kChunkSize];
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request, chunk, kChunkSize, &got)) return false;
        if (got == 0) return announced < 0 || copied >= announced;
        DWORD written = 0;
        if (!WriteFile(file, chunk, got, &written, nullptr) || written != got) return false;
        copied += got;
    }
}

} // namespace

bool FetchRunning() { return gFetchBusy; }

int FetchToFile(const char* address, const char* localPath) {
    if (gFetchBusy) return 1;
    RunningFetch running;

    RelayStatus(kFetchStarting, 0);
    InternetHandle session(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    RelayStatus(kFetchOpeningAddress, 0);
    InternetHandle request(session.get() ? InternetOpenUrlA(session.get(), address, nullptr, 0, 0, 0) : nullptr);
    if (!request.get()) {
        ReportOpenFailure(GetLastError());
        RelayStatus(kFetchCannotOpenAddress, 0);
        return 1;
    }

    int status = HttpStatus(request.get());
    if (status != 200) {
        RelayStatus(kFetchHttpStatus, status);
        return 1;
    }

    RelayStatus(kFetchCreatingFile, 0);
    FileHandle file(CreateFileA(localPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) {
        RelayStatus(kFetchCannotCreateFile, 0);
        return 1;
    }
    bool complete = CopyBody(request.get(), file.get());
    file.Close();
    if (!complete) return 1;
    RelayStatus(kFetchComplete, 0);
    return 0;
}
