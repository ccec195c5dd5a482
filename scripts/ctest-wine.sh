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
if wineserver -p >/dev/null 2>&1 </dev/null; then
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fi
# Wine's background services start with the first program of a session and inherit its
# output; start them here, detached, or every test's output pipe stays open after it ends.
wine cmd /c exit >/dev/null 2>&1 </dev/null
cd "$build"
# Up to 8 tests at once: many more wine programs at a time only add contention.
jobs="${TUNARI_JOBS:-$(nproc)}"
[ -n "${TUNARI_JOBS:-}" ] || [ "$jobs" -le 8 ] || jobs=8
ctest -j "$jobs" --output-on-failure --timeout 300 "$@"
