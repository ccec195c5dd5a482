#!/usr/bin/env bash
# Makes the MPEG test fixtures from generated tones (sox) encoded by lame (and twolame for
# Layer II, when installed). Usage: mpeg_fixtures.sh OUTPUT_DIR. Files already made are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
make() { [ -s "$1" ] || { shift; "$@"; }; }

make tone1k.wav   sox -n -r 44100 -c 2 -b 16 tone1k.wav synth 3 sine 1000 vol 0.5
make tone_cbr.mp3 lame --quiet -b 128 --cbr tone1k.wav tone_cbr.mp3
make tone_vbr.mp3 lame --quiet -V 4 tone1k.wav tone_vbr.mp3
make mono440.wav  sox -n -r 22050 -c 1 -b 16 mono440.wav synth 2 sine 440 vol 0.5
make mono_mpeg2.mp3 lame --quiet -b 64 mono440.wav mono_mpeg2.mp3
# Two seconds at 500 Hz, then two at 1500 Hz: a seek shows in which tone the audio goes on.
make steps.wav    sox -n -r 44100 -c 2 -b 16 steps.wav synth 2 sine 500 vol 0.5 : synth 2 sine 1500 vol 0.5
make steps_cbr.mp3 lame --quiet -b 128 --cbr steps.wav steps_cbr.mp3
make steps_vbr.mp3 lame --quiet -V 2 steps.wav steps_vbr.mp3
make tagged.mp3   lame --quiet -b 128 --cbr --add-id3v2 --tt "Tagged Title" --ta "Tag Artist" \
                       --tl "Tag Album" --ty 2021 --tc "Tag comment" --tg Jazz tone1k.wav tagged.mp3
make tone60.wav   sox -n -r 44100 -c 2 -b 16 tone60.wav synth 60 sine 1000 vol 0.5
make tone60.mp3   lame --quiet -b 128 --cbr tone60.wav tone60.mp3
if command -v twolame >/dev/null; then
    make tone1k.mp2 twolame --quiet -b 192 tone1k.wav tone1k.mp2
fi
