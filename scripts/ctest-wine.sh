#!/usr/bin/env bash
# Runs ctest in a configured build tree with its wine prefix ready and one persistent
# wineserver for the whole run (a fresh server per test costs seconds each).
# Usage: scripts/ctest-wine.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build="$(cd "$1" && pwd)"; shift
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
"$here/make-prefix.sh" "$WINEPREFIX"
# Stop at the end only a server this run started; one already running is left alone.
# The server's own messages go to a log of the run (a crash is reported below).
server_log="$build/wineserver.log"
if wineserver -p >/dev/null 2>"$server_log" </dev/null; then
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fi
# Wine's background services start with the first program of a session and inherit its
# output; start them here, detached, or every test's output pipe stays open after it ends.
wine cmd /c exit >/dev/null 2>&1 </dev/null
cd "$build"
# Two tests per processor, up to 8 at once: a wine test spends much of its time starting
# programs and waiting for the wine server, so one per processor leaves them idle, while many
# more wine programs at a time only add contention.
jobs="${TUNARI_JOBS:-$(($(nproc) * 2))}"
[ -n "${TUNARI_JOBS:-}" ] || [ "$jobs" -le 8 ] || jobs=8
status=0
ctest -j "$jobs" --output-on-failure --timeout 300 "$@" || status=$?
# After a server crash the next program starts a new server, whose services keep that test's
# output open until ctest's time-out; the registry changes the dead server held are lost, and
# programs it served may hang. Such a run's results say nothing about the code.
if grep -q crashed "$server_log" 2>/dev/null; then
    echo "ctest-wine.sh: the wine server crashed during this run (see $server_log): its results are not valid" >&2
    status=1
fi
exit "$status"
