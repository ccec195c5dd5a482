#!/usr/bin/env bash
# MP3 decoding against native decoders on this machine, on a 5-minute VBR file made here once
# (build/bench-fixtures/vbr300.mp3, from sox and lame; vbr60.mp3 is its first minute, with
# mpg123's decode of it as vbr60.wav): measures native mpg123 and ffmpeg decoding vbr300 as
# whole programs (best of 7, wall milliseconds) and the CPU seconds native mpg123 spends
# playing vbr60 into the sound device (ALSA_CONFIG_PATH, which bench/run-all.sh sets; 2 plays),
# then runs the decode and playback benchmarks with these baselines and prints their
# comparison lines (their other figures come from their own runs).
# Usage: bench/audio/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$build/bench-fixtures"
plays=2
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
"$here/../../scripts/make-prefix.sh" "$WINEPREFIX"
cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" --target bench_audio_mpeg_decode bench_audio_playback >/dev/null
mkdir -p "$fixtures"
if [ ! -s "$fixtures/vbr300.mp3" ]; then
    # A sweep on one channel and noise on the other: frames of every size VBR chooses.
    sox -n -r 44100 -c 2 -b 16 "$fixtures/vbr300.wav" synth 300 sine 100-6000 brownnoise vol 0.5
    lame --quiet -V 2 "$fixtures/vbr300.wav" "$fixtures/vbr300.mp3.part"
    sox "$fixtures/vbr300.wav" -t wav - trim 0 60 | lame --quiet -V 2 - "$fixtures/vbr60.mp3"
    mpg123 -q -w "$fixtures/vbr60.wav" "$fixtures/vbr60.mp3"
    mv "$fixtures/vbr300.mp3.part" "$fixtures/vbr300.mp3"
    rm -f "$fixtures/vbr300.wav"
fi

native_figures="$(python3 - "$fixtures/vbr300.mp3" "$fixtures/vbr60.mp3" "$plays" <<'PYTHON'
import os, resource, subprocess, sys, time
file, played, plays = sys.argv[1], sys.argv[2], int(sys.argv[3])

def wall_ms(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000

def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime

mpg123 = min(wall_ms(["mpg123", "-q", "-s", file]) for _ in range(7))
ffmpeg = min(wall_ms(["ffmpeg", "-v", "error", "-nostdin", "-i", file, "-f", "s16le", "-y", "/dev/null"])
             for _ in range(7))
# Into the device the module plays into; without one, no figure (0).
cpu = sum(cpu_seconds(["mpg123", "-q", "-o", "alsa", played]) for _ in range(plays)) if os.environ.get("ALSA_CONFIG_PATH") else 0
print(f"{mpg123:.1f} {ffmpeg:.1f} {cpu:.4f}")
PYTHON
)"
read -r mpg123_ms ffmpeg_ms mpg123_cpu <<<"$native_figures"
echo "native: mpg123 $mpg123_ms ms, ffmpeg $ffmpeg_ms ms decoding vbr300.mp3; mpg123 $mpg123_cpu s CPU playing vbr60.mp3 $plays times"
wine "$build/bin/bench_audio_mpeg_decode.exe" "$(winepath -w "$fixtures/vbr300.mp3")" "$mpg123_ms" "$ffmpeg_ms" </dev/null
wine "$build/bin/bench_audio_playback.exe" "$(winepath -w "$fixtures/vbr60.mp3")" "$mpg123_cpu" "$plays" \
     "$(winepath -w "$fixtures/vbr60.wav")" </dev/null
