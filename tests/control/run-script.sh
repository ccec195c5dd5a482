#!/usr/bin/env bash
# Runs one test script under wine's cscript against the registered control, with two WAV
# files and an ALSA file sink in a fresh folder. wine's cscript reports no runtime error
# and exits 0 after one, so a script passes only when it prints "RESULT OK" and exits 0.
# Usage: run-script.sh WINE_RUN SCRIPT
set -euo pipefail
wine_run="$1" script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 22050 -c 1 -b 16 "$work/tone.wav" synth 1 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$work/second_tone.wav" synth 2 sine 660 vol 0.5
printf 'pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file "%s"\n  format "raw"\n}\n' \
    "$work/capture.raw" >"$work/alsa.conf"
export ALSA_CONFIG_PATH="$work/alsa.conf"
status=0
output="$("$wine_run" cscript //nologo "$(winepath -w "$script" 2>/dev/null)" "$(winepath -w "$work" 2>/dev/null)")" \
    || status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] && grep -qx 'RESULT OK' <<<"${output//$'\r'/}"
