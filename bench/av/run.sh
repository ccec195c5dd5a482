#!/usr/bin/env bash
# IN_AV.DLL against native ffmpeg: makes a 5-minute FLAC, Ogg Vorbis, Opus and M4A (AAC) of
# pink noise (sox and the encoders; kept in BUILD_DIR/bench-av) and a 10-second FLAC, measures
# native ffmpeg decoding each to raw PCM (the whole program, best of 5) and the CPU of ffmpeg
# playing the 10-second FLAC into ALSA's file sink (as the module plays it there through
# out_zk.dll, in the same run), then runs bench_av.exe with these baselines.
# Usage: bench/av/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
files="$build/bench-av"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
"$(dirname "$0")/../../scripts/make-prefix.sh" "$WINEPREFIX"
cmake --build "$build" --target bench_av >/dev/null
mkdir -p "$files"
cd "$files"
make() { [ -s "$1" ] || { shift; "$@"; }; }
make five.wav  sox -n -r 44100 -c 2 -b 16 five.wav synth 300 pinknoise vol 0.4
make ten.wav   sox five.wav ten.wav trim 0 10
make five.flac flac -s -5 -o five.flac five.wav
make ten.flac  flac -s -5 -o ten.flac ten.wav
make five.ogg  oggenc -Q -q 5 -o five.ogg five.wav
make five.opus opusenc --quiet --bitrate 128 five.wav five.opus
make five.m4a  ffmpeg -v error -nostdin -y -i five.wav -c:a aac -b:a 192k five.m4a

# Native ffmpeg decoding the file to raw PCM: the whole program's time in ms, best of 5.
ffmpeg_ms() { # file
    python3 - "$1" <<'PYTHON'
import subprocess, sys, time
name = sys.argv[1]
best = None
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", name, "-f", "s16le", "-y", "/dev/null"], check=True)
    wall = (time.perf_counter() - start) * 1000
    best = wall if best is None else min(best, wall)
print(f"{best:.4f}")
PYTHON
}
for pair in "five.flac FLAC" "five.ogg Ogg-Vorbis" "five.opus Opus" "five.m4a M4A"; do
    read -r file label <<<"$pair"
    ms="$(ffmpeg_ms "$file")"
    wine "$build/bin/bench_av.exe" decode "$(winepath -w "$files/$file")" "5-minute ${label/-/ }" "$ms" </dev/null
done
sink="$files/null-sink.conf"
printf 'pcm.!default { type file  slave { pcm { type null } }  file "/dev/null"  format "raw" }\n' >"$sink"
export ALSA_CONFIG_PATH="$sink"
cpu="$(python3 - "$files/ten.flac" <<'PYTHON'
import resource, subprocess, sys
best = None
for _ in range(3):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-re", "-i", sys.argv[1], "-f", "alsa", "default"], check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    best = cpu if best is None else min(best, cpu)
print(f"{best:.4f}")
PYTHON
)"
wine "$build/bin/bench_av.exe" cpu "$(winepath -w "$files/ten.flac")" "$cpu" </dev/null
