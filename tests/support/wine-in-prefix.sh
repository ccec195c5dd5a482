#!/usr/bin/env bash
# Runs a Windows program under wine in the given prefix (made on first use), so that a test
# can register a control of its own without racing the tests of the build's shared prefix.
# One server per prefix for the run, lingering a minute after the last program. The prefix's
# kind and the loader come from WINEARCH and TUNARI_WINE (the build tree's wine-env, which
# scripts/ctest-wine.sh exports), a 32-bit prefix and plain wine without them.
# Usage: wine-in-prefix.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEARCH="${WINEARCH:-win32}" TUNARI_WINE="${TUNARI_WINE:-wine}" WINEDEBUG="${WINEDEBUG:--all}"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
"$(dirname "$0")/../../scripts/make-prefix.sh" "$WINEPREFIX"
wineserver -p60 >/dev/null 2>&1 </dev/null || true # fails when one is running already
# Wine's services start detached: otherwise they inherit the test's output and keep it open.
"$TUNARI_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
exec "$TUNARI_WINE" "$@"
