#!/usr/bin/env bash
# Makes the WAVE test fixtures: tones (sox), compressed by sox (IMA and MS ADPCM, GSM 6.10)
# and ffmpeg (MP3 in RIFF, RF64), BW64 as RF64 with its own header id, and for each file
# ffmpeg's own decode as raw 16-bit samples (NAME.s16). Usage: riff_fixtures.sh OUTPUT_DIR.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
make() { [ -s "$1" ] || { shift; "$@"; }; }
decode() { make "$1.s16" ffmpeg -loglevel error -y -i "$1" -f s16le -acodec pcm_s16le "$1.s16"; }

make tone.wav      sox -n -r 22050 -c 1 -b 16 tone.wav synth 1 sine 440 vol 0.5
make ima.wav       sox tone.wav -e ima-adpcm ima.wav
make ms.wav        sox tone.wav -e ms-adpcm ms.wav
make stereo.wav    sox -n -r 22050 -c 2 -b 16 stereo.wav synth 1.01 sine 440 sine 660 vol 0.5
make ima2.wav      sox stereo.wav -e ima-adpcm ima2.wav
make ms2.wav       sox stereo.wav -e ms-adpcm ms2.wav
# GSM 6.10 is 8 kHz mono; a length that is no whole number of its 320-sample blocks.
make tone8k.wav    sox -n -r 8000 -c 1 -b 16 tone8k.wav synth 1.013 sine 440 vol 0.5
make gsm.wav       sox tone8k.wav -e gsm-full-rate gsm.wav
make tone44.wav    sox -n -r 44100 -c 2 -b 16 tone44.wav synth 1 sine 440 vol 0.5
make mp3riff.wav   ffmpeg -loglevel error -y -i tone44.wav -c:a libmp3lame -b:a 128k -f wav mp3riff.wav
make rf64.wav      ffmpeg -loglevel error -y -i stereo.wav -rf64 always rf64.wav
make bw64.wav      sh -c '{ printf BW64; tail -c +5 rf64.wav; } >bw64.wav'
for file in tone.wav ima.wav ms.wav ima2.wav ms2.wav gsm.wav mp3riff.wav rf64.wav bw64.wav; do
    decode "$file"
done
