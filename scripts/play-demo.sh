#!/usr/bin/env bash
# The main job in one command: sets the machine up, builds the control, its modules and the
# console player into build/ (32-bit; build-x64/ with --64), installs and registers the
# control in a wine prefix of the project's own (build/demo/wineprefix), makes a demo playlist
# of WAV and MP3 files from generated tones, and plays it with tunari_play.exe through the
# control.
# Without a sound device the audio goes into a file through an ALSA file sink at the
# real-time rate; the script says where (a raw capture, and the same as a .wav). Safe to run again.
# Usage: scripts/play-demo.sh [--64] [tunari_play arguments instead of the demo playlist]
#   --64                the 64-bit build instead: the control, its modules and the player built
#                       into build-x64/ (BUILD64_DIR), installed and registered in a 64-bit
#                       (WoW64) prefix, its demo/wineprefix
#   BUILD_DIR           the build tree (default build/); the demo lives in its demo/ folder
#   TUNARI_BUILD_JOBS   compile jobs at once (default: the number of processors)
# It also builds the script host tunari_script.exe beside the player; scripts/tunari-script.sh
# then runs scripts and pages with this prefix and sound sink.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}" toolchain=mingw-i686
if [ "${1:-}" = --64 ]; then
    shift
    build="${BUILD64_DIR:-$root/build-x64}" toolchain=mingw-x86_64
fi
demo="$build/demo"
install="$demo/install"
media="$demo/media"

"$root/scripts/setup.sh"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${TUNARI_BUILD_JOBS:-$(nproc)}" --target TunariX tunari_shipped_modules tunari_play \
      tunari_script

# The installation: the control with its Plugins folder beside it (every shipped module of
# the build), and the player.
mkdir -p "$install/Plugins"
cp "$build/bin/TunariX.DLL" "$build/bin/tunari_play.exe" "$build/bin/tunari_script.exe" "$install/"
xargs -a "$build/shipped-modules.txt" cp -t "$install/Plugins/"

# The prefix's kind and the loader of the build's bitness (WINEARCH, TUNARI_WINE): a
# 64-bit control is registered by the 64-bit regsvr32.
set -a
. "$build/wine-env"
set +a
export WINEPREFIX="$demo/wineprefix" WINEDEBUG=-all
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
"$root/scripts/make-prefix.sh" "$WINEPREFIX"
# Wine's background services inherit the output of the first program of a session; start
# them detached so that they do not hold this script's output open.
"$TUNARI_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
"$TUNARI_WINE" regsvr32 /s "$(winepath -w "$install/TunariX.DLL")" </dev/null

# The demo playlist: one format throughout (44.1 kHz, stereo, 16 bits), so that the capture
# of the whole playlist is one stream in one file.
mkdir -p "$media"
make_once() { [ -s "$1" ] || { shift; "$@"; }; }
make_once "$media/01-a440.wav" sox -n -r 44100 -c 2 -b 16 "$media/01-a440.wav" synth 2 sine 440 vol 0.4 fade 0.05 2 0.05
make_once "$media/chord.wav" sox -n -r 44100 -c 2 -b 16 "$media/chord.wav" \
    synth 3 sine 261.63 sine 329.63 sine 392 channels 2 vol 0.3 fade 0.05 3 0.2
make_once "$media/02-chord.mp3" lame --quiet -b 160 --cbr --add-id3v2 --tt "C major chord" \
    --ta "TunariX demo" --tl "Generated tones" --ty 2024 --tg Electronic "$media/chord.wav" "$media/02-chord.mp3"
make_once "$media/sweep.wav" sox -n -r 44100 -c 2 -b 16 "$media/sweep.wav" synth 3 sine 200-2000 vol 0.3 fade 0.05 3 0.05
make_once "$media/03-sweep.mp3" lame --quiet -V 3 --add-id3v2 --tt "Sweep 200 to 2000 Hz" \
    --ta "TunariX demo" "$media/sweep.wav" "$media/03-sweep.mp3"
printf '#EXTM3U\r\n01-a440.wav\r\n02-chord.mp3\r\n03-sweep.mp3\r\n' > "$media/demo.m3u"

capture=""
if ! { [ -s /proc/asound/cards ] && ! grep -q 'no soundcards' /proc/asound/cards; } &&
   ! aplay -l 2>/dev/null | grep -q '^card '; then
    # No sound device: wine's ALSA driver writes the default device into files instead,
    # one per format the device is opened in (rate, channels, sample format), appending
    # every track, and taking the audio at the real-time rate as a sound card does, so that
    # the capture of a stream is what a listener hears (scripts/paced-sink.py).
    capture="$demo/capture"
    rm -f "$capture"-*.raw "$capture"*.wav
    "$root/scripts/paced-sink.py" config "$demo/alsa-file-sink.conf" "$capture"
    export ALSA_CONFIG_PATH="$demo/alsa-file-sink.conf"
fi

# Each capture-RATE-CHANNELS-FORMAT.raw as a WAV file beside it; capture.wav when the
# playlist had one format only.
capture_as_wav() {
    local raws=() raw name rate channels format wavs=()
    # The engine opens its output once at start-up to probe it: that file stays empty.
    for raw in "$capture"-*.raw; do
        if [ -s "$raw" ]; then raws+=("$raw"); else rm -f "$raw"; fi
    done
    if [ "${#raws[@]}" -eq 0 ]; then
        echo "No sound device here, and nothing was played into the capture."
        return
    fi
    for raw in "${raws[@]}"; do
        name="$(basename "$raw" .raw)"
        IFS=- read -r _ rate channels format <<<"$name"
        case "$format" in
            U8) encoding=(-e unsigned-integer -b 8) ;;
            S16_LE) encoding=(-e signed-integer -b 16) ;;
            S24_3LE) encoding=(-e signed-integer -b 24) ;;
            S32_LE) encoding=(-e signed-integer -b 32) ;;
            FLOAT_LE) encoding=(-e floating-point -b 32) ;;
            *) echo "$raw: sample format $format, kept as raw PCM only"; continue ;;
        esac
        echo "No sound device here: audio of $rate Hz, $channels channels, $format went into $raw."
        sox -t raw -r "$rate" -c "$channels" "${encoding[@]}" -L "$raw" "${raw%.raw}.wav"
        wavs+=("${raw%.raw}.wav")
    done
    if [ "${#wavs[@]}" -eq 1 ]; then
        cp "${wavs[0]}" "$capture.wav"
        echo "The same as a WAV file: $capture.wav"
    elif [ "${#wavs[@]}" -gt 1 ]; then
        echo "The same as WAV files, one per format: ${wavs[*]}"
    fi
}

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=("$(winepath -w "$media/demo.m3u")")
fi
status=0
"$TUNARI_WINE" "$install/tunari_play.exe" "${names[@]}" </dev/null || status=$?
wineserver -w

[ -z "$capture" ] || capture_as_wav
# The player's own exit status: 0 only when an entry played (tunari_play.exe --help).
exit "$status"
