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
# The same at 128 kbit/s in ADTS AAC, for the benchmark of an AAC station against its file.
make long.aac   ffmpeg -v error -nostdin -y -i long.wav -c:a aac -b:a 128k -f adts long.aac
# The same sweep as the other codecs' stations send it, each with native ffmpeg's decode of
# the same bytes (in the stream's own rate) as the reference: AAC in ADTS, Ogg Vorbis, Opus
# and FLAC in Ogg, each tagged, and two Ogg Vorbis songs chained with their own comments.
make sweep.aac  ffmpeg -v error -nostdin -y -i sweep.wav -c:a aac -b:a 128k -f adts sweep.aac
make sweep.ogg  oggenc --quiet -q 4 -a "Loopback Artist" -t "Sweep Song" -o sweep.ogg sweep.wav
make sweep.opus opusenc --quiet --bitrate 128 --artist "Loopback Artist" --title "Sweep Song" sweep.wav sweep.opus
make sweep.oga  flac --silent --ogg -T "ARTIST=Loopback Artist" -T "TITLE=Sweep Song" -o sweep.oga sweep.wav
for codec in aac ogg opus oga; do
    make sweep.$codec.ffmpeg.raw ffmpeg -v error -nostdin -y -i sweep.$codec -f s16le -acodec pcm_s16le sweep.$codec.ffmpeg.raw
done
make first.ogg  sh -c 'sox -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | oggenc --quiet -q 4 -a "Artist One" -t "First Song" -o first.ogg -'
make second.ogg sh -c 'sox -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 1.5 sine 660 vol 0.5 | oggenc --quiet -q 4 -t "Second Song" -o second.ogg -'
make chained.ogg sh -c 'cat first.ogg second.ogg > chained.ogg'
# An Ogg stream of a codec no module decodes (video only).
make video.ogv  ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=5 -t 2 -c:v libtheora video.ogv
# What the build waits for: every fixture above is made.
touch made.stamp
