#!/usr/bin/env bash
# Makes the MPEG test fixtures from generated tones (sox) encoded by lame, ffmpeg and twolame
# (Layer II, when installed), and each reference decode (<file>.s16: 16-bit PCM from ffmpeg,
# or from mpg123 where ffmpeg cannot read the file; <file>.mpg123.s16: native mpg123's, gapless
# as it is by default). Usage: mpeg_fixtures.sh OUTPUT_DIR.
# Files already made are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
make() { [ -s "$1" ] || { shift; "$@"; }; }
reference() { [ -s "$1.s16" ] || ffmpeg -v error -nostdin -y -i "$1" -f s16le "$1.s16"; }
reference_mpg123() { [ -s "$1.s16" ] || mpg123 -q -s "$1" >"$1.s16"; }
decoded_by_mpg123() { [ -s "$1.mpg123.s16" ] || mpg123 -q --gapless -s "$1" >"$1.mpg123.s16"; }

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
# A pipe, which make() would not skip: the whole pipeline is skipped when its file is there.
[ -s tone10.mp3 ] || sox tone60.wav -t wav - trim 0 10 | lame --quiet -b 128 --cbr - tone10.mp3
if command -v twolame >/dev/null; then
    make tone1k.mp2 twolame --quiet -b 192 tone1k.wav tone1k.mp2
    reference tone1k.mp2
fi

# Gapless and length: a sweep of an odd length (so the encoders pad the last frame), in the
# forms the tools write: with and without the information frame, and ffmpeg's own tag.
make sweep.wav        sox -n -r 44100 -c 2 -b 16 sweep.wav synth 1.234 sine 300-3000 vol 0.5
make sweep_cbr.mp3    lame --quiet -b 128 --cbr sweep.wav sweep_cbr.mp3
make sweep_vbr.mp3    lame --quiet -V 4 sweep.wav sweep_vbr.mp3
make sweep_cbr_bare.mp3 lame --quiet -t -b 128 --cbr sweep.wav sweep_cbr_bare.mp3
make sweep_vbr_bare.mp3 lame --quiet -t -V 2 sweep.wav sweep_vbr_bare.mp3
make sweep_lavc_cbr.mp3 ffmpeg -v error -nostdin -y -i sweep.wav -c:a libmp3lame -b:a 160k sweep_lavc_cbr.mp3
make sweep_lavc_vbr.mp3 ffmpeg -v error -nostdin -y -i sweep.wav -c:a libmp3lame -q:a 3 sweep_lavc_vbr.mp3
make sweep_free.mp3   lame --quiet --freeformat -b 200 sweep.wav sweep_free.mp3
make mono_sweep.wav   sox -n -r 22050 -c 1 -b 16 mono_sweep.wav synth 0.777 sine 200-2000 vol 0.5
make mono_sweep_mpeg2.mp3 lame --quiet -V 5 mono_sweep.wav mono_sweep_mpeg2.mp3
for f in sweep_cbr sweep_vbr sweep_cbr_bare sweep_vbr_bare sweep_lavc_cbr sweep_lavc_vbr mono_sweep_mpeg2; do
    reference "$f.mp3"
done
# ffmpeg does not read free-format files; mpg123 does.
reference_mpg123 sweep_free.mp3
# MPEG 2.5 (11025 Hz).
make mono_sweep_mpeg25.mp3 lame --quiet --resample 11.025 -b 24 mono_sweep.wav mono_sweep_mpeg25.mp3
for f in sweep_cbr sweep_vbr sweep_cbr_bare sweep_vbr_bare sweep_lavc_cbr sweep_lavc_vbr sweep_free \
         mono_sweep_mpeg2 mono_sweep_mpeg25; do
    decoded_by_mpg123 "$f.mp3"
done
if command -v twolame >/dev/null; then
    make sweep.mp2 twolame --quiet -b 160 sweep.wav sweep.mp2
    decoded_by_mpg123 sweep.mp2
fi

# One sine cut in two at a sample that is no frame boundary, each half encoded on its own:
# played one after the other they must join into exactly the source's samples.
make join.wav      sox -n -r 44100 -c 2 -b 16 join.wav synth 2.5 sine 440 vol 0.5
make join_a.wav    sox join.wav join_a.wav trim 0 55555s
make join_b.wav    sox join.wav join_b.wav trim 55555s
make join_a.mp3    lame --quiet -b 128 --cbr join_a.wav join_a.mp3
make join_b.mp3    lame --quiet -b 128 --cbr join_b.wav join_b.mp3
reference join_a.mp3
reference join_b.mp3
