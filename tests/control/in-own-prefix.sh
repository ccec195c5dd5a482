#!/usr/bin/env bash
# Runs a Windows program in a wine prefix of its own (created on first use), so that what
# it does to the registry cannot race with the tests sharing the build's prefix. The prefix's
# kind and the loader: as in tests/support/wine-in-prefix.sh.
# Usage: in-own-prefix.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix="$1"; shift
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$prefix" WINEARCH="${WINEARCH:-win32}" TUNARI_WINE="${TUNARI_WINE:-wine}" WINEDEBUG="${WINEDEBUG:--all}"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
"$here/../../scripts/make-prefix.sh" "$prefix"
# Start the session's services detached, or they keep this script's output open.
"$TUNARI_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
status=0
"$TUNARI_WINE" "$@" || status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$status"
