// tunari_script: a small script host for the TunariX control, built on the platform's own
// JScript and VBScript engines (IActiveScript). Unlike the Windows script host it connects
// the control's events to the script's handlers and dispatches window messages while the
// script waits, so that a script is driven by the control's events as a web page is.
//
//   tunari_script.exe [--timeout SECONDS] SCRIPT.js|SCRIPT.vbs [ARGUMENT...]
//   tunari_script.exe [--timeout SECONDS] PAGE.html [QUERY...]
//
// A .js or .vbs file sees the control as the item "player" and the host as "WScript" (Echo,
// Quit, Sleep, Arguments, ScriptName). A page's <object> elements are created by their class
// ids and seen under their ids; its scripts run in order, in the language each names,
// with window, document and location as a headless browser gives them (the QUERY
// arguments, joined with "&", are location.search) and window.external as the host.
// Handlers: Sub player_TunariMsgEvent(code) (VBScript), function player::TunariMsgEvent(code)
// or player_TunariMsgEvent (JScript), and <script for="player" event="TunariMsgEvent(code)">.
//
// The run ends when the script calls WScript.Quit(code) (window.external.Quit, window.close
// on a page), when a script file has finished and defines no handler, or when SECONDS
// have passed. Exit status: the code given to Quit (0 by default); 1 a script error; 2 bad
// arguments; 3 the file cannot be read or an engine or object cannot be created; 4 timed out.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "examples/host/script_host.h"

namespace {

// The file's extension, without the dot.
std::wstring Extension(const std::wstring& path) {
    size_t dot = path.find_last_of(L'.');
    size_t slash = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
    return path.substr(dot + 1);
}

bool Is(const std::wstring& extension, const wchar_t* wanted) { return _wcsicmp(extension.c_str(), wanted) == 0; }

void Usage(FILE* stream) {
    std::fprintf(stream,
                 "usage: tunari_script [--timeout SECONDS] SCRIPT.js|SCRIPT.vbs [ARGUMENT...]\n"
                 "       tunari_script [--timeout SECONDS] PAGE.html [QUERY...]\n"
                 "Runs a script or a page's scripts with the TunariX control, whose events reach\n"
                 "the script's handlers. Exit status: the code given to Quit; 1 script error;\n"
                 "2 bad arguments; 3 cannot read the file or create an engine or object; 4 timed out.\n");
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    int next = 1;
    DWORD timeoutMs = 0;
    if (arguments && next < count && (!wcscmp(arguments[next], L"--help") || !wcscmp(arguments[next], L"-h") ||
                                      !wcscmp(arguments[next], L"/?"))) {
        Usage(stdout);
        return 0;
    }
    if (arguments && next + 1 < count && wcscmp(arguments[next], L"--timeout") == 0) {
        wchar_t* end = nullptr;
        long seconds = wcstol(arguments[next + 1], &end, 10);
        if (!end || *end || seconds < 0) {
            Usage(stderr);
            return kBadArguments;
        }
        timeoutMs = DWORD(seconds) * 1000;
        next += 2;
    }
    if (!arguments || next >= count) {
        Usage(stderr);
        return kBadArguments;
    }
    std::wstring file = arguments[next];
    std::vector<std::wstring> rest(arguments + next + 1, arguments + count);
    LocalFree(arguments);

    std::wstring extension = Extension(file);
    const wchar_t* language = Is(extension, L"js") ? L"JScript" : Is(extension, L"vbs") ? L"VBScript" : nullptr;
    bool page = Is(extension, L"htm") || Is(extension, L"html");
    if (!language && !page) {
        std::fprintf(stderr, "tunari_script: give a .js, .vbs or .html file\n");
        return kBadArguments;
    }
    if (FAILED(OleInitialize(nullptr))) return kCannotLoad;
    int status = page ? RunPageFile(file, rest, timeoutMs) : RunScriptFile(file, language, rest, timeoutMs);
    OleUninitialize();
    return status;
}
