#!/usr/bin/env python3
"""tunari_play.exe on network streams, as a listener runs it: against the registered control,
with the stream server of the tests (tests/support/stream_server.py) on 127.0.0.1, and the
capture sink of the demo (scripts/paced-sink.py), which takes audio at the real-time rate.

Usage: player_streams.py CASE RUNNER PLAYER SCRIPT_HOST SOURCE_DIR MEDIA_DIR
  RUNNER: runs a Windows program in the prefix where the control is registered with IN_MPEG.DLL
  PLAYER, SCRIPT_HOST: tunari_play.exe and tunari_script.exe
  MEDIA_DIR: the stream fixtures (sweep.mp3, 3 s at 128 kbit/s, and its decode sweep.ffmpeg.raw),
             beside them tls_certificates (tests/support/tls_certificates.sh) and, beside
             PLAYER, trust_authority.exe
Cases:
  station               titles as they change, live length, statuses before the start, and a
                        capture without inserted silence
  station_https         the same over TLS, with the test CA trusted in the prefix
  demo_https            scripts/play-demo.sh on the TLS station, in the demo's own prefix of
                        PLAYER's build tree
  interrupt_connecting  Ctrl+C while a station accepts and never answers
  interrupt_playing     Ctrl+C while a station plays: no noise from the capture
  failures              each failed start with its reason in words
  file_clock            a file plays at the clock's pace, every frame once
  script_position       a script run by the script host reads a Position that follows the clock
"""
import glob
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

FRAME_BYTES = 4  # 16-bit stereo
RATE = 44100
# A run of all-zero frames this long inside the audio is silence the device put in (the
# under-runs a listener hears; a sine crosses zero in a frame or two).
INSERTED_SILENCE_FRAMES = RATE * 30 // 1000
# The stream server's station titles, as the player prints them (the ANSI code page).
STATION_TITLES = ["Loopback One", "Rock'n'Roll; It's Loud", "Caf\u00e9 M\u00fcller", "Gr\u00fc\u00dfe aus K\u00f6ln"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class StreamServer:
    def __init__(self, source_dir, media_dir, work):
        self.port_file = os.path.join(work, "server")
        script = os.path.join(source_dir, "tests", "support", "stream_server.py")
        self.process = subprocess.Popen([sys.executable, script, self.port_file, media_dir,
                                         certificate_dir(media_dir)])
        for _ in range(100):
            if os.path.exists(self.port_file):
                break
            time.sleep(0.1)
        with open(self.port_file) as f:
            self.fields = f.read().split()
        self.port = int(self.fields[0])

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def trusted_url(self, path):
        """The path on the TLS port whose certificate the test CA issued for localhost."""
        ports = [field.split("=")[1] for field in self.fields if field.startswith("trusted=")]
        check(ports, "the server has no TLS port")
        return "https://localhost:%s%s" % (ports[0], path)

    def saw_closed(self, path, timeout=10):
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            if "closed %s\n" % path in self.journal():
                return True
            time.sleep(0.1)
        return False

    def journal(self):
        try:
            with open(self.port_file + ".log") as f:
                return f.read()
        except OSError:
            return ""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
        print("the server's journal:\n" + self.journal())
        return False


class Player:
    """tunari_play.exe playing names into the paced sink, with its output read line by line,
    each line with the time it came."""

    def __init__(self, args, work, names, program=None):
        env = dict(os.environ, ALSA_CONFIG_PATH=paced_sink(args.source_dir, work))
        # A session of its own, as a terminal gives the programs it starts: Ctrl+C below
        # signals the player's process group, as a terminal does.
        self.process = subprocess.Popen([args.runner, program or args.player] + names, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                                        start_new_session=True)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            line = raw.decode("cp1252", "replace").rstrip("\r\n")
            with self.changed:
                self.lines.append((time.monotonic(), line))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def wait_for_line(self, start, timeout=30):
        """The time the first line starting with start came, or None."""
        until = time.monotonic() + timeout
        with self.changed:
            while True:
                for when, line in self.lines:
                    if line.startswith(start):
                        return when
                left = until - time.monotonic()
                if left <= 0 or not self.reader.is_alive():
                    return None
                self.changed.wait(left)

    def ctrl_c(self):
        """SIGINT to the player's process group, as a terminal sends it; the time it was sent."""
        os.killpg(self.process.pid, signal.SIGINT)
        return time.monotonic()

    def finish(self, timeout=60):
        """Waits for the end: the exit status, the lines (also printed) and the time it ended."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the player did not end")
        ended = time.monotonic()
        self.reader.join()
        output = [line for _, line in self.lines]
        print("\n".join(output))
        return status, output, ended


def certificate_dir(media_dir):
    return os.path.join(os.path.dirname(media_dir), "tls_certificates")


def paced_sink(source_dir, work):
    config = os.path.join(work, "alsa.conf")
    subprocess.run([os.path.join(source_dir, "scripts", "paced-sink.py"), "config", config,
                    os.path.join(work, "capture")], check=True)
    return config


def capture_of(work):
    """The capture of the one format played (the engine's probe of the device leaves an empty file)."""
    files = [f for f in glob.glob(os.path.join(work, "capture-*.raw")) if os.path.getsize(f) > 0]
    check(len(files) == 1, "one capture with audio expected, found %s" % files)
    check(files[0].endswith("-44100-2-S16_LE.raw"), files[0])
    with open(files[0], "rb") as f:
        return f.read()


def inserted_silences(capture, within=None):
    """The runs of all-zero frames between the first and the last sound, (at, frames), and
    the frames from the first sound to the last; only the first within frames from the first
    sound when given."""
    frames = len(capture) // FRAME_BYTES
    silent = [capture[i * FRAME_BYTES:(i + 1) * FRAME_BYTES] == b"\0" * FRAME_BYTES for i in range(frames)]
    sounding = [i for i, s in enumerate(silent) if not s]
    check(sounding, "the capture is silent")
    if within is not None:
        check(sounding[-1] - sounding[0] + 1 >= within, "less than %d frames arrived" % within)
        sounding = [i for i in sounding if i < sounding[0] + within]
    runs, i = [], sounding[0]
    while i <= sounding[-1]:
        if silent[i]:
            j = i
            while silent[j]:
                j += 1
            if j - i >= INSERTED_SILENCE_FRAMES:
                runs.append((i, j - i))
            i = j
        else:
            i += 1
    return runs, sounding[-1] - sounding[0] + 1


def trust_test_authority(args, runner, env=None):
    trust = runner + [os.path.join(os.path.dirname(args.player), "trust_authority.exe"),
                      windows_name(os.path.join(certificate_dir(args.media_dir), "ca.der"))]
    # Detached: wine's services, started with the first program of a session, keep its output.
    done = subprocess.run(trust, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    check(done.returncode == 0, "the test CA was not trusted")


def check_station_heard(args, status, out, capture):
    check(status == 0, "exit status %d" % status)
    titles = [line[len("title: "):] for line in out if line.startswith("title: ")]
    check(titles == STATION_TITLES, "titles %s" % titles)
    check(out.index("status 300 (0): stream: connecting") < out.index("event 4: started playing"),
          "the connecting status is printed before the start")
    progress = [line for line in out if line.endswith("[playing]")]
    check(progress and all(" / live  [playing]" in line for line in progress), "the length shows as live")
    check(any(line.startswith(STATION_TITLES[-1] + "  ") for line in progress), "the progress line has the last title")
    if capture is None:
        return
    with open(os.path.join(args.media_dir, "sweep.ffmpeg.raw"), "rb") as f:
        reference_frames = len(f.read()) // FRAME_BYTES
    # What the station sent, less the decoders' delays (after its end the module may try to
    # reconnect, which is no part of the stream).
    heard = reference_frames - 2 * 1152
    runs, _ = inserted_silences(capture, heard)
    print("inserted silences in the first %d frames: %s" % (heard, runs))
    check(not runs, "silence inserted at (frame, frames) %s" % runs)


def case_station(args, work, tls=False):
    with StreamServer(args.source_dir, args.media_dir, work) as server:
        if tls:
            trust_test_authority(args, [args.runner])
        address = server.trusted_url("/station/sweep.mp3") if tls else server.url("/station/sweep.mp3")
        status, out, _ = Player(args, work, [address]).finish()
    check_station_heard(args, status, out, capture_of(work))


def case_station_https(args, work):
    case_station(args, work, tls=True)


def case_demo_https(args, work):
    build = os.path.dirname(os.path.dirname(args.player))
    prefix = os.path.join(build, "demo", "wineprefix")
    # The demo of the tree's bitness (its wine-env, which scripts/ctest-wine.sh exports).
    bits64 = os.environ.get("WINEARCH", "win32") == "win64"
    wine = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64" if bits64 else "win32", WINEDEBUG="-all")
    subprocess.run([os.path.join(args.source_dir, "scripts", "make-prefix.sh"), prefix], env=wine, check=True)
    trust_test_authority(args, [os.environ.get("TUNARI_WINE", "wine")], wine)
    with StreamServer(args.source_dir, args.media_dir, work) as server:
        demo = subprocess.run([os.path.join(args.source_dir, "scripts", "play-demo.sh")] + (["--64"] if bits64 else []) +
                              [server.trusted_url("/station/sweep.mp3")],
                              env=dict(wine, BUILD_DIR=build, BUILD64_DIR=build),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = [line.rstrip("\r") for line in demo.stdout.decode("cp1252", "replace").split("\n")]
    print("\n".join(out))
    capture = None
    if any(line.startswith("No sound device here: ") for line in out):
        with open(os.path.join(build, "demo", "capture-44100-2-S16_LE.raw"), "rb") as f:
            capture = f.read()
    else:
        print("a sound device played the demo: no capture to count silences in")
    check_station_heard(args, demo.returncode, out, capture)


def case_interrupt_connecting(args, work):
    with StreamServer(args.source_dir, args.media_dir, work) as server:
        address = server.url("/stall")
        player = Player(args, work, [address])
        check(player.wait_for_line("status 300 (0): stream: connecting") is not None, "no connecting status")
        time.sleep(0.5)  # the connection is made and the server holds it
        sent = player.ctrl_c()
        stopped = player.wait_for_line("event 102:", timeout=15)
        status, out, ended = player.finish()
        closed = server.saw_closed("/stall")
    check(stopped is not None, "the start did not end")
    print("Ctrl+C to the end of the start: %.3f s, to the player's exit: %.3f s" % (stopped - sent, ended - sent))
    check(stopped - sent < 1.0, "the start ended %.3f s after Ctrl+C" % (stopped - sent))
    check(ended - sent < 5.0, "the player exited %.3f s after Ctrl+C" % (ended - sent))
    check(status == 130, "exit status %d" % status)
    check("interrupted: stopping" in out and "stopped before it started: " + address in out, "what the player says")
    check(closed, "the server saw the connection closed")


def case_interrupt_playing(args, work):
    with StreamServer(args.source_dir, args.media_dir, work) as server:
        player = Player(args, work, [server.url("/station/sweep.mp3")])
        check(player.wait_for_line("event 4: started playing") is not None, "the station did not start")
        time.sleep(1)
        player.ctrl_c()
        status, out, _ = player.finish()
        closed = server.saw_closed("/station/sweep.mp3")
    check(status == 0, "exit status %d: an entry was playing" % status)
    check("played to the end: 1 of 1 entries" in out, "the summary")
    noise = [line for line in out if "ALSA" in line or "Broken pipe" in line or "Traceback" in line]
    check(not noise, "noise from the capture: %s" % noise)
    check(len(capture_of(work)) > RATE * FRAME_BYTES // 2, "the capture holds what played")
    check(closed, "the server saw the connection closed")


def closed_port():
    """A loopback port on which nothing listens (bound and closed again)."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def case_failures(args, work):
    with StreamServer(args.source_dir, args.media_dir, work) as server:
        rows = [
            (server.url("/missing.mp3"), "the server answered with HTTP status 404"),
            (server.url("/page.html"), "the answer is not audio"),
            ("http://127.0.0.1:%d/" % closed_port(), "the connection was refused"),
            (server.url("/redirect-loop"), "too many redirects"),
            (server.url("/huge-head"), "the answer's head is too long"),
        ]
        status, out, _ = Player(args, work, [address for address, _ in rows]).finish()
    check(status == 3, "exit status %d" % status)
    check(not [line for line in out if " / 0:01  [" in line], "an address that did not start has no length")
    for address, reason in rows:
        check("cannot play %s: %s" % (address, reason) in out, "no line: cannot play %s: %s" % (address, reason))


def wav_data(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if name == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise Failure("no data chunk in " + path)


def make_tone(work, seconds):
    tone = os.path.join(work, "sweep.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", tone, "synth", str(seconds),
                    "sine", "300-3000", "vol", "0.5"], check=True)
    return tone


def windows_name(path):
    return "Z:" + path.replace("/", "\\")


def case_file_clock(args, work):
    seconds = 4
    tone = make_tone(work, seconds)
    player = Player(args, work, [windows_name(tone)])
    started = player.wait_for_line("event 4: started playing")
    ended = player.wait_for_line("event 5: track end handled")
    status, _, _ = player.finish()
    check(status == 0, "exit status %d" % status)
    check(started is not None and ended is not None, "the file did not play to its end")
    print("%d s of audio played in %.2f s" % (seconds, ended - started))
    # An output posts the track's end while its last half second still plays.
    check(ended - started >= seconds - 0.8, "played in %.2f s" % (ended - started))
    # The player plays at the control's volume, so the samples are scaled: every frame of
    # the file arrived, and no silence came between them (the device may add some before
    # and after).
    runs, sounding = inserted_silences(capture_of(work))
    check(not runs, "silence inserted at (frame, frames) %s" % runs)
    check(sounding == inserted_silences(wav_data(tone))[1], "%d frames arrived" % sounding)


POSITION_SCRIPT = """
player.Initialize();
player.AppendFileToPlaylist(WScript.Arguments(0));
player.Play();
var started = new Date().getTime();
for (var second = 1; second <= 3; ++second) {
    WScript.Sleep(1000);
    WScript.Echo("after " + (new Date().getTime() - started) + " ms: Position " + player.Position +
                 ", Status " + player.Status);
}
player.Stop();
player.Deinitialize();
WScript.Quit(0);
"""


def case_script_position(args, work):
    script = os.path.join(work, "position.js")
    with open(script, "w") as f:
        f.write(POSITION_SCRIPT)
    host = Player(args, work, ["--timeout", "30", windows_name(script), windows_name(make_tone(work, 5))],
                  program=args.script_host)
    status, out, _ = host.finish()
    check(status == 0, "exit status %d" % status)
    readings = [line.split() for line in out if line.startswith("after ")]
    check(len(readings) == 3, "three readings")
    for words in readings:
        elapsed, position, playing = int(words[1]) / 1000, int(words[4].rstrip(",")), words[6] == "1"
        # Position is in whole seconds, cut down.
        check(playing and elapsed - 1 <= position <= elapsed, "%s: the position follows the clock" % " ".join(words))


CASES = {
    "station": case_station,
    "station_https": case_station_https,
    "demo_https": case_demo_https,
    "interrupt_connecting": case_interrupt_connecting,
    "interrupt_playing": case_interrupt_playing,
    "failures": case_failures,
    "file_clock": case_file_clock,
    "script_position": case_script_position,
}


class Arguments:
    def __init__(self, argv):
        if len(argv) != 7 or argv[1] not in CASES:
            sys.stderr.write(__doc__)
            sys.exit(2)
        self.case, self.runner, self.player, self.script_host, self.source_dir, self.media_dir = argv[1:]


def main():
    args = Arguments(sys.argv)
    with tempfile.TemporaryDirectory() as work:
        try:
            CASES[args.case](args, work)
        except Failure as failure:
            print("FAILED: %s" % failure)
            sys.exit(1)
    print("PASSED")


if __name__ == "__main__":
    main()
