#!/usr/bin/env bash
# Runs a script or a page with the script host tunari_script.exe against the control that
# scripts/play-demo.sh installed and registered, in the demo's wine prefix and, on a
# machine without a sound device, with the demo's ALSA file sink (the capture files it
# names). Arguments are tunari_script's (tunari_script.exe --help); those that name an
# existing file or folder, also after a "name=" (a page's query), are given as Windows names.
# The exit status is tunari_script's. With --64 first: the 64-bit host and control that
# scripts/play-demo.sh --64 installed.
# Usage: scripts/tunari-script.sh [--64] [--timeout SECONDS] SCRIPT.js|SCRIPT.vbs|PAGE.html [ARGUMENT...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build" demo_option=""
if [ "${1:-}" = --64 ]; then
    shift
    build="$root/build-x64" demo_option=" --64"
fi
demo="$build/demo"
host="$demo/install/tunari_script.exe"
if [ ! -f "$host" ] || [ ! -d "$demo/wineprefix" ]; then
    echo "tunari-script.sh: run scripts/play-demo.sh$demo_option first: it builds and registers the control and this host" >&2
    exit 3
fi
set -a
. "$build/wine-env"
set +a
export WINEPREFIX="$demo/wineprefix" WINEDEBUG=-all
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
[ ! -f "$demo/alsa-file-sink.conf" ] || export ALSA_CONFIG_PATH="$demo/alsa-file-sink.conf"

windows_name() {
    local argument="$1" key=""
    if [[ ! -e "$argument" && "$argument" == *=* ]]; then
        key="${argument%%=*}=" argument="${argument#*=}"
    fi
    if [ -e "$argument" ]; then argument="$(winepath -w "$argument" 2>/dev/null)"; fi
    printf '%s%s' "$key" "$argument"
}
arguments=()
for argument in "$@"; do arguments+=("$(windows_name "$argument")"); done
exec "$TUNARI_WINE" "$host" "${arguments[@]}"
