#include "playlistfiles/fetch.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/notices.h"
#include "core/owned_handle.h"
#include "core/text.h"

namespace {

constexpr char kAgent[] = "Tunari WinInet Download";
constexpr DWORD kChunkSize = 4096;
constexpr DWORD kStatusTextSize = 32;
constexpr DWORD kResponseTextSize = 512;
// The connect, send and receive time-out of every fetch. WinInet under wine waits for an
// answer without any limit, so a server that accepts the connection and never answers would
// block the control's thread (and its container) for ever; 30 seconds is in line with the
// defaults WinInet has on Windows.
constexpr DWORD kNetworkTimeoutMs = 30 * 1000;
// WinInet calls the status callback only for handles opened with a context other than 0.
constexpr DWORD_PTR kFetchContext = 1;
// Redirects are followed here rather than by WinInet, which under wine follows a redirect
// loop for ever; past this many the redirect answer itself is the fetch's answer.
constexpr int kRedirectLimit = 10;
constexpr DWORD kAddressSize = INTERNET_MAX_URL_LENGTH + 1;

bool gFetchBusy = false;

// Marks the fetch as running for the life of one FetchToFile call.
class RunningFetch {
public:
    RunningFetch() { gFetchBusy = true; }
    ~RunningFetch() { gFetchBusy = false; }
    RunningFetch(const RunningFetch&) = delete;
    RunningFetch& operator=(const RunningFetch&) = delete;
};

using InternetHandle = OwnedHandle<HINTERNET, InternetCloseHandle>;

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

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirect answer points to, resolved against the address that gave it;
// false when it names none.
bool RedirectTarget(HINTERNET request, const char* from, char (&target)[kAddressSize]) {
    char location[kAddressSize] = {};
    DWORD size = kAddressSize - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &size, nullptr)) return false;
    location[kAddressSize - 1] = '\0';
    DWORD length = kAddressSize - 1;
    return InternetCombineUrlA(from, location, target, &length, ICU_NO_ENCODE) != FALSE;
}

HINTERNET OpenAddress(HINTERNET session, const char* address) {
    return InternetOpenUrlA(session, address, nullptr, 0, INTERNET_FLAG_NO_AUTO_REDIRECT, kFetchContext);
}

// Opens address and follows up to kRedirectLimit redirects; null when an open failed (the
// error is then the thread's last error).
HINTERNET OpenFollowingRedirects(HINTERNET session, const char* address) {
    InternetHandle request(OpenAddress(session, address));
    const char* current = address;
    char hop[kAddressSize];
    for (int redirects = 0; request.Get() && redirects < kRedirectLimit && IsRedirect(HttpStatus(request.Get()));
         ++redirects) {
        char target[kAddressSize];
        if (!RedirectTarget(request.Get(), current, target)) break;
        // A secure address is never followed to a plain one, as the platform's own redirects
        // refuse to; the redirect answer then stands as the server's status.
        if (_strnicmp(current, "https:", 6) == 0 && _strnicmp(target, "https:", 6) != 0) break;
        CopyText(hop, sizeof hop, target);
        current = hop;
        request.Reset(nullptr); // closed before the next open, whose error must stay the last one
        request.Reset(OpenAddress(session, current));
    }
    return request.Release();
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

void ApplyTimeouts(HINTERNET handle) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        DWORD timeout = kNetworkTimeoutMs;
        InternetSetOptionA(handle, option, &timeout, sizeof timeout);
    }
}

// Windows hands the session's time-outs down to the handles opened under it; wine keeps only
// the connect time-out, so each new handle gets all three here as well.
void CALLBACK ApplyTimeoutsToNewHandles(HINTERNET, DWORD_PTR, DWORD status, LPVOID information, DWORD) {
    if (status != INTERNET_STATUS_HANDLE_CREATED || !information) return;
    ApplyTimeouts(reinterpret_cast<HINTERNET>(static_cast<INTERNET_ASYNC_RESULT*>(information)->dwResult));
}

// A WinInet session whose fetches fail after kNetworkTimeoutMs of silence instead of waiting
// for ever.
HINTERNET OpenBoundedSession() {
    HINTERNET session = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session) {
        ApplyTimeouts(session);
        InternetSetStatusCallbackA(session, ApplyTimeoutsToNewHandles);
    }
    return session;
}

} // namespace

bool FetchRunning() { return gFetchBusy; }

int FetchToFile(const char* address, const char* localPath) {
    if (gFetchBusy) return 1;
    RunningFetch running;

    RelayStatus(kStatusFetchStarting, 0);
    InternetHandle session(OpenBoundedSession());
    RelayStatus(kStatusFetchOpeningAddress, 0);
    InternetHandle request(session.Get() ? OpenFollowingRedirects(session.Get(), address) : nullptr);
    if (!request.Get()) {
        ReportOpenFailure(GetLastError());
        RelayStatus(kStatusFetchCannotOpenAddress, 0);
        return 1;
    }

    int status = HttpStatus(request.Get());
    if (status != 200) {
        RelayStatus(kStatusFetchHttpStatus, status);
        return 1;
    }

    RelayStatus(kStatusFetchCreatingFile, 0);
    OwnedFile file(CreateFileA(localPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.Valid()) {
        RelayStatus(kStatusFetchCannotCreateFile, 0);
        return 1;
    }
    bool complete = CopyBody(request.Get(), file.Get());
    file.Reset();
    if (!complete) return 1;
    RelayStatus(kStatusFetchComplete, 0);
    return 0;
}
