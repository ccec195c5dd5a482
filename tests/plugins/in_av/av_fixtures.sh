#!/usr/bin/env bash
# Makes IN_AV.DLL's fixtures from generated tones (sox) encoded by the tools people use
# (flac, oggenc, opusenc, wavpack, ffmpeg, sox), each with native ffmpeg's decode beside it
# (<file>.pcm, in the depth the module gives out: 16-bit for lossy codecs, the source's own
# for lossless ones). Usage: av_fixtures.sh OUTPUT_DIR. Files already made are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
make() { [ -s "$1" ] || { shift; "$@"; }; }
ff() { ffmpeg -v error -nostdin -y "$@"; }
# reference FILE FORMAT: ffmpeg's decode as raw PCM (s16le, s24le or u8).
reference() { [ -s "$1.pcm" ] || ff -i "$1" -f "$2" "$1.pcm"; }

# Sweeps of odd lengths, so that every encoder pads its last frame.
make sweep.wav     sox -n -r 44100 -c 2 -b 16 sweep.wav synth 1.234 sine 300-3000 vol 0.5 : synth 0.1 sine 500 vol 0.3
make sweep24.wav   sox -n -r 96000 -c 2 -b 24 sweep24.wav synth 0.777 sine 200-9000 vol 0.7
make sweep8.wav    sox -n -r 22050 -c 1 -b 8 sweep8.wav synth 0.555 sine 300-2000 vol 0.6
make mono22.wav    sox -n -r 22050 -c 1 -b 16 mono22.wav synth 0.911 sine 700-1400 vol 0.5
make surround.wav  sox -n -r 48000 -c 6 -b 16 surround.wav synth 0.5 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 vol 0.4
# Two seconds at 500 Hz, then two at 1500 Hz: a seek shows in which tone the audio goes on.
make steps.wav     sox -n -r 44100 -c 2 -b 16 steps.wav synth 2 sine 500 vol 0.5 : synth 2 sine 1500 vol 0.5

tags=(-T "TITLE=Flac Title" -T "ARTIST=Flac Artist" -T "ALBUM=Flac Album" -T "DATE=2019-05-04"
      -T "GENRE=Ambient" -T "COMMENT=Flac comment")
make sweep.flac    flac -s -8 "${tags[@]}" -o sweep.flac sweep.wav
make sweep24.flac  flac -s -5 -o sweep24.flac sweep24.wav
make sweep8.flac   flac -s -5 -o sweep8.flac sweep8.wav
make surround.flac flac -s -5 -o surround.flac surround.wav
make steps.flac    flac -s -5 -o steps.flac steps.wav
make sweep.oga     flac -s -5 --ogg -o sweep.oga sweep.wav
make sweep.ogg     oggenc -Q -q 4 -t "Vorbis Title" -a "Vorbis Artist" -l "Vorbis Album" -d 2018 -G Jazz \
                          -c "COMMENT=Vorbis comment" -o sweep.ogg sweep.wav
make mono22.ogg    oggenc -Q -q 2 -o mono22.ogg mono22.wav
make steps.ogg     oggenc -Q -q 4 -o steps.ogg steps.wav
# Two streams chained in one file, the second of another rate and channel count.
[ -s chained.ogg ] || cat sweep.ogg mono22.ogg >chained.ogg
make sweep.opus    opusenc --quiet --bitrate 96 --title "Opus Title" --artist "Opus Artist" --album "Opus Album" \
                           --date 2017 --genre Pop --comment "COMMENT=Opus comment" sweep.wav sweep.opus
make sweep.m4a     ff -i sweep.wav -c:a aac -b:a 128k -metadata title="M4a Title" -metadata artist="M4a Artist" \
                      -metadata album="M4a Album" -metadata date=2016 -metadata genre=Rock \
                      -metadata comment="M4a comment" sweep.m4a
make steps.m4a     ff -i steps.wav -c:a aac -b:a 128k steps.m4a
make sweep24.m4a   ff -i sweep24.wav -c:a alac sweep24.m4a
make sweep.aac     ff -i sweep.wav -c:a aac -b:a 128k -f adts sweep.aac
make sweep.wma     ff -i sweep.wav -c:a wmav2 -b:a 128k -metadata title="Wma Title" -metadata artist="Wma Artist" \
                      -metadata album="Wma Album" -metadata date=2015 -metadata genre=Blues sweep.wma
make sweep.asf     ff -i sweep.wav -c:a wmav1 -b:a 128k sweep.asf
make sweep.aiff    sox sweep.wav sweep.aiff
make sweep24.aifc  sox sweep24.wav -t aifc sweep24.aifc
make sweep.au      sox sweep.wav sweep.au
make sweep.wv      wavpack -q sweep.wav -o sweep.wv
make sweep24.wv    wavpack -q sweep24.wav -o sweep24.wv
make sweep.caf     ff -i sweep.wav -c:a pcm_s16be sweep.caf
make sweep.tta     ff -i sweep.wav -c:a tta sweep.tta
make sweep.ac3     ff -i sweep.wav -c:a ac3 -b:a 192k sweep.ac3
make sweep.spx     ff -i mono22.wav -c:a libspeex -f spx sweep.spx
make sweep.mka     ff -i sweep.wav -c:a flac -metadata title="Mka Title" sweep.mka
make sweep.webm    ff -i sweep.wav -c:a libopus -b:a 96k sweep.webm
# APEv2 tags (WavPack) and an ID3v2 tag in front of ADTS frames.
make tagged.wv     wavpack -q -w "Title=Wv Title" -w "Artist=Wv Artist" -w "Album=Wv Album" -w "Comment=Wv comment" \
                           -w "Year=2014" -w "Genre=Folk" sweep.wav -o tagged.wv
make tagged.aac    ff -i sweep.wav -c:a aac -b:a 128k -f adts -write_id3v2 1 -metadata title="Aac Title" \
                      -metadata artist="Aac Artist" -metadata album="Aac Album" -metadata comment="Aac comment" \
                      -metadata date=2013 -metadata genre=Soul tagged.aac
# A FLAC file named as nothing this module lists: its first bytes alone make it ours.
[ -s sweep_flac.dat ] || cp sweep.flac sweep_flac.dat

for f in sweep.flac surround.flac steps.flac sweep.oga sweep.ogg mono22.ogg steps.ogg sweep.opus sweep.m4a steps.m4a \
         sweep.aac sweep.wma sweep.asf sweep.aiff sweep.au sweep.wv sweep.caf sweep.tta sweep.ac3 sweep.spx \
         sweep.mka sweep.webm; do
    reference "$f" s16le
done
for f in sweep24.flac sweep24.m4a sweep24.aifc sweep24.wv; do
    reference "$f" s24le
done
reference sweep8.flac u8
[ -s sweep_flac.dat.pcm ] || cp sweep.flac.pcm sweep_flac.dat.pcm
# What ffmpeg makes of the six channels downmixed to two, as an output that refuses six gets them.
[ -s surround.flac.stereo.pcm ] || ff -i surround.flac -ac 2 -f s16le surround.flac.stereo.pcm
# A long title in UTF-8 with characters of the ANSI code page beyond ASCII.
make long_title.flac flac -s -5 -T "TITLE=Ünïcödé title that runs on well past thirty-one characters" \
                          -T "ARTIST=Ärtist" -o long_title.flac mono22.wav
