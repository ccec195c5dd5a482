// tunari_play: plays a playlist through the TunariX control the way an application form
// does. It creates the control by its ProgID, connects its own event sink, calls Initialize,
// appends every name given (files, M3U and PLS files, http:// and https:// addresses),
// calls Play and runs a message loop, printing each event as it arrives, a stream's new
// titles, and the current title and position, until playback stops at the end of the
// playlist. Ctrl+C stops playback (also a stream that is still connecting) and
// deinitialises the control.
// The usage text below lists the exit statuses.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "examples/common/event_connection.h"
#include "examples/common/late_bound.h"
#include "examples/player/event_sink.h"

namespace {

const wchar_t kProgId[] = L"TunariX.ITunariActiveX";
// How long the player waits, stopped and without any event, before it takes playback as
// over (a start can fail in a way after which the engine neither moves on nor reports more).
const DWORD kIdleStopMs = 2000;
const DWORD kTickMs = 200;
// Posted by the Ctrl+C handler to the player's own window.
const UINT kInterruptMessage = WM_APP + 1;

enum ExitStatus {
    kPlayed = 0,           // an entry played to its end, or the user stopped one playing
    kUsage = 2,
    kNothingPlayed = 3,    // every entry failed, or the playlist was empty
    kPlaylistFailed = 4,   // nothing played, and a playlist could not be read or fetched
    kNoControl = 5,        // the control is not registered or cannot be created
    kInterrupted = 130,    // Ctrl+C before any entry played, also while one was connecting
};

const char kUsageText[] =
    "usage: tunari_play NAME...\n"
    "       tunari_play --help | -h | /?\n"
    "Plays the names in order through the TunariX control: audio files, .m3u and .pls\n"
    "playlists, http:// addresses of playlists or streams, https:// addresses of streams.\n"
    "Prints each event of the control as it arrives, every entry that cannot be played\n"
    "with the reason, the HTTP status of each playlist fetch, a stream's connection steps\n"
    "and each new title of a station, and the title and position while playing (a\n"
    "stream's length shows as live).\n"
    "Ctrl+C stops playback, also while a stream is still connecting, and ends the player.\n"
    "The control must be registered (regsvr32 TunariX.DLL), its modules in Plugins beside it.\n"
    "Exit status:\n"
    "  0    at least one entry played to its end, or was playing when Ctrl+C stopped it\n"
    "  2    no NAME given\n"
    "  3    nothing could be played (every entry failed, or the playlist is empty)\n"
    "  4    nothing played, and a playlist could not be read or fetched\n"
    "  5    the control is not registered or cannot be created\n"
    "  130  Ctrl+C before any entry played (also while a stream was still connecting)\n";

HANDLE gInterrupted = nullptr;
HWND gInterruptWindow = nullptr;

// Runs on a thread of the system's: tells the message loop, and the player's window, whose
// handler stops at once a start that is still connecting (Play dispatches the thread's
// messages while a stream connects).
BOOL WINAPI OnConsoleControl(DWORD kind) {
    if (kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT || kind == CTRL_CLOSE_EVENT) {
        SetEvent(gInterrupted);
        HWND window = gInterruptWindow;
        if (window) PostMessageW(window, kInterruptMessage, 0, 0);
        return TRUE;
    }
    return FALSE;
}

// The statuses of the shipped stream decoder (docs/streams.md).
enum StreamStatus {
    kStreamConnecting = 300,   // value: redirects followed so far
    kStreamConnected = 301,    // value: the HTTP status of the answer to be played
    kStreamBuffering = 302,    // value: percent
    kStreamTitle = 303,        // the title changed
    kStreamEnded = 304,        // value: how it ended
    kStreamStartFailed = 305,  // value: the reason
    kStreamReconnecting = 306, // value: the try
};
const long kFirstHttpStatus = 100, kLastHttpStatus = 599;

struct Words {
    long code;
    const char* text;
};
const Words kStartFailures[] = {
    {1, "the server's name does not resolve"},
    {2, "the connection was refused"},
    {3, "the connection timed out"},
    {4, "the connection was lost before the stream started"},
    {5, "too many redirects"},
    {6, "the answer's head is too long"},
    {7, "the answer is not understood"},
    {8, "the address is not http:// or https://"},
    {9, "the answer is not audio"},
    {10, "the stream's codec is not played"},
    {11, "the TLS connection failed"},
    {12, "the server's certificate is not trusted"},
    {13, "the server's certificate has expired"},
    {14, "the server's certificate is for another name"},
    {15, "the decoder ran out of resources"},
};
const Words kStreamEnds[] = {
    {0, "the server closed the connection"},
    {1, "the connection broke"},
    {2, "nothing arrived for 30 s"},
};

template <size_t N>
std::string InWords(const Words (&table)[N], long code) {
    for (const Words& words : table)
        if (words.code == code) return words.text;
    return "reason " + std::to_string(code);
}

std::string StartFailureText(long reason) {
    if (reason >= kFirstHttpStatus && reason <= kLastHttpStatus)
        return "the server answered with HTTP status " + std::to_string(reason);
    return InWords(kStartFailures, reason);
}

std::string StatusText(long code, long value) {
    switch (code) {
    case 200: return "playlist fetch: starting";
    case 201: return "playlist fetch: connected, opening the address";
    case 202: return "playlist fetch: the server answered with an error status";
    case 203: return "playlist fetch: receiving";
    case 204: return "playlist fetch: done";
    case 205: return "playlist fetch: the download file cannot be created";
    case 206: return "playlist fetch: the address cannot be opened";
    case kStreamConnecting:
        return value > 0 ? "stream: connecting, redirect " + std::to_string(value) : "stream: connecting";
    case kStreamConnected: return "stream: connected";
    case kStreamBuffering: return "stream: buffering " + std::to_string(value) + "%";
    case kStreamTitle: return "stream: title changed";
    case kStreamEnded: return "stream: ended: " + InWords(kStreamEnds, value);
    case kStreamStartFailed: return "stream: cannot start: " + StartFailureText(value);
    case kStreamReconnecting: return "stream: reconnecting, try " + std::to_string(value);
    default: return "decoder status";
    }
}

const char* EventText(long code) {
    switch (code) {
    case 1: return "call or track end handled";
    case 2: return "playlist position changed";
    case 3: return "the decoder hands over an address to open";
    case 4: return "started playing";
    case 5: return "track end handled";
    case 100: return "the decoder refused the entry";
    case 101: return "no decoder module plays this file";
    case 102: return "the entry could not be started";
    case 104: return "the file cannot be opened";
    case 105: return "the playlist file holds no entry";
    case 106: return "the playlist file is empty";
    default: return "event";
    }
}

// A playlist fetch or read that left nothing to play.
bool PlaylistFailure(const PlayerEvent& e) {
    if (e.isStatus) return e.code == 202 || e.code == 205 || e.code == 206;
    return e.code == 105 || e.code == 106;
}

std::string Clock(long seconds) {
    if (seconds < 0) return "-:--";
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

std::string Narrow(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// The progress display: one line rewritten in place on a console, plain lines otherwise.
class Progress {
public:
    Progress() {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        console_ = GetConsoleMode(out, &mode) != 0;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (console_ && GetConsoleScreenBufferInfo(out, &info))
            width_ = info.dwSize.X > 20 ? info.dwSize.X - 1 : 79;
    }

    void Line(const std::string& text) {
        Clear();
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        shown_.clear();
    }

    // length: as Clock() writes it, or "live".
    void Show(const std::string& title, long position, const std::string& length, long status) {
        const char* state = status == 1 ? "playing" : status == 2 ? "paused" : "stopped";
        std::string line = title + "  " + Clock(position) + " / " + length + "  [" + state + "]";
        if (console_) {
            if (line.size() > width_) line.resize(width_);
            if (line == shown_) return;
            std::printf("\r%-*s", int(width_), line.c_str());
            shown_ = line;
        } else {
            // Plain lines: one when the title changes and one every ten seconds of playing.
            if (title == lastTitle_ && position / 10 == lastTens_) return;
            std::printf("%s\n", line.c_str());
        }
        lastTitle_ = title;
        lastTens_ = position / 10;
        std::fflush(stdout);
    }

    void Clear() {
        if (console_ && !shown_.empty()) std::printf("\r%-*s\r", int(width_), "");
        shown_.clear();
    }

private:
    bool console_ = false;
    size_t width_ = 79;
    std::string shown_;
    std::string lastTitle_;
    long lastTens_ = -1;
};

std::string CurrentItem(LateBound& control, bool title) {
    Variant file, filetitle;
    control.Call(L"GetCurrentPlaylistItem", {Out(file), Out(filetitle)});
    return title ? filetitle.AsText() : file.AsText();
}

// What a stream's decoder reports as its title now: GetFileHeaderInfos of the address
// (the entry keeps the title the stream had when it started).
std::string StreamTitle(LateBound& control) {
    Variant file, filetitle;
    control.Call(L"GetCurrentPlaylistItem", {Out(file), Out(filetitle)});
    if (V_VT(file.Raw()) != VT_BSTR) return {};
    Argument name;
    name.value.vt = VT_BSTR;
    name.value.bstrVal = V_BSTR(file.Raw());
    Variant infos[11];
    std::vector<Argument> args{name};
    for (Variant& info : infos) args.push_back(Out(info));
    control.Call(L"GetFileHeaderInfos", args);
    return infos[1].AsText();
}

bool StreamPlaying(LateBound& control) {
    Variant playing;
    control.Call(L"IsStreamPlaying", {Out(playing)});
    return playing.AsLong() == 1;
}

// The length stored on the current entry: -1 when its module reported none.
long EntryLength(LateBound& control) {
    Variant file, filetitle, length;
    Argument position;
    position.value.vt = VT_I4;
    position.value.lVal = control.GetLong(L"PlaylistPos");
    control.Call(L"GetPlaylistItem", {position, Out(file), Out(filetitle), Out(length)});
    return length.AsLong();
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

enum class Outcome { Playing, Finished, Interrupted };

class Player {
public:
    explicit Player(LateBound& control) : control_(control) {}

    // The sink, made after the player since it reports to Arrived().
    void Listen(EventSink& sink) { sink_ = &sink; }

    // Appends one name, and tells what its reading or fetch reported.
    void Append(const std::wstring& name) {
        long before = control_.GetLong(L"Nb_Playlist_Items");
        control_.CallWithText(L"AppendFileToPlaylist", name);
        bool failed = false;
        PlayerEvent e;
        while (sink_->Take(e)) failed = failed || PlaylistFailure(e);
        long added = control_.GetLong(L"Nb_Playlist_Items") - before;
        if (failed && added <= 0) {
            playlistFailed_ = true;
            progress_.Line(Narrow(name) + ": nothing to play from this playlist");
        }
    }

    bool PlaylistFailed() const { return playlistFailed_; }
    long Played() const { return played_; }

    Outcome Run() {
        if (WaitForSingleObject(gInterrupted, 0) == WAIT_OBJECT_0) {
            Interrupt(); // while the playlist was being read
            return Outcome::Interrupted;
        }
        control_.Call(L"Play");
        lastEventTick_ = GetTickCount();
        for (;;) {
            Outcome outcome = HandleEvents();
            if (WaitForSingleObject(gInterrupted, 0) == WAIT_OBJECT_0) outcome = Outcome::Interrupted;
            if (outcome == Outcome::Interrupted) {
                Interrupt();
                // Stopped by the user: that counts as played when an entry was playing.
                if (started_) ++played_;
                started_ = false;
            }
            if (outcome != Outcome::Playing) return outcome;
            long status = control_.GetLong(L"Status");
            std::string title = streamTitle_.empty() ? CurrentItem(control_, true) : streamTitle_;
            // A stream's module reports no length, which the control reads as one second;
            // so does an address that did not start.
            std::string length = live_ ? "live"
                                 : status == 0 && EntryLength(control_) < 0 ? Clock(-1)
                                                                            : Clock(control_.GetLong(L"Length"));
            progress_.Show(title, control_.GetLong(L"Position"), length, status);
            if (status == 0 && GetTickCount() - lastEventTick_ > kIdleStopMs) {
                progress_.Line("playback stopped");
                return Outcome::Finished;
            }
            MsgWaitForMultipleObjects(1, &gInterrupted, FALSE, kTickMs, QS_ALLINPUT);
            PumpMessages();
        }
    }

    // Ctrl+C: stops playback, or the start that is connecting (from the player's window,
    // inside Play), once.
    void Interrupt() {
        if (interrupted_) return;
        interrupted_ = true;
        progress_.Line("interrupted: stopping");
        control_.Call(L"Stop");
    }

    void Say(const std::string& text) { progress_.Line(text); }

    // Each event as it is fired, also inside a call that is still running (Play waits
    // while a stream connects).
    void Arrived(const PlayerEvent& e) {
        Print(e);
        if (e.isStatus) {
            if (e.code == kStreamTitle) ShowStreamTitle();
            if (e.code == kStreamStartFailed) startFailure_ = StartFailureText(e.value);
            return;
        }
        switch (e.code) {
        case 2:
            live_ = false;
            streamTitle_.clear();
            break;
        case 4:
            live_ = StreamPlaying(control_) && EntryLength(control_) < 0;
            if (live_) streamTitle_ = StreamTitle(control_);
            break;
        default:
            ShowFailure(e);
        }
    }

private:
    void Print(const PlayerEvent& e) {
        char line[200];
        if (e.isStatus)
            std::snprintf(line, sizeof line, "status %ld (%ld): %s", e.code, e.value, StatusText(e.code, e.value).c_str());
        else
            std::snprintf(line, sizeof line, "event %ld: %s", e.code, EventText(e.code));
        progress_.Line(line);
        if (e.isStatus && (e.code == 202 || e.code == 203)) {
            std::snprintf(line, sizeof line, "playlist fetch: HTTP status %ld", e.code == 203 ? 200L : e.value);
            progress_.Line(line);
        }
    }

    void ShowStreamTitle() {
        std::string title = StreamTitle(control_);
        if (title.empty() || title == streamTitle_) return;
        streamTitle_ = title;
        progress_.Line("title: " + title);
    }

    void Failed(const PlayerEvent& e, const std::string& reason) {
        progress_.Line("cannot play " + e.entry + ": " + reason);
    }

    // The line that says why an entry did not start (101 comes with a 102 of its own; a
    // stream's reason came before its 102).
    void ShowFailure(const PlayerEvent& e) {
        switch (e.code) {
        case 100: Failed(e, "the decoder refused it"); break;
        case 101:
            Failed(e, "no module plays it");
            failureShown_ = true;
            break;
        case 102:
            if (interrupted_) progress_.Line("stopped before it started: " + e.entry);
            else if (!failureShown_) Failed(e, startFailure_.empty() ? "the start failed" : startFailure_);
            failureShown_ = false;
            startFailure_.clear();
            break;
        case 104: Failed(e, "the file cannot be opened"); break;
        }
    }

    // The entry that started has ended: the next one is about to start, or playback stopped.
    void CountEnded() {
        if (started_) ++played_;
        started_ = false;
    }

    Outcome HandleEvents() {
        PlayerEvent e;
        bool stoppedAtTrackEnd = false;
        while (sink_->Take(e)) {
            lastEventTick_ = GetTickCount();
            if (e.isStatus) continue;
            switch (e.code) {
            case 2:
                CountEnded();
                engineSkips_ = false;
                break;
            case 4:
                started_ = true;
                break;
            case 5:
                if (control_.GetLong(L"Status") == 0) {
                    CountEnded();
                    stoppedAtTrackEnd = true;
                }
                break;
            case 100:
            case 104:
                skipPending_ = true;
                break;
            case 101:
            case 102:
                engineSkips_ = true;
                break;
            }
        }
        if (interrupted_) return Outcome::Interrupted;
        if (control_.GetLong(L"Status") != 0 || !(skipPending_ || stoppedAtTrackEnd)) return Outcome::Playing;
        // Stopped. The engine moves on by itself past an entry no module plays (its events
        // follow); past a file it cannot open, or one its decoder refused, the player does.
        long last = control_.GetLong(L"Nb_Playlist_Items") - 1;
        if (control_.GetLong(L"PlaylistPos") >= last) {
            progress_.Line("end of the playlist");
            return Outcome::Finished;
        }
        if (engineSkips_) return Outcome::Playing;
        if (!skipPending_) {
            progress_.Line("playback stopped");
            return Outcome::Finished;
        }
        skipPending_ = false;
        control_.Call(L"NextTrack");
        control_.Call(L"Play");
        return Outcome::Playing;
    }

    LateBound& control_;
    EventSink* sink_ = nullptr;
    Progress progress_;
    DWORD lastEventTick_ = 0;
    bool started_ = false;
    bool engineSkips_ = false;
    bool skipPending_ = false;
    bool playlistFailed_ = false;
    bool interrupted_ = false;
    bool failureShown_ = false;  // for the start that failed last
    bool live_ = false;          // the entry playing is a stream without a length
    std::string streamTitle_;    // its title as last reported
    std::string startFailure_;   // the reason the stream starting now reported
    long played_ = 0;
};

LRESULT CALLBACK InterruptWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kInterruptMessage) return DefWindowProcW(window, message, wParam, lParam);
    auto* player = reinterpret_cast<Player*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (player) player->Interrupt();
    return 0;
}

// A message-only window of the player's thread, which the Ctrl+C handler posts to.
HWND MakeInterruptWindow(Player& player) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = InterruptWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TunariPlayInterrupt";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&player));
    return window;
}

int Play(int count, wchar_t** names) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid))) {
        std::fprintf(stderr, "TunariX is not registered (regsvr32 TunariX.DLL)\n");
        return kNoControl;
    }
    ComRef<IDispatch> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.OutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create the TunariX control (0x%08lx)\n", hr);
        return kNoControl;
    }
    LateBound control(object.Get());
    Player player(control);
    EventConnection events;
    hr = events.Connect(object.Get(), [&control, &player](const IID& iid) -> IDispatch* {
        return new EventSink(iid, [&control] { return CurrentItem(control, false); },
                             [&player](const PlayerEvent& e) { player.Arrived(e); });
    });
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot connect to the control's events (0x%08lx)\n", hr);
        return kNoControl;
    }
    player.Listen(*static_cast<EventSink*>(events.Sink()));
    HWND interruptWindow = MakeInterruptWindow(player);
    gInterruptWindow = interruptWindow;
    control.Call(L"Initialize");
    for (int i = 0; i < count; ++i) player.Append(names[i]);

    long entries = control.GetLong(L"Nb_Playlist_Items");
    Outcome outcome = Outcome::Finished;
    if (entries == 0) {
        player.Say("nothing to play: the playlist is empty");
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "%ld entries in the playlist", entries);
        player.Say(line);
        outcome = player.Run();
    }
    control.Call(L"Deinitialize");
    gInterruptWindow = nullptr;
    if (interruptWindow) DestroyWindow(interruptWindow);
    PumpMessages();

    char summary[96];
    std::snprintf(summary, sizeof summary, "played to the end: %ld of %ld entries", player.Played(), entries);
    player.Say(summary);
    if (player.Played() > 0) return kPlayed;
    if (outcome == Outcome::Interrupted) return kInterrupted;
    return player.PlaylistFailed() ? kPlaylistFailed : kNothingPlayed;
}

bool AsksForHelp(const wchar_t* argument) {
    return !wcscmp(argument, L"--help") || !wcscmp(argument, L"-h") || !wcscmp(argument, L"/?");
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments && count == 2 && AsksForHelp(arguments[1])) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (!arguments || count < 2) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    gInterrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    if (FAILED(CoInitialize(nullptr))) return kNoControl;
    int exitCode = Play(count - 1, arguments + 1);
    CoUninitialize();
    LocalFree(arguments);
    return exitCode;
}
