#!/usr/bin/env bash
# Runs the late-bound call benchmark under wine's cscript in a build tree's own prefix,
# against the control as installed and registered there (BUILD_DIR/control-install, with its
# Plugins folder: bench/run-all.sh builds and registers it, as do the control tests).
# Usage: bench/control/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
"$here/../../scripts/make-prefix.sh" "$WINEPREFIX"
exec wine cscript //nologo "$(winepath -w "$here/late_bound.js")"
