#!/usr/bin/env bash
# One command from a fresh Debian machine to a full test run: installs what is missing,
# checks that includes run down the layers (scripts/check-layers.py), builds the native
# sanitizer build of the plain engine logic (then runs its tests) and the Windows build side
# by side while the wine prefixes are made, then runs every test under wine while the
# fuzzers run beside it.
# Each step is announced as it starts and ends, with its time; a step's own output goes to
# a log in the build folder, shown when the step fails. Extra arguments go to the wine ctest run.
#   TUNARI_FUZZ_SECONDS   time per fuzzer (default 60), see scripts/test-native.sh
#   TUNARI_JOBS           wine tests at once (default: twice the number of processors, at most 8)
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

# The two builds side by side: the native one is small, and its long compiles overlap the
# many short ones of the Windows build.
native_build_and_tests() {
    step "native sanitizer build" "$logs/native-build.log" "$root/scripts/test-native.sh" build &&
        step "native sanitizer tests" "$logs/native-tests.log" "$root/scripts/test-native.sh" test
}
native_build_and_tests &
native=$!
windows_status=0
step "Windows build" "$logs/windows-build.log" cmake --build "$build" -j "$(nproc)" || windows_status=$?
native_status=0
wait "$native" || native_status=$?
prefixes_status=0
wait "$prefixes" || prefixes_status=$?
[ "$windows_status" -eq 0 ] && [ "$prefixes_status" -eq 0 ] || exit 1

# The fuzzers run while the wine tests run, at the idle priority: those mostly wait for wine,
# for servers and for time-outs, and leave processors free that the fuzzers then use, while
# a test that does compute (the callback storm) is not slowed by them.
fuzz_status=0
if [ "$native_status" -eq 0 ]; then
    fuzzers="$(paste -sd, "${NATIVE_BUILD_DIR:-$root/build-native}/fuzz-targets.txt" | sed 's/,/, /g')"
    note "fuzz: $fuzzers, ${TUNARI_FUZZ_SECONDS:-60} s each, side by side beside the wine tests"
    step "fuzz" "$logs/fuzz.log" chrt --idle 0 "$root/scripts/test-native.sh" fuzz &
    fuzz=$!
fi

wine_status=0
note "wine tests: started"
wine_begin=$SECONDS
"$root/scripts/ctest-wine.sh" "$build" "$@" || wine_status=$?
note "wine tests: $([ "$wine_status" -eq 0 ] && echo done || echo FAILED) in $((SECONDS - wine_begin)) s"

if [ -n "${fuzz:-}" ]; then
    wait "$fuzz" || fuzz_status=$?
    grep '^fuzz ' "$logs/fuzz.log" | sed 's/^/    /'
fi

note "whole run: $((SECONDS - started)) s"
[ "$native_status" -eq 0 ] || echo "native sanitizer build or tests failed" >&2
[ "$fuzz_status" -eq 0 ] || echo "a fuzzer failed" >&2
[ "$native_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ] && [ "$wine_status" -eq 0 ]
