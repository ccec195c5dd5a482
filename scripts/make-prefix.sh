#!/usr/bin/env bash
# Creates a private 32-bit wine prefix with the null graphics driver (hidden windows work
# without a display) and the ALSA audio driver (tests capture audio through a file sink).
# Safe to call from many tests at once: the first caller builds it, the others wait.
set -euo pipefail
prefix="$1"
[ -f "$prefix/.tunari-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.tunari-ready" ] && exit 0
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1 </dev/null
# A crashing test program ends at once instead of waiting in wine's debugger.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 </dev/null || true
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
wineserver -w
touch "$prefix/.tunari-ready"
