#!/usr/bin/env bash
# Runs one example host under wine against the registered control, in a fresh folder that
# holds two WAV tones, a file no module claims, and playlists of them, with an ALSA file
# sink as the sound device. Passes when the program's exit status is the one expected and,
# when a line is given, its output holds that line; with TUNARI_MIN_CAPTURE_BYTES set, at
# least that many bytes of audio must have been played into the sink.
#   run-example.sh RUNNER STATUS LINE PROGRAM [ARGUMENT...]   (RUNNER: the build's wine-run)
# In the arguments and the line, @WORK@ stands for the folder's Windows name, and @HTTP@ for
# the address of a test HTTP server (tests/support/http_server.py) started for the run.
set -euo pipefail
wine_run="$1" expected_status="$2" expected_line="$3"
shift 3
work="$(mktemp -d)"
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
sox -n -r 22050 -c 1 -b 16 "$work/first.wav" synth 1 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$work/second.wav" synth 1 sine 660 vol 0.5
echo "not audio" > "$work/unclaimed.xyz"
: > "$work/empty.m3u"
printf 'first.wav\r\nsecond.wav\r\n' > "$work/two.m3u"
printf 'first.wav\r\nunclaimed.xyz\r\nsecond.wav\r\n' > "$work/mixed.m3u"
# Appended: the device is opened once per track, which would truncate a plain file.
printf 'pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file "|cat >> %s"\n  format "raw"\n}\n' \
    "$work/capture.raw" > "$work/alsa.conf"
export ALSA_CONFIG_PATH="$work/alsa.conf"
work_windows="$(winepath -w "$work" 2>/dev/null)"
http=""
if [[ "$*" == *@HTTP@* ]]; then
    python3 "$(dirname "$0")/../support/http_server.py" "$work/server" &
    for _ in $(seq 100); do [ -s "$work/server" ] && break; sleep 0.1; done
    read -r port server_pid < "$work/server"
    http="http://127.0.0.1:$port"
fi
substitute() { local text="${1//@WORK@/$work_windows}"; printf '%s' "${text//@HTTP@/$http}"; }
args=()
for arg in "$@"; do args+=("$(substitute "$arg")"); done
expected_line="$(substitute "$expected_line")"
status=0
output="$("$wine_run" "${args[@]}" 2>&1)" || status=$?
printf '%s\n' "$output"
echo "exit status $status (expected $expected_status)"
[ "$status" -eq "$expected_status" ] || exit 1
[ -z "$expected_line" ] || grep -qxF -- "$expected_line" <<<"${output//$'\r'/}" || {
    echo "missing line: $expected_line"
    exit 1
}
if [ -n "${TUNARI_MIN_CAPTURE_BYTES:-}" ]; then
    captured="$(stat -c %s "$work/capture.raw" 2>/dev/null || echo 0)"
    echo "captured $captured bytes of audio (at least $TUNARI_MIN_CAPTURE_BYTES expected)"
    [ "$captured" -ge "$TUNARI_MIN_CAPTURE_BYTES" ] || exit 1
fi
