#!/usr/bin/env bash
# MP3 decoding against native decoders on this machine: measures native mpg123 and ffmpeg
# decoding the fixture tone60.mp3 (best of 7, in milliseconds; ffmpeg's own decode time from
# -benchmark, without its start-up) and the CPU seconds mpg123 spends on tone10.mp3, then
# runs the decode and playback benchmarks with these baselines and prints their comparison
# lines (their other figures come from their own runs).
# Usage: bench/audio/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$build/bin/mpeg_fixtures"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
"$here/../../scripts/make-prefix.sh" "$WINEPREFIX"
cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" --target bench_audio_mpeg_decode bench_audio_playback >/dev/null

native_figures="$(python3 - "$fixtures/tone60.mp3" "$fixtures/tone10.mp3" <<'PYTHON'
import re, resource, subprocess, sys, time
long_file, short_file = sys.argv[1], sys.argv[2]

def wall_ms(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000

def ffmpeg_ms():
    run = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-benchmark", "-i", long_file,
                          "-f", "s16le", "-y", "/dev/null"], check=True, capture_output=True, text=True)
    return float(re.search(r"rtime=([0-9.]+)s", run.stdout + run.stderr).group(1)) * 1000

def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime

mpg123 = min(wall_ms(["mpg123", "-q", "-s", long_file]) for _ in range(7))
ffmpeg = min(ffmpeg_ms() for _ in range(7))
cpu = min(cpu_seconds(["mpg123", "-q", "-s", short_file]) for _ in range(7))
print(f"{mpg123:.1f} {ffmpeg:.1f} {cpu:.4f}")
PYTHON
)"
read -r mpg123_ms ffmpeg_ms mpg123_cpu <<<"$native_figures"
echo "native: mpg123 $mpg123_ms ms, ffmpeg $ffmpeg_ms ms for tone60.mp3; mpg123 $mpg123_cpu s CPU for tone10.mp3"
wine "$build/bin/bench_audio_mpeg_decode.exe" "$(winepath -w "$fixtures/tone60.mp3")" "$mpg123_ms" "$ffmpeg_ms" </dev/null
wine "$build/bin/bench_audio_playback.exe" "$(winepath -w "$fixtures/tone10.mp3")" "$mpg123_cpu" </dev/null
