// IN_ENGTEST.DLL: a threaded decoder module for the engine tests (see test_decoder.h).
// Built from the module contract alone, as a third-party module would be.
#include "tests/support/threaded_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/tunari_module.h"

namespace {

// Plays scripted tracks for a test host, taking each track's behaviour from its text file. The
// host gets the filled record from one export, and a test gets the counters and hooks from the
// other. Play parses the script into a shared variable and starts a thread that reads it, makes
// the callbacks and posts the track end. Nothing locks that variable, so the old thread must be
// joined before it is replaced. Play, Stop and ShutDown all join through the same function.
TestDecoderState state;
TunariInModule record;

// The defaults describe a track that starts successfully, makes no callbacks and never ends by
// itself. They also apply when the file is empty or cannot be opened.
struct TrackScript {
    int result = 0;
    int endMs = -1;
    std::string title;
    int lengthMs = -1;
    bool hasStream = false;
    int stream[3] = {};
    std::string launch;
    std::vector<std::pair<int, int>> statuses;
    std::string header; // the text after "header=", empty when absent
};

bool EndsWithEtd(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    // The comparison ignores case, so "A.ETD" matches. A null name counts as length 0 and fails
    // the length test before any pointer arithmetic.
    return length >= 4 && _stricmp(name + length - 4, ".etd") == 0;
}

std::string ReadWhole(const char* name) {
    std::string bytes;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

TrackScript ReadScript(const char* name) {
    TrackScript script;
    std::string bytes = ReadWhole(name);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // When the last line has no newline, end is the size of the text, so start passes it and
        // the loop finishes.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first "=" splits the line, so a value may contain more of them: "launch=a?b=c"
        // gives the value "a?b=c". Lines without one are skipped. A repeated key overwrites the
        // earlier value, except status, which accumulates.
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "result") script.result = std::atoi(value.c_str());
        if (key == "endms") script.endMs = std::atoi(value.c_str());
        if (key == "title") script.title = value;
        if (key == "lengthms") script.lengthMs = std::atoi(value.c_str());
        if (key == "launch") script.launch = value;
        if (key == "header") script.header = value;
        if (key == "stream") {
            // Fewer than three numbers leave hasStream false, so the thread skips that callback.
            script.hasStream = std::sscanf(value.c_str(), "%d,%d,%d", &script.stream[0], &script.stream[1],
                                           &script.stream[2]) == 3;
        }
        if (key == "status") {
            int code = 0, statusValue = 0;
            if (std::sscanf(value.c_str(), "%d,%d", &code, &statusValue) == 2) {
                script.statuses.emplace_back(code, statusValue);
            }
        }
    }
    return script;
}

// The track being played: its script, its thread and the event that stops it.
TrackScript playing;
HANDLE playThread = nullptr;
HANDLE stopRequested = nullptr;

DWORD WINAPI PlayThread(void*) {
    if (playing.hasStream && record.streamInfo) {
        record.streamInfo(playing.stream[0], playing.stream[1], playing.stream[2], 0);
    }
    if (!playing.launch.empty() && record.launchUrl) record.launchUrl(playing.launch.c_str());
    for (const auto& status : playing.statuses) {
        if (!record.status) break;
        record.status(status.first, status.second);
        // Counted only after the callback returns, so the counter shows whether the thread is
        // still held inside one.
        InterlockedIncrement(&state.statusCallsReturned);
    }
    // This must precede the wait: -1 cast to DWORD is INFINITE, which would keep the thread alive
    // until a stop.
    if (playing.endMs < 0) return 0;
    // A stop during the delay ends the thread without the hook or the track-end message. With
    // endms=0 the wait only checks the event, then the end is posted at once.
    if (WaitForSingleObject(stopRequested, static_cast<DWORD>(playing.endMs)) == WAIT_OBJECT_0) return 0;
    if (state.onTrackEndPosting) state.onTrackEndPosting();
    // Posted rather than sent, so the thread can exit without the host having to process the
    // message first.
    PostMessageA(record.window, TUNARI_WM_TRACK_ENDED, 0, 0);
    return 0;
}

// The thread may be inside the status callback, which waits for this (the host's) thread:
// keep delivering sent messages while waiting for it to end.
void JoinPlayThread() {
    if (!playThread) return;
    SetEvent(stopRequested);
    // A result other than WAIT_OBJECT_0 means a sent message is pending. PeekMessageA delivers it
    // as a side effect and, with PM_NOREMOVE, leaves posted messages queued.
    while (MsgWaitForMultipleObjects(1, &playThread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(playThread);
    CloseHandle(stopRequested);
    // Clearing the handles makes another join return at once, as when ShutDown follows Stop.
    playThread = nullptr;
    stopRequested = nullptr;
}

void CopyField(char* buffer, int size, const std::string& text) {
    // Longer text is cut to size - 1 characters and still terminated.
    std::snprintf(buffer, size, "%s", text.c_str());
}

void TUNARI_CALL Initialise() { InterlockedIncrement(&state.initialiseCalls); }

void TUNARI_CALL ShutDown() {
    JoinPlayThread();
    InterlockedIncrement(&state.shutDownCalls);
}

void TUNARI_CALL FileInfo(const char* name, char* title, int* lengthMs) {
    // A null or empty name means the current track, answered from the script in memory without
    // reading the file again.
    TrackScript script = name && *name ? ReadScript(name) : playing;
    CopyField(title, TUNARI_FILEINFO_TITLE_SIZE, script.title);
    if (lengthMs) *lengthMs = script.lengthMs;
}

int TUNARI_CALL Claims(const char* name) { return EndsWithEtd(name); }

int TUNARI_CALL Play(const char* name) {
    if (state.onPlay) state.onPlay(name);
    // The increment returns the new count, so subtracting 1 gives the log slot: the first call
    // uses 0 and the 64th uses 63. Later calls are counted but not logged.
    LONG call = InterlockedIncrement(&state.playCalls) - 1;
    if (call < kTestDecoderLogSize) CopyField(state.played[call], MAX_PATH, name);
    JoinPlayThread();
    TrackScript script = ReadScript(name);
    // A refused track has already ended the previous one, yet playing keeps the previous script,
    // which FileInfo goes on reporting for a null name.
    if (script.result != 0) return script.result;
    playing = script;
    // Manual-reset, so a stop requested while the thread is still in its callbacks stays signalled
    // until it reaches the wait.
    stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    playThread = CreateThread(nullptr, 0, PlayThread, nullptr, 0, nullptr);
    return 0;
}

void TUNARI_CALL Pause() { InterlockedIncrement(&state.pauseCalls); }
void TUNARI_CALL Resume() { InterlockedIncrement(&state.resumeCalls); }

void TUNARI_CALL Stop() {
    InterlockedIncrement(&state.stopCalls);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    JoinPlayThread();
    QueryPerformanceCounter(&end);
    // Adds up over all calls, so an average needs division by stopCalls.
    state.stopTicks += end.QuadPart - start.QuadPart;
}

int TUNARI_CALL TrackLength() { return state.trackLengthMs; }
int TUNARI_CALL OutputTime() { return state.outputTimeMs; }
void TUNARI_CALL Seek(int ms) { state.lastSeekMs = ms; }
void TUNARI_CALL SetVolume(int volume) { state.lastVolume = volume; }
void TUNARI_CALL SetBalance(int balance) { state.lastBalance = balance; }

int TUNARI_CALL HeaderInfo(const char* name, char* title, char* artist, char* album, char* comment, char* year,
                           char* genre, int* bitrate, int* sampleRate, int* stereo, int* vbr) {
    std::string header = ReadScript(name).header;
    // Without a header line the function returns 0 and leaves every output untouched.
    if (header.empty()) return 0;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = header.find('|', start);
        fields.push_back(header.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Pads a short header with empty fields, so the fixed indexes below stay in range.
    // "1|Song|Band" returns 1, sets title and artist, empties the other four texts and leaves the
    // numbers alone.
    fields.resize(11);
    char* texts[] = {title, artist, album, comment, year, genre};
    for (int i = 0; i < 6; ++i) {
        // Index 4 is the year, whose buffer has its own size.
        CopyField(texts[i], i == 4 ? TUNARI_HEADER_YEAR_SIZE : TUNARI_HEADER_TEXT_SIZE, fields[1 + i]);
    }
    int* numbers[] = {bitrate, sampleRate, stereo, vbr};
    for (int i = 0; i < 4; ++i) {
        // An empty field keeps the caller's value, whereas "0" writes a zero.
        if (!fields[7 + i].empty()) *numbers[i] = std::atoi(fields[7 + i].c_str());
    }
    return std::atoi(fields[0].c_str());
}

// Zero bytes separate the extension from its description, and an empty string ends the list.
const char kExtensions[] = "etd\0Engine test tracks\0\0";

} // namespace

extern "C" __declspec(dllexport) TestDecoderState* engineTestDecoderState() { return &state; }

// Fills in the module's side only. The window and callback fields that PlayThread reads are left
// alone, so they start null and a repeated call keeps what was stored there.
extern "C" __declspec(dllexport) TunariInModule* tunariGetInModule2() {
    record.version = TUNARI_IN_VERSION_EXTENDED;
    record.extensions = kExtensions;
    record.flags = 0;
    record.initialise = Initialise;
    record.shutDown = ShutDown;
    record.fileInfo = FileInfo;
    record.claims = Claims;
    record.play = Play;
    record.pause = Pause;
    record.resume = Resume;
    record.stop = Stop;
    record.trackLength = TrackLength;
    record.outputTime = OutputTime;
    record.seek = Seek;
    record.setVolume = SetVolume;
    record.setBalance = SetBalance;
    record.headerInfo = HeaderInfo;
    return &record;
}
