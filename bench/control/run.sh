#!/usr/bin/env bash
# Runs the late-bound call benchmark under wine's cscript in a build tree's own prefix.
# Usage: bench/control/run.sh BUILD_DIR   (registers BUILD_DIR/bin/TunariX.DLL there first)
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
"$here/../../scripts/make-prefix.sh" "$WINEPREFIX"
wine regsvr32 /s "$(winepath -w "$build/bin/TunariX.DLL")"
wine cscript //nologo "$(winepath -w "$here/late_bound.js")"
