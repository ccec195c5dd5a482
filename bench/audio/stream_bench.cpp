// IN_MPEG.DLL playing a 128 kbit/s station from a server of this program on 127.0.0.1 (ICY
// metadata every 16000 bytes, sent at the audio's real-time rate, no burst), against the same
// bytes played as a local file by the module that plays such files, both into an output module
// that takes audio at real-time rate: an MP3 station (the file through IN_MPEG.DLL) and an
// AAC one (ADTS, the file through IN_AV.DLL).
//   - CPU of the whole process while the stream plays against while the file plays, summed
//     over rounds taken turn about (read from the kernel's CPU clock where there is one, so
//     that the figure is not a count of 10 ms ticks): goal <= 1.2x, for each codec.
//   - The time from play() to the first sample written against the time from play() to the
//     server's first byte: what the module adds (connection, frame search, prebuffer) must
//     stay within 300 ms.
// Run by hand: build-dir/wine-run build-dir/bin/bench_audio_stream.exe
// (plays the first 6 s of mpeg_fixtures\tone60.mp3 and of stream_fixtures\long.aac beside the
// program, made by the tests, in four rounds of each).
#include <winsock2.h>
#include <windows.h>
#include <process.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/audio/realtime_output.h"
#include "sdk/tunari_module.h"

namespace {

using namespace bench_audio;

const int kSeconds = 6;
const int kRounds = 4;
const int kBytesPerSecond = 128000 / 8;
const int kMetaInterval = 16000;
const double kAddedGoalMs = 300;

// Signed: the result is negative when "to" was stamped before "from".
double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The folder comes back without its trailing backslash, so callers add their own.
std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\'));
}

// Returns at most "bytes" bytes from the start of the file: fewer when the file is shorter, an
// empty string when it cannot be opened. main tells a missing or short fixture by the size alone.
std::string ReadHead(const std::string& name, size_t bytes) {
    std::string data(bytes, '\0');
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return "";
    data.resize(std::fread(&data[0], 1, bytes, f));
    std::fclose(f);
    return data;
}

// ---- A station: one client, the audio paced by the wall clock ----
struct Station {
    std::string audio;
    std::string contentType;
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    // Stamped by the serving thread and read by main after it has waited for that thread. It is
    // both the origin of the pacing and the server's side of the start-up figure.
    LARGE_INTEGER firstByte = {};
    double cpuSeconds = 0; // of the serving thread
};
Station gStation;

// send may accept only part of the buffer, so the rest is offered again until all is taken. False
// means the connection is gone; an empty string succeeds without a call.
bool SendAll(SOCKET s, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        int n = send(s, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

unsigned __stdcall ServeOnce(void*) {
    SOCKET client = accept(gStation.listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    // The whole body at once, ICY blocks in place, its length announced: the stream then ends
    // where the audio ends, as a file does, and is not taken for a station that dropped.
    std::string body;
    int block = 0;
    for (size_t at = 0; at < gStation.audio.size(); at += kMetaInterval) {
        body.append(gStation.audio, at, kMetaInterval);
        if (at + kMetaInterval <= gStation.audio.size()) {
            std::string text = "StreamTitle='Bench title " + std::to_string(++block) + "';";
            text.resize((text.size() + 15) / 16 * 16, '\0');
            body += char(text.size() / 16);
            body += text;
        }
    }
    std::string answer = "ICY 200 OK\r\nicy-name: Bench FM\r\nicy-metaint: " + std::to_string(kMetaInterval) +
                         "\r\nContent-Type: " + gStation.contentType + "\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n";
    QueryPerformanceCounter(&gStation.firstByte);
    LARGE_INTEGER now;
    const double bodyBytesPerSecond = double(kBytesPerSecond) * double(body.size()) / double(gStation.audio.size());
    size_t sent = 0;
    bool open = SendAll(client, answer);
    while (open && sent < body.size()) {
        QueryPerformanceCounter(&now);
        size_t due = size_t(Ms(gStation.firstByte, now) * bodyBytesPerSecond / 1000.0) + 1;
        if (due > body.size()) due = body.size();
        open = SendAll(client, body.substr(sent, due - sent));
        sent = due;
        Sleep(20);
    }
    closesocket(client);
    gStation.cpuSeconds = CurrentThreadCpuSeconds();
    return 0;
}

// Port 0 is bound, so the system picks a free one and getsockname reads it back for the address.
// Listening starts before any play(), so a client can connect before ServeOnce reaches accept.
bool OpenStation() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    gStation.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(gStation.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(gStation.listener, 1) != 0 ||
        getsockname(gStation.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    gStation.port = ntohs(address.sin_port);
    return true;
}

// ---- Playing ----
bool gTrackEnded = false;
// Runs on the thread that created the window, inside the message loop of Play, so a plain bool is
// enough for the flag.
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TUNARI_WM_TRACK_ENDED) gTrackEnded = true;
    return DefWindowProcA(window, message, wParam, lParam);
}
int TUNARI_CALL IgnoreStatus(int, int) { return 0; }

struct Played {
    // A negative CPU time marks a play() that failed; main tests for it.
    double cpuSeconds = -1, wallSeconds = 0;
    LARGE_INTEGER playCalled = {};
};

// Plays one name to its end while pumping this thread's messages, since the end of the track is
// reported to the host window. Works alike for a file path and a stream address.
Played Play(TunariInModule* decoder, const std::string& name) {
    Played played;
    // Left set by the previous play, the flag would end the wait below at once.
    gTrackEnded = false;
    double cpuBefore = ProcessCpuSeconds();
    QueryPerformanceCounter(&played.playCalled);
    if (decoder->play(name.c_str()) != 0) return played;
    while (!gTrackEnded) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    // Both figures are taken before stop(), so the cost of stopping is not counted.
    played.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    played.wallSeconds = Ms(played.playCalled, end) / 1000.0;
    decoder->stop();
    return played;
}

TunariInModule* LoadDecoder(const char* fileName, HWND window) {
    HMODULE module = LoadLibraryA((ProgramFolder() + "\\" + fileName).c_str());
    auto get = module ? reinterpret_cast<TunariGetInModuleFn>(
                            reinterpret_cast<void*>(GetProcAddress(module, TUNARI_IN_EXPORT_NAME)))
                      : nullptr;
    TunariInModule* decoder = get ? get() : nullptr;
    if (!decoder) return nullptr;
    decoder->window = window;
    decoder->instance = module;
    decoder->initialise();
    decoder->output = &gOutput;
    decoder->status = IgnoreStatus;
    decoder->setVolume(255);
    return decoder;
}

// One codec's rounds: the first 6 s of fixture as a local file played by fileDecoder, and
// from the station by streamDecoder. False when it could not be played.
bool Measure(const char* codec, const char* fixture, const char* extension, const char* contentType,
             TunariInModule* fileDecoder, TunariInModule* streamDecoder, const char* figure, bool withStart) {
    std::string bytes = ReadHead(ProgramFolder() + "\\" + fixture, size_t(kSeconds * kBytesPerSecond));
    if (bytes.size() < size_t(kSeconds * kBytesPerSecond)) {
        std::printf("no %s beside the program (build the tests' fixtures)\n", fixture);
        return false;
    }
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string file = std::string(folder) + "tunari_bench_stream" + extension;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    // Rounds of both taken turn about, summed: the machine's other work falls on both alike.
    gStation.audio = bytes;
    gStation.contentType = contentType;
    const std::string address = "http://127.0.0.1:" + std::to_string(gStation.port) + "/bench";
    double fileCpu = 0, streamCpu = 0, serverCpu = 0, worstAddedMs = 0;
    double firstByteMs = 0, firstSampleMs = 0;
    bool played = true;
    for (int round = 0; round < kRounds && played; ++round) {
        Played local = Play(fileDecoder, file);
        HANDLE server = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ServeOnce, nullptr, 0, nullptr));
        Played stream = Play(streamDecoder, address);
        WaitForSingleObject(server, 10000);
        CloseHandle(server);
        played = local.cpuSeconds >= 0 && stream.cpuSeconds >= 0;
        // The server is part of this process only for the benchmark's sake: its CPU is not the module's.
        double moduleCpu = stream.cpuSeconds - gStation.cpuSeconds;
        fileCpu += local.cpuSeconds;
        streamCpu += moduleCpu;
        serverCpu += gStation.cpuSeconds;
        double byteMs = Ms(stream.playCalled, gStation.firstByte);
        double sampleMs = Ms(stream.playCalled, gDevice.firstWrite);
        std::printf("%s round %d: file %.4f s CPU in %.2f s; stream %.4f s CPU (the server's %.4f s left out) in "
                    "%.2f s, first byte %.0f ms, first sample %.0f ms after play()\n",
                    codec, round + 1, local.cpuSeconds, local.wallSeconds, moduleCpu, gStation.cpuSeconds,
                    stream.wallSeconds, byteMs, sampleMs);
        if (sampleMs - byteMs >= worstAddedMs) worstAddedMs = sampleMs - byteMs, firstByteMs = byteMs, firstSampleMs = sampleMs;
    }
    DeleteFileA(file.c_str());
    if (!played || fileCpu <= 0) {
        std::printf("%s: play() failed\n", codec);
        return false;
    }
    std::printf("%d rounds of %d s of 128 kbit/s %s at real-time rate, CPU read from %s; summed: file %.4f s, "
                "stream %.4f s (server %.4f s left out); the slowest start shown\n",
                kRounds, kSeconds, codec, CpuClockName(), fileCpu, streamCpu, serverCpu);
    std::printf("BENCH|%s|%.4f s CPU|%.4f s CPU same bytes as a local file|%.2fx|<= 1.2x\n", figure, streamCpu,
                fileCpu, streamCpu / fileCpu);
    if (withStart)
        std::printf("BENCH|audio: stream play() to first sample|%.0f ms|%.0f ms to the server's first byte|%.2fx|<= 1x "
                    "(%.0f ms added)\n",
                    firstSampleMs, firstByteMs, worstAddedMs / kAddedGoalMs, kAddedGoalMs);
    return true;
}

} // namespace

int main() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = "TunariBenchStreamHost";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
    TunariInModule* mpeg = LoadDecoder("IN_MPEG.DLL", window);
    TunariInModule* av = LoadDecoder("IN_AV.DLL", window);
    if (!mpeg || !av || !OpenStation()) {
        std::printf("cannot load IN_MPEG.DLL and IN_AV.DLL beside the benchmark, or open a loopback port\n");
        return 1;
    }
    bool measured = Measure("MP3", "mpeg_fixtures\\tone60.mp3", ".mp3", "audio/mpeg", mpeg, mpeg,
                            "audio: CPU playing a 128 kbit/s stream from loopback", true) &&
                    Measure("AAC", "stream_fixtures\\long.aac", ".aac", "audio/aacp", av, mpeg,
                            "audio: CPU playing a 128 kbit/s AAC station from loopback", false);
    mpeg->shutDown();
    av->shutDown();
    return measured ? 0 : 1;
}
