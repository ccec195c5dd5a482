#!/usr/bin/env bash
# One command from a fresh Debian machine to a full test run: installs what is missing,
# checks that includes run down the layers (scripts/check-layers.py), then, side by side:
# the Windows builds, 32-bit and 64-bit, each with every test under wine in prefixes of its
# bitness (the wine prefixes are made during the builds), and the native sanitizer build of
# the plain engine logic, its tests and its fuzzers.
# Each step is announced as it starts and ends, with its time; a step's own output goes to
# a log in the build folder, shown when the step fails. Extra arguments go to both wine
# ctest runs.
#   BUILD_DIR, BUILD64_DIR  the 32-bit and 64-bit build folders (default build, build-x64)
#   TUNARI_FUZZ_SECONDS   time per fuzzer (default 60), see scripts/test-native.sh
#   TUNARI_JOBS           wine tests at once in each run (default: twice the number of
#                         processors, at most 8)
#   TUNARI_BUILD_JOBS     compile jobs at once in each build (default: the number of processors);
#                         the Windows and the native build run side by side
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
build64="${BUILD64_DIR:-$root/build-x64}"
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
        # A failed test's own output follows its result line, often far from the log's end,
        # and a clean clone's logs may be gone when its run is read: show that output too.
        if grep -qE '\*\*\*(Failed|Exception|Timeout)' "$log"; then
            note "$name: what its failed tests printed:"
            awk '/\*\*\*(Failed|Exception|Timeout)/ { shown = 1; print; next }
                 shown && /^ *(Start +[0-9]+:|[0-9]+\/[0-9]+ Test +#)/ { shown = 0 }
                 shown' "$log" | head -n 300 | sed 's/^/    /'
        fi
        note "$name: FAILED (exit $status) after $((SECONDS - begin)) s; the end of its log:"
        tail -n 80 "$log" | sed 's/^/    /'
    fi
    return "$status"
}

"$root/scripts/setup.sh" || exit 1
note "set-up: the tools are installed"
mkdir -p "$logs"
step "layer check" "$logs/layers.log" "$root/scripts/check-layers.py" "$root" || exit 1

# configure_windows TREE TOOLCHAIN [cmake arguments...]
configure_windows() {
    local tree="$1" toolchain="$2"
    shift 2
    cmake -G Ninja -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
step "Windows configure, 32-bit" "$logs/windows-configure.log" configure_windows "$build" mingw-i686 || exit 1
# The 64-bit tree's side-by-side test installs the 32-bit build beside its own.
step "Windows configure, 64-bit" "$logs/windows64-configure.log" configure_windows "$build64" mingw-x86_64 \
     -DTUNARI_BUILD32_DIR="$build" || exit 1

# The wine prefixes need nothing of the builds: they are made while those run, each of its
# tree's kind (the tree's wine-env).
make_prefixes() {
    local tree makers=() status=0
    for tree in "$build" "$build64"; do
        (set -a; . "$tree/wine-env"; set +a; xargs -a "$tree/wine-prefixes.txt" -P 8 -n 1 "$root/scripts/make-prefix.sh") &
        makers+=($!)
    done
    for maker in "${makers[@]}"; do wait "$maker" || status=1; done
    return "$status"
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

# Both Windows builds at once: each fills what the other leaves of the processors (their
# third-party configure steps run on one each). Each tree's tests start when its build is
# done (the 64-bit tree's side-by-side test needs the 32-bit build as well), and the two runs
# go on side by side: their longest part is a run of cases that share one sound sink and
# wait on servers and devices, one at a time.
wine_status=0
wine32_status=0
step "Windows build, 64-bit" "$logs/windows64-build.log" cmake --build "$build64" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" &
windows64=$!
if step "Windows build, 32-bit" "$logs/windows-build.log" cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" && wait "$prefixes"; then
    step "wine tests, 32-bit" "$logs/wine-tests.log" "$root/scripts/ctest-wine.sh" "$build" "$@" &
    wine32=$!
    if wait "$windows64"; then
        step "wine tests, 64-bit" "$logs/wine64-tests.log" "$root/scripts/ctest-wine.sh" "$build64" "$@" || wine_status=$?
    else
        wine_status=1
    fi
    wait "$wine32" || wine32_status=$?
    [ "$wine32_status" -eq 0 ] || wine_status=$wine32_status
else
    wait "$windows64"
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
