#!/usr/bin/env bash
# Runs every benchmark of the project under wine and prints one table: each figure, its
# baseline measured in the same run, the ratio, the goal and whether the goal is met.
#
# Usage: bench/run-all.sh            (build tree build/, configured like scripts/test.sh if missing)
#        BUILD_DIR=/path bench/run-all.sh
#        TUNARI_BUILD_JOBS=N bench/run-all.sh   (N compile jobs at once; default: the processors)
#
# The benchmarks are every add_executable() target in bench/*/CMakeLists.txt (run from the
# build's bin folder) and every bench/*/run.sh (called with the build folder). The control
# is installed with its Plugins folder (target control_install) and registered in the build's
# wine prefix first. Each benchmark's output goes to BUILD_DIR/bench-results/<name>.out.
#
# A benchmark reports each figure on a line of its own, beside its readable output:
#   BENCH|<name>|<figure with unit>|<baseline with unit>|<ratio>|<goal>
# <name> is "<area>: <what>", one per figure. <ratio> is the number the goal is judged on,
# ending in "x" (normally figure / baseline), "%" (the figure as a share of the baseline) or
# "ms" (the figure itself, where the goal is a bound on the time: "8.20ms", goal "<= 10ms");
# <goal> is "<=", "<", ">=" or ">" with a number in the same unit as the ratio, optionally
# followed by words ("<= 1.5x", "< 2% wall", "> 100x real time"), or "-" for no goal. E.g.
#   BENCH|modules: load 100 decoders|348.80 ms|319.86 ms bare LoadLibraryA loop|1.09x|<= 1.2x
# A benchmark that runs but prints no such line shows as "not reported" (unless it is a program
# that a run.sh also runs, with the baselines its figures need), and so does every figure of
# bench/figures.txt (the figures the project's goals name) that no benchmark printed.
#
# Each step is announced as it starts and ends, with its time.
#
# Exits 0 when every benchmark built and ran, whether or not its goals were met (this is a
# report); non-zero when one failed to build, exited with an error or timed out.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
results="$build/bench-results"
timeout_seconds="${BENCH_TIMEOUT:-900}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
build="$(cd "$build" && pwd)"
rm -rf "$results"
mkdir -p "$results"
started=$SECONDS
note() { printf '[%4d s] %s\n' "$((SECONDS - started))" "$*" >&2; }

mapfile -t programs < <(sed -n 's/^[[:space:]]*add_executable([[:space:]]*\([A-Za-z0-9_.+-]*\).*/\1/p' \
                        "$root"/bench/*/CMakeLists.txt)
scripts=("$root"/bench/*/run.sh)

# One row per figure, fields separated by "|": name, figure, baseline, ratio, goal.
rows="$results/rows"
: >"$rows"
failures=0
failed() { # benchmark, what happened
    printf '%s|%s|||||FAILED\n' "$1" "$2" >>"$rows"
    failures=$((failures + 1))
}

declare -A built
for target in control_install "${programs[@]}"; do
    note "building $target ..."
    begin=$SECONDS
    if cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" --target "$target" >"$results/build-$target.log" 2>&1; then
        built[$target]=1
        note "  built in $((SECONDS - begin)) s"
    else
        note "  $target does not build: see $results/build-$target.log"
    fi
done

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
note "preparing the wine prefix $WINEPREFIX ..."
"$root/scripts/make-prefix.sh" "$WINEPREFIX" || exit 1
# One server for the whole run; stop at the end only a server this run started.
if wineserver -p >/dev/null 2>&1 </dev/null; then
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fi
# Wine's background services inherit the output of the first program of a session: start
# them detached, so that they hold none of the benchmarks' output files open.
wine cmd /c exit >/dev/null 2>&1 </dev/null

# A sound device for the benchmarks that play: ALSA's file sink, into a file of the results.
printf 'pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file "%s"\n  format "raw"\n}\n' \
       "$results/sound-device.raw" >"$results/alsa.conf"
export ALSA_CONFIG_PATH="$results/alsa.conf"

registered=0
note "registering the control ..."
if [ -n "${built[control_install]:-}" ] &&
   wine regsvr32 /s "$(winepath -w "$build/control-install/TunariX.DLL")" \
        >"$results/regsvr32.log" 2>&1 </dev/null; then
    registered=1
else
    echo "  the control is not registered: benchmarks that use it will fail" >&2
fi

# Runs one benchmark with its output in files and adds its rows.
run() { # name, command...
    local name="$1" log="$results/${1//\//_}"
    shift
    step=$((step + 1))
    note "[$step/$steps] running $name ..."
    local start=$SECONDS status=0
    timeout "$timeout_seconds" "$@" >"$log.out" 2>"$log.err" </dev/null || status=$?
    note "  done in $((SECONDS - start)) s, exit $status, output in $log.out"
    if [ "$status" -eq 124 ]; then
        failed "$name" "timed out after $timeout_seconds s"
    elif [ "$status" -ne 0 ]; then
        failed "$name" "exit $status (see $log.out)"
    elif grep -q '^BENCH|' "$log.out"; then
        tr -d '\r' <"$log.out" | sed -n 's/^BENCH|//p' >>"$rows"
    elif grep -qw -- "$name" "${scripts[@]}"; then
        : # its figures come through the script that runs it
    else
        printf '%s|no BENCH line in its output|||||not reported\n' "$name" >>"$rows"
    fi
}

step=0
steps=$((${#programs[@]} + ${#scripts[@]}))
for program in "${programs[@]}"; do
    if [ -z "${built[$program]:-}" ]; then
        failed "$program" "does not build (see $results/build-$program.log)"
    else
        run "$program" wine "$build/bin/$program.exe"
    fi
done
for script in "${scripts[@]}"; do
    name="${script#"$root/bench/"}"
    if [ "$registered" -eq 0 ]; then
        failed "$name" "the control is not registered"
    else
        run "$name" bash "$script" "$build"
    fi
done

# The figures the goals name that no benchmark printed.
while IFS= read -r figure; do
    case "$figure" in ''|'#'*) continue ;; esac
    cut -d'|' -f1 "$rows" | grep -qxF "$figure" ||
        printf '%s|no benchmark printed it|||||not reported\n' "$figure" >>"$rows"
done <"$root/bench/figures.txt"
note "all benchmarks ran"

# The table: a result column from the goal ("met", "missed", "-" without a goal, "?" when the
# goal and the ratio do not compare), each column as wide as its widest cell.
awk -F'|' '
    function number_and_unit(text, parts,   rest) {
        if (match(text, /^[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?/) == 0) return 0
        parts["value"] = substr(text, 1, RLENGTH) + 0
        rest = substr(text, RLENGTH + 1)
        parts["unit"] = match(rest, /^(ms|x|%)/) ? substr(rest, 1, RLENGTH) : ""
        return 1
    }
    function result(ratio, goal,   r, g, op) {
        gsub(/^ +| +$/, "", ratio); gsub(/^ +| +$/, "", goal)
        if (goal == "-" || goal == "") return "-"
        if (match(goal, /^(<=|>=|<|>)/) == 0) return "?"
        op = substr(goal, 1, RLENGTH); goal = substr(goal, RLENGTH + 1); sub(/^ +/, "", goal)
        if (!number_and_unit(ratio, r) || !number_and_unit(goal, g) || r["unit"] != g["unit"]) return "?"
        if (op == "<=") return r["value"] <= g["value"] ? "met" : "missed"
        if (op == "<") return r["value"] < g["value"] ? "met" : "missed"
        if (op == ">=") return r["value"] >= g["value"] ? "met" : "missed"
        return r["value"] > g["value"] ? "met" : "missed"
    }
    {
        cells[NR, 1] = $1; cells[NR, 2] = $2; cells[NR, 3] = $3; cells[NR, 4] = $4; cells[NR, 5] = $5
        cells[NR, 6] = NF >= 7 ? $7 : result($4, $5)
        for (c = 1; c <= 6; c++) if (length(cells[NR, c]) > width[c]) width[c] = length(cells[NR, c])
    }
    END {
        split("benchmark|figure|baseline|ratio|goal|result", heading, "|")
        for (c = 1; c <= 6; c++) {
            cells[0, c] = heading[c]
            if (length(heading[c]) > width[c]) width[c] = length(heading[c])
            dashes = sprintf("%" width[c] "s", ""); gsub(/ /, "-", dashes)
            cells[-1, c] = dashes
        }
        for (r = -1; r <= NR; r++) {
            row = r == -1 ? 0 : r == 0 ? -1 : r  # heading, then its rule, then the rows
            line = ""
            for (c = 1; c <= 6; c++) line = line sprintf("%s%-" width[c] "s", c > 1 ? "  " : "", cells[row, c])
            sub(/ +$/, "", line)
            print line
        }
    }' "$rows"

[ "$failures" -eq 0 ] || { echo "$failures benchmark(s) failed to run" >&2; exit 1; }
exit 0
