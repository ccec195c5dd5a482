// tunari_play: plays a playlist through the TunariX control the way an application form
// does. It creates the control by its ProgID, connects its own event sink, calls Initialize,
// appends every name given (files, M3U and PLS files, HTTP addresses), calls Play and runs a
// message loop, printing each event and the current title and position, until playback
// stops at the end of the playlist. Ctrl+C stops playback and deinitialises the control.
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

enum ExitStatus {
    kPlayed = 0,           // an entry played to its end, or the user stopped one playing
    kUsage = 2,
    kNothingPlayed = 3,    // every entry failed, or the playlist was empty
    kPlaylistFailed = 4,   // nothing played, and a playlist could not be read or fetched
    kNoControl = 5,        // the control is not registered or cannot be created
    kInterrupted = 130,    // Ctrl+C before any entry played
};

const char kUsageText[] =
    "usage: tunari_play NAME...\n"
    "       tunari_play --help | -h | /?\n"
    "Plays the names in order through the TunariX control: audio files, .m3u and .pls\n"
    "playlists, and http:// addresses of playlists or streams. Prints each event of the\n"
    "control, every entry that cannot be played with the reason, the HTTP status of each\n"
    "playlist fetch, and the title and position while playing. Ctrl+C stops playback.\n"
    "The control must be registered (regsvr32 TunariX.DLL), its modules in Plugins beside it.\n"
    "Exit status:\n"
    "  0    at least one entry played to its end, or was playing when Ctrl+C stopped it\n"
    "  2    no NAME given\n"
    "  3    nothing could be played (every entry failed, or the playlist is empty)\n"
    "  4    nothing played, and a playlist could not be read or fetched\n"
    "  5    the control is not registered or cannot be created\n"
    "  130  Ctrl+C before any entry played\n";

HANDLE gInterrupted = nullptr;

// Runs on a thread of the system's: only tells the message loop.
BOOL WINAPI OnConsoleControl(DWORD kind) {
    if (kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT || kind == CTRL_CLOSE_EVENT) {
        SetEvent(gInterrupted);
        return TRUE;
    }
    return FALSE;
}

const char* EventText(const PlayerEvent& e) {
    if (e.isStatus) {
        switch (e.code) {
        case 200: return "playlist fetch: starting";
        case 201: return "playlist fetch: connected, opening the address";
        case 202: return "playlist fetch: the server answered with an error status";
        case 203: return "playlist fetch: receiving";
        case 204: return "playlist fetch: done";
        case 205: return "playlist fetch: the download file cannot be created";
        case 206: return "playlist fetch: the address cannot be opened";
        case 300: return "stream: connecting";
        case 301: return "stream: connected";
        case 302: return "stream: buffering";
        case 303: return "stream: title changed";
        case 304: return "stream: ended";
        default: return "decoder status";
        }
    }
    switch (e.code) {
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

    void Show(const std::string& title, long position, long length, long status) {
        const char* state = status == 1 ? "playing" : status == 2 ? "paused" : "stopped";
        std::string line = title + "  " + Clock(position) + " / " + Clock(length) + "  [" + state + "]";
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
    Player(LateBound& control, EventSink& sink) : control_(control), sink_(sink) {}

    // Appends one name, and tells what its reading or fetch reported.
    void Append(const std::wstring& name) {
        long before = control_.GetLong(L"Nb_Playlist_Items");
        control_.CallWithText(L"AppendFileToPlaylist", name);
        bool failed = false;
        PlayerEvent e;
        while (sink_.Take(e)) {
            Print(e);
            failed = failed || PlaylistFailure(e);
        }
        long added = control_.GetLong(L"Nb_Playlist_Items") - before;
        if (failed && added <= 0) {
            playlistFailed_ = true;
            progress_.Line(Narrow(name) + ": nothing to play from this playlist");
        }
    }

    bool PlaylistFailed() const { return playlistFailed_; }
    long Played() const { return played_; }

    Outcome Run() {
        control_.Call(L"Play");
        lastEventTick_ = GetTickCount();
        for (;;) {
            Outcome outcome = HandleEvents();
            if (outcome != Outcome::Playing) return outcome;
            long status = control_.GetLong(L"Status");
            progress_.Show(CurrentItem(control_, true), control_.GetLong(L"Position"),
                           control_.GetLong(L"Length"), status);
            if (status == 0 && GetTickCount() - lastEventTick_ > kIdleStopMs) {
                progress_.Line("playback stopped");
                return Outcome::Finished;
            }
            DWORD woke = MsgWaitForMultipleObjects(1, &gInterrupted, FALSE, kTickMs, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) {
                // Stopped by the user: that counts as played when an entry was playing.
                if (started_) ++played_;
                started_ = false;
                return Outcome::Interrupted;
            }
            PumpMessages();
        }
    }

    void Say(const std::string& text) { progress_.Line(text); }

private:
    void Print(const PlayerEvent& e) {
        char line[200];
        if (e.isStatus)
            std::snprintf(line, sizeof line, "status %ld (%ld): %s", e.code, e.value, EventText(e));
        else
            std::snprintf(line, sizeof line, "event %ld: %s", e.code, EventText(e));
        progress_.Line(line);
        if (e.isStatus && (e.code == 202 || e.code == 203)) {
            std::snprintf(line, sizeof line, "playlist fetch: HTTP status %ld", e.code == 203 ? 200L : e.value);
            progress_.Line(line);
        }
    }

    void Failed(const PlayerEvent& e, const char* reason) {
        progress_.Line("cannot play " + e.entry + ": " + reason);
    }

    // The entry that started has ended: the next one is about to start, or playback stopped.
    void CountEnded() {
        if (started_) ++played_;
        started_ = false;
    }

    Outcome HandleEvents() {
        PlayerEvent e;
        bool stoppedAtTrackEnd = false;
        while (sink_.Take(e)) {
            lastEventTick_ = GetTickCount();
            Print(e);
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
                Failed(e, "the decoder refused it");
                skipPending_ = true;
                break;
            case 101:
                Failed(e, "no module plays it");
                engineSkips_ = true;
                break;
            case 102:
                if (!engineSkips_) Failed(e, "the start failed");
                engineSkips_ = true;
                break;
            case 104:
                Failed(e, "the file cannot be opened");
                skipPending_ = true;
                break;
            }
        }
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
    EventSink& sink_;
    Progress progress_;
    DWORD lastEventTick_ = 0;
    bool started_ = false;
    bool engineSkips_ = false;
    bool skipPending_ = false;
    bool playlistFailed_ = false;
    long played_ = 0;
};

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
    EventConnection events;
    hr = events.Connect(object.Get(), [&control](const IID& iid) -> IDispatch* {
        return new EventSink(iid, [&control] { return CurrentItem(control, false); });
    });
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot connect to the control's events (0x%08lx)\n", hr);
        return kNoControl;
    }
    Player player(control, *static_cast<EventSink*>(events.Sink()));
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
        if (outcome == Outcome::Interrupted) {
            player.Say("interrupted: stopping");
            control.Call(L"Stop");
        }
    }
    control.Call(L"Deinitialize");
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
