#!/usr/bin/env bash
# The 32-bit and the 64-bit control side by side in one 64-bit (WoW64) prefix. Each build is
# installed in a folder of its own whose Plugins holds its shipped modules, the example
# module built with sdk/README.md's command for its bitness, and the example module of the
# other bitness under another name, which that control must skip. The 32-bit regsvr32
# registers the 32-bit control and the 64-bit regsvr32 the 64-bit one; then a 64-bit and a
# 32-bit cscript each create the control by its ProgID and play a WAV file into an ALSA
# file sink of its own (side_by_side.vbs). Each must have got the control of its own bitness
# with the modules of its own folder: the line the control writes for the skipped module
# names its bitness and that folder's file, the file types include the example module's, and
# the audio is the file's own. (The example module plays in each tree's own test: it reports
# through the status callback, which waits for the control's thread to deliver it, and wine's
# cscript delivers no messages while a script runs.) Unregistering either build leaves the
# other working, and the prefix ends with neither registered.
# Usage: side_by_side.sh PREFIX BUILD32 BUILD64 SOURCE
set -euo pipefail
prefix="$1" build32="$2" build64="$3" source="$4"
export WINEPREFIX="$prefix" WINEARCH=win64
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY
"$source/scripts/make-prefix.sh" "$prefix"
# In a 64-bit prefix plain wine starts the 32-bit twin of a builtin program.
wine32=wine wine64=/usr/lib/wine/wine64
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The example module for both bitnesses, each with the README's own command, run in a
# folder holding only sdk/ and examples/module/.
mkdir -p "$work/kit/examples"
cp -r "$source/sdk" "$work/kit/"
cp -r "$source/examples/module" "$work/kit/examples/"
for triplet in i686 x86_64; do
    command="$(grep -E "^    $triplet-w64-mingw32-gcc " "$source/sdk/README.md")" ||
        fail "sdk/README.md gives no command for $triplet"
    read -r -a words <<<"$command"
    (cd "$work/kit" && "${words[@]}")
    mv "$work/kit/IN_TONE.DLL" "$work/IN_TONE-$triplet.DLL"
done

# install BITS BUILD TRIPLET OTHER_BITS OTHER_TRIPLET: the control's folder, $work/tunarix-BITS.
install() {
    local folder="$work/tunarix-$1"
    mkdir -p "$folder/Plugins"
    cp "$2/bin/TunariX.DLL" "$folder/"
    xargs -a "$2/shipped-modules.txt" cp -t "$folder/Plugins/"
    cp "$work/IN_TONE-$3.DLL" "$folder/Plugins/IN_TONE.DLL"
    cp "$work/IN_TONE-$5.DLL" "$folder/Plugins/IN_TONE$4.DLL"
}
install 32 "$build32" i686 64 x86_64
install 64 "$build64" x86_64 32 i686
control32="$(winepath -w "$work/tunarix-32/TunariX.DLL")"
control64="$(winepath -w "$work/tunarix-64/TunariX.DLL")"

# The media: 2 s of 44.1 kHz stereo 16-bit.
sox -n -r 44100 -c 2 -b 16 "$work/sweep.wav" synth 2 sine 300-3000 vol 0.5
sox "$work/sweep.wav" -t raw "$work/sweep.raw"
wav_bytes="$(stat -c %s "$work/sweep.raw")"
media=("$(winepath -w "$work/sweep.wav")")
script="$(winepath -w "$source/tests/control/side_by_side.vbs")"

# play LOADER BITS: the control of that bitness must serve the script host of that bitness.
play() {
    local loader="$1" bits="$2" other=$((96 - $2)) run="$work/run-$2" architecture
    [ "$bits" = 64 ] && architecture=AMD64 || architecture=x86
    rm -f "$run.raw"
    printf 'pcm.!default { type file  slave { pcm { type null } }  file "|cat >> %s"  format "raw" }\n' \
        "$run.raw" > "$run.conf"
    local status=0
    ALSA_CONFIG_PATH="$run.conf" WINEDEBUG=-all,+debugstr \
        "$loader" cscript //nologo "$script" "${media[@]}" >"$run.out" 2>"$run.err" </dev/null || status=$?
    tr -d '\r' < "$run.out"
    [ "$status" -eq 0 ] && grep -qx 'RESULT OK' <(tr -d '\r' < "$run.out") ||
        fail "the $bits-bit cscript did not play through the control (exit $status)"
    grep -qx "host: $architecture" <(tr -d '\r' < "$run.out") || fail "the script host is not $bits-bit"
    grep -qF "IN_TONE$other.DLL: is a $other-bit DLL; the $bits-bit control loads $bits-bit modules only" "$run.err" ||
        fail "the $bits-bit host did not get the $bits-bit control with the modules of its folder"
    grep -q '|\*\.tone|' <(tr -d '\r' < "$run.out") || fail "the $bits-bit control has no example module"
    # The sink may still write the tail of the stream for a moment after the process ended.
    local size=0 last=-1
    until [ "$size" -eq "$last" ]; do
        last="$size"
        sleep 0.3
        size="$(stat -c %s "$run.raw" 2>/dev/null || echo 0)"
    done
    [ "$size" -ge "$wav_bytes" ] || fail "the $bits-bit run played $size bytes, not $wav_bytes"
    cmp -n "$wav_bytes" "$work/sweep.raw" "$run.raw" || fail "the $bits-bit run did not play the WAV file as it is"
    echo "the $bits-bit cscript played $size bytes through the $bits-bit control"
}

# creation_fails LOADER BITS: with that build unregistered, its script host finds no control.
creation_fails() {
    if "$1" cscript //nologo "$script" >"$work/unregistered.out" 2>&1 </dev/null &&
       grep -q 'RESULT OK' "$work/unregistered.out"; then
        fail "the $2-bit cscript still creates a control after the $2-bit one was unregistered"
    fi
}

"$wine32" regsvr32 /s "$control32" </dev/null || fail "the 32-bit regsvr32 did not register the 32-bit control"
"$wine64" regsvr32 /s "$control64" </dev/null || fail "the 64-bit regsvr32 did not register the 64-bit control"
play "$wine64" 64
play "$wine32" 32
cmp -n "$wav_bytes" "$work/run-32.raw" "$work/run-64.raw" || fail "the two builds played different audio"

"$wine32" regsvr32 /s /u "$control32" </dev/null
creation_fails "$wine32" 32
play "$wine64" 64
"$wine32" regsvr32 /s "$control32" </dev/null
"$wine64" regsvr32 /s /u "$control64" </dev/null
creation_fails "$wine64" 64
play "$wine32" 32
"$wine32" regsvr32 /s /u "$control32" </dev/null
"$wine32" reg query 'HKCR\TunariX.ITunariActiveX' >/dev/null 2>&1 </dev/null &&
    fail "the ProgID stays after both builds were unregistered"
echo "RESULT OK"
