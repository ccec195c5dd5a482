#!/usr/bin/env bash
# One command from a fresh Debian machine to a full test run: installs what is missing,
# checks that includes run down the layers (scripts/check-layers.py), then, side by side:
# the Windows build and every test under wine (the wine prefixes are made during the build),
# and the native sanitizer build of the plain engine logic, its tests and its fuzzers.
# Each step is announced as it starts and ends, with its time; a step's own output goes to
# a log in the build folder, shown when the step fails. Extra arguments go to the wine ctest run.
#   TUNARI_FUZZ_SECONDS   time per fuzzer (default 60), see scripts/test-native.sh
#   TUNARI_JOBS           wine tests at once (default: twice the number of processors, at most 8)
#   TUNARI_BUILD_JOBS     compile jobs at once in each build (default: the number of processors);
#                         the Windows and the native build run side by side
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
logs="$build/test-logs"
started=$SECONDS

note() { printf '[%4d s] %s\n' "$((SECONDS - started))" "$*"; }

# step NAME LOG COMMAND...: runs the command with its output in LOG; 0 when it passed.
step() {
    local name="$1" log="$2" begin=$SECONDS status=0
    shift 2
    note "$name: started (log: $log)"
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        note "$name: done in $((SECONDS - begin)) s"
    else
        note "$name: FAILED (exit $status) after $((SECONDS - begin)) s; the end of its log:"
        tail -n 80 "$log" | sed 's/^/    /'
    fi
    return "$status"
}

"$root/scripts/setup.sh" || exit 1
note "set-up: the tools are installed"
mkdir -p "$logs"
step "layer check" "$logs/layers.log" "$root/scripts/check-layers.py" "$root" || exit 1

configure_windows() {
    cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo
}
step "Windows configure" "$logs/windows-configure.log" configure_windows || exit 1

# The wine prefixes need nothing of the build: they are made while it runs.
make_prefixes() {
    xargs -a "$build/wine-prefixes.txt" -P 8 -n 1 "$root/scripts/make-prefix.sh"
}
step "wine prefixes" "$logs/prefixes.log" make_prefixes &
prefixes=$!

# The native part runs beside the Windows part: its build, at a lower priority, on what the
# Windows build and the wine tests leave of the processors (those tests mostly wait for wine,
# for servers and for time-outs), as the wine tests need only the Windows build; then its
# tests, and its fuzzers at the idle priority, so that they slow no wine test that computes
# (the callback storm).
native_part() {
    step "native sanitizer build" "$logs/native-build.log" nice -n 10 "$root/scripts/test-native.sh" build || return 1
    step "native sanitizer tests" "$logs/native-tests.log" "$root/scripts/test-native.sh" test || return 1
    local fuzzers
    fuzzers="$(paste -sd, "${NATIVE_BUILD_DIR:-$root/build-native}/fuzz-targets.txt" | sed 's/,/, /g')"
    note "fuzz: $fuzzers, ${TUNARI_FUZZ_SECONDS:-60} s each, side by side"
    step "fuzz" "$logs/fuzz.log" chrt --idle 0 "$root/scripts/test-native.sh" fuzz || return 2
}
native_part &
native=$!

wine_status=0
if step "Windows build" "$logs/windows-build.log" cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" && wait "$prefixes"; then
    note "wine tests: started"
    wine_begin=$SECONDS
    "$root/scripts/ctest-wine.sh" "$build" "$@" || wine_status=$?
    note "wine tests: $([ "$wine_status" -eq 0 ] && echo done || echo FAILED) in $((SECONDS - wine_begin)) s"
else
    wine_status=1
fi

native_status=0
wait "$native" || native_status=$?
grep '^fuzz ' "$logs/fuzz.log" 2>/dev/null | sed 's/^/    /'

note "whole run: $((SECONDS - started)) s"
case "$native_status" in
    0) ;;
    2) echo "a fuzzer failed" >&2 ;;
    *) echo "native sanitizer build or tests failed" >&2 ;;
esac
[ "$native_status" -eq 0 ] && [ "$wine_status" -eq 0 ]
