#!/usr/bin/env bash
# Makes the network stream fixtures: a sweep (so that any shift of the audio shows) encoded
# by lame without its information frame, as a station sends it, and ffmpeg's decode of the
# same bytes as the reference. Usage: stream_fixtures.sh OUTPUT_DIR. Files already made are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
make() { [ -s "$1" ] || { shift; "$@"; }; }

make sweep.wav  sox -n -r 44100 -c 2 -b 16 sweep.wav synth 3 sine 300-3000 vol 0.5
make sweep.mp3  lame --quiet -b 128 --cbr -t sweep.wav sweep.mp3
make sweep.ffmpeg.raw ffmpeg -v error -nostdin -y -i sweep.mp3 -f s16le -acodec pcm_s16le sweep.ffmpeg.raw
# Eight seconds, for a station that sends slower than its bitrate.
make long.wav   sox -n -r 44100 -c 2 -b 16 long.wav synth 8 sine 200-2000 vol 0.5
make long.mp3   lame --quiet -b 128 --cbr -t long.wav long.mp3
