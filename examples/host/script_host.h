// The host's run of one script file or one page: the items the scripts see, the engines,
// the connection of the control's events to the handlers, the timers, and the message loop
// that lasts until the script quits or the time-out passes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum ExitStatus { kScriptError = 1, kBadArguments = 2, kCannotLoad = 3, kTimedOut = 4 };

// language: "JScript" or "VBScript"; timeoutMs 0: no limit. Returns the exit status.
int RunScriptFile(const std::wstring& file, const wchar_t* language, std::vector<std::wstring> arguments,
                  DWORD timeoutMs);
// query: the parts of location.search.
int RunPageFile(const std::wstring& file, const std::vector<std::wstring>& query, DWORD timeoutMs);
