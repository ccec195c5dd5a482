#!/usr/bin/env bash
# Creates a private wine prefix with the null graphics driver (hidden windows work without
# a display) and the ALSA audio driver (tests capture audio through a file sink): a 32-bit
# one, or with WINEARCH=win64 a 64-bit (WoW64) one, which runs 64-bit and 32-bit programs.
# Safe to call from many tests at once: the first caller builds it, the others wait.
set -euo pipefail
prefix="$1"
[ -f "$prefix/.tunari-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.tunari-ready" ] && exit 0
export WINEPREFIX="$prefix" WINEARCH="${WINEARCH:-win32}" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1 </dev/null
# A crashing test program ends at once instead of waiting in wine's debugger: in a 64-bit
# prefix each bitness reads its own registry view, so the 64-bit reg clears the other.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 </dev/null || true
if [ "$WINEARCH" = win64 ]; then
    /usr/lib/wine/wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
        >/dev/null 2>&1 </dev/null || true
fi
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
wineserver -w
touch "$prefix/.tunari-ready"
