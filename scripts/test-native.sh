#!/usr/bin/env bash
# The native sanitizer build of the engine's plain logic: configures and builds tests/native
# with the host's clang, runs its unit tests under the address and undefined-behaviour
# sanitizers, then runs each libFuzzer target for a bounded time on a scratch copy of its
# seed corpus, with allocations above 256 MB counted as findings (an allocation sized by a
# field of the input). Fails on any test failure or fuzzer crash; prints each fuzzer's executions.
# Usage: scripts/test-native.sh [build|test|fuzz]...   (default: all three, in that order)
#   NATIVE_BUILD_DIR       build folder (default build-native)
#   TUNARI_FUZZ_SECONDS    time per fuzzer (default 60; 0 skips fuzzing); the fuzzers run
#                          side by side, so the step takes about that long
#   TUNARI_BUILD_JOBS      compile jobs at once (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NATIVE_BUILD_DIR:-$root/build-native}"
seconds="${TUNARI_FUZZ_SECONDS:-60}"
jobs="$(nproc)"
build_jobs="${TUNARI_BUILD_JOBS:-$jobs}"
case "$seconds" in
    ''|*[!0-9]*) echo "TUNARI_FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || set -- build test fuzz

build_step() {
    cmake -G Ninja -S "$root/tests/native" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
    cmake --build "$build" -j "$build_jobs"
}

test_step() {
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

# All fuzzers at once, each on its own copy of its seeds; the repository stays untouched.
fuzz_step() {
    [ "$seconds" -gt 0 ] || { echo "fuzz: skipped (TUNARI_FUZZ_SECONDS=0)"; return 0; }
    local scratch artifacts target status executions failed=0
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN
    artifacts="$build/fuzz-artifacts"
    mkdir -p "$artifacts"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-strict_string_checks=1:detect_stack_use_after_return=1}"
    mapfile -t targets < "$build/fuzz-targets.txt"
    declare -A pids
    echo "fuzz: ${targets[*]}, ${seconds} s each, side by side"
    for target in "${targets[@]}"; do
        mkdir -p "$scratch/$target"
        cp -r "$root/tests/native/fuzz/corpus/$target" "$scratch/$target/corpus"
        "$build/fuzz/$target" "$scratch/$target/corpus" \
            -max_total_time="$seconds" -timeout=10 -max_len=4096 -malloc_limit_mb=256 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$target-" >"$scratch/$target/log" 2>&1 &
        pids[$target]=$!
    done
    for target in "${targets[@]}"; do
        status=0
        wait "${pids[$target]}" || status=$?
        executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target/log" | tail -n 1)"
        if [ "$status" -eq 0 ]; then
            printf 'fuzz %-24s %12s executions in %ss, no crash\n' "$target" "${executions:-?}" "$seconds"
        else
            failed=1
            printf 'fuzz %-24s FAILED (exit %s) after %s executions; its log:\n' "$target" "$status" "${executions:-?}"
            tail -n 60 "$scratch/$target/log"
            ls "$artifacts"/"$target"-* 2>/dev/null | sed 's/^/  crashing input: /' || true
        fi
    done
    return "$failed"
}

for step in "$@"; do
    case "$step" in
        build) build_step ;;
        test) test_step ;;
        fuzz) fuzz_step ;;
        *) echo "unknown step '$step' (build, test or fuzz)" >&2; exit 2 ;;
    esac
done
