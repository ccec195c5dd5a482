#!/usr/bin/env bash
# Runs ctest in a configured build tree with its wine prefixes ready (those whose tests run
# side by side, listed in BUILD_DIR/wine-prefixes.txt), each with one persistent wineserver
# for the whole run (a fresh server per test costs seconds each) and its desktop held.
# The prefixes are of the tree's bitness: BUILD_DIR/wine-env gives their kind (WINEARCH) and
# the loader of the tree's builtin programs (TUNARI_WINE), which the test scripts take.
# Usage: scripts/ctest-wine.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build="$(cd "$1" && pwd)"; shift
here="$(cd "$(dirname "$0")" && pwd)"
export WINEARCH=win32 TUNARI_WINE=wine WINEDEBUG=-all
if [ -f "$build/wine-env" ]; then
    set -a
    . "$build/wine-env"
    set +a
fi
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
prefixes=("$build/wineprefix")
[ ! -f "$build/wine-prefixes.txt" ] || mapfile -t prefixes < "$build/wine-prefixes.txt"

makers=()
for prefix in "${prefixes[@]}"; do
    "$here/make-prefix.sh" "$prefix" &
    makers+=($!)
done
for maker in "${makers[@]}"; do wait "$maker"; done

# At the end: the desktop holders, then only the servers this run started; one already
# running is left alone. The servers' own messages go to a log of the run (a crash is
# reported below).
server_log="$build/wineserver.log"
: >"$server_log"
holders=() servers=()
release() {
    [ ${#holders[@]} -eq 0 ] || kill "${holders[@]}" 2>/dev/null || true
    for prefix in "${servers[@]}"; do
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true # the next run's server must be its own
    done
}
trap release EXIT
# Wine starts its background services with the first program of a session, and its desktop
# process with the first that opens a window; each inherits that program's output and keeps
# it open (see tests/desktop_holder.c). The holder, started detached, is that program.
for prefix in "${prefixes[@]}"; do
    if WINEPREFIX="$prefix" wineserver -p >/dev/null 2>>"$server_log" </dev/null; then
        servers+=("$prefix")
    fi
    rm -f "$prefix/.desktop-ready"
    WINEPREFIX="$prefix" "$TUNARI_WINE" "$build/bin/desktop_holder.exe" "Z:$prefix/.desktop-ready" >/dev/null 2>&1 </dev/null &
    holders+=($!)
done
for i in "${!prefixes[@]}"; do
    until [ -e "${prefixes[$i]}/.desktop-ready" ]; do
        if ! kill -0 "${holders[$i]}" 2>/dev/null; then
            held=0
            wait "${holders[$i]}" || held=$?
            echo "ctest-wine.sh: the desktop holder of ${prefixes[$i]} ended (exit $held) before the desktop was up" >&2
            exit 1
        fi
        sleep 0.1
    done
done

export WINEPREFIX="$build/wineprefix"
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
