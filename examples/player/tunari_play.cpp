// tunari_play: plays a playlist through the TunariX control the way an application form
// does. It creates the control by its ProgID, connects its own event sink, calls Initialize,
// appends every name given (files, M3U and PLS files, HTTP addresses), calls Play and runs a
// message loop, printing each event and the current title and position, until playback
// stops at the end of the playlist. Ctrl+C stops playback and deinitialises the control.
//
//   tunari_play.exe NAME...
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "examples/common/event_connection.h"
#include "examples/player/event_sink.h"
#include "examples/common/late_bound.h"

namespace {

const wchar_t kProgId[] = L"TunariX.ITunariActiveX";
// How long the player waits, stopped and without any event, before it takes playback as
// over (the engine gives up on a playlist without a closing event when nothing plays).
const DWORD kIdleStopMs = 2000;
const DWORD kTickMs = 200;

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

std::string Clock(long seconds) {
    if (seconds < 0) return "-:--";
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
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

std::string CurrentTitle(LateBound& control) {
    Variant file, title;
    control.Call(L"GetCurrentPlaylistItem", {Out(file), Out(title)});
    return title.AsText();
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

    Outcome Run() {
        control_.Call(L"Play");
        lastEventTick_ = GetTickCount();
        Outcome outcome = Outcome::Playing;
        while (outcome == Outcome::Playing) {
            outcome = HandleEvents();
            if (outcome != Outcome::Playing) break;
            long status = control_.GetLong(L"Status");
            progress_.Show(CurrentTitle(control_), control_.GetLong(L"Position"),
                           control_.GetLong(L"Length"), status);
            if (status == 0 && GetTickCount() - lastEventTick_ > kIdleStopMs) {
                progress_.Line("playback stopped");
                return Outcome::Finished;
            }
            DWORD woke = MsgWaitForMultipleObjects(1, &gInterrupted, FALSE, kTickMs, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) return Outcome::Interrupted;
            PumpMessages();
        }
        return outcome;
    }

    void Say(const std::string& text) { progress_.Line(text); }

private:
    Outcome HandleEvents() {
        PlayerEvent e;
        while (sink_.Take(e)) {
            lastEventTick_ = GetTickCount();
            char line[160];
            if (e.isStatus)
                std::snprintf(line, sizeof line, "status %ld (%ld): %s", e.code, e.value, EventText(e));
            else
                std::snprintf(line, sizeof line, "event %ld: %s", e.code, EventText(e));
            progress_.Line(line);
            if (e.isStatus) continue;
            long last = control_.GetLong(L"Nb_Playlist_Items") - 1;
            long position = control_.GetLong(L"PlaylistPos");
            if (e.code == 5 && control_.GetLong(L"Status") == 0 && position >= last) {
                progress_.Line("end of the playlist");
                return Outcome::Finished;
            }
            if (e.code == 104) {
                // The engine does not move on past a file it cannot open: the player does.
                if (position >= last) return Outcome::Finished;
                control_.Call(L"NextTrack");
                control_.Call(L"Play");
            }
        }
        return Outcome::Playing;
    }

    LateBound& control_;
    EventSink& sink_;
    Progress progress_;
    DWORD lastEventTick_ = 0;
};

int Play(int count, wchar_t** names) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid))) {
        std::fprintf(stderr, "TunariX is not registered (regsvr32 TunariX.DLL)\n");
        return 1;
    }
    ComRef<IDispatch> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.OutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create the TunariX control (0x%08lx)\n", hr);
        return 1;
    }
    EventConnection events;
    hr = events.Connect(object.Get(), [](const IID& iid) -> IDispatch* { return new EventSink(iid); });
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot connect to the control's events (0x%08lx)\n", hr);
        return 1;
    }
    LateBound control(object.Get());
    control.Call(L"Initialize");
    for (int i = 0; i < count; ++i) control.CallWithText(L"AppendFileToPlaylist", names[i]);

    Player player(control, *static_cast<EventSink*>(events.Sink()));
    long entries = control.GetLong(L"Nb_Playlist_Items");
    int exitCode = 0;
    if (entries == 0) {
        player.Say("nothing to play: the playlist is empty");
        exitCode = 3;
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "%ld entries in the playlist", entries);
        player.Say(line);
        if (player.Run() == Outcome::Interrupted) {
            player.Say("interrupted: stopping");
            control.Call(L"Stop");
            exitCode = 130;
        }
    }
    control.Call(L"Deinitialize");
    PumpMessages();
    return exitCode;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2) {
        std::fprintf(stderr, "usage: tunari_play NAME...  (audio files, .m3u/.pls playlists, http:// addresses)\n");
        return 2;
    }
    gInterrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    if (FAILED(CoInitialize(nullptr))) return 1;
    int exitCode = Play(count - 1, arguments + 1);
    CoUninitialize();
    LocalFree(arguments);
    return exitCode;
}
