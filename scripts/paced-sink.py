#!/usr/bin/env python3
"""A sound device made of a file: captures what wine plays into ALSA's default device, taking
the audio at the real-time rate, as a sound card does.

ALSA's file plugin in front of a null device takes audio as fast as it comes, so a player
runs ahead of the clock, and wherever a stream's audio arrives at its real-time rate, wine's
driver fills each moment it has nothing to play with silence. Here the file plugin writes into
a pipe that this program reads at the byte rate of the audio, with a pipe of one page: the
player is held to the clock, as by a sound card with a short buffer.

  paced-sink.py config CONFIG CAPTURE
      Writes an ALSA configuration into CONFIG (give it to wine in ALSA_CONFIG_PATH) whose
      default device appends what is played to CAPTURE-RATE-CHANNELS-FORMAT.raw, a file per
      format (the device is opened in each track's own format; for example
      CAPTURE-44100-2-S16_LE.raw).
  paced-sink.py pace RATE CHANNELS FORMAT FILE
      What that device runs: copies its standard input to the end of FILE at the real-time
      rate of audio of that rate, channels and ALSA sample format. It runs in a session of its
      own, so that a Ctrl+C at the terminal reaches the player only, and it ends when the
      device is closed.
"""
import fcntl
import os
import sys
import time

SAMPLE_BYTES = {"U8": 1, "S8": 1, "S16_LE": 2, "S24_3LE": 3, "S24_LE": 4, "S32_LE": 4, "FLOAT_LE": 4}
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
PIPE_BYTES = 4096
CHUNK_SECONDS = 0.01


def alsa_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def write_config(config, capture):
    # The file plugin replaces %r, %c and %f with the rate, channels and format it opens.
    command = "|exec setsid -w %s pace %%r %%c %%f %s" % (
        shell_word(os.path.abspath(__file__)), shell_word(os.path.abspath(capture) + "-%r-%c-%f.raw"))
    with open(config, "w") as out:
        out.write("pcm.!default {\n  type file\n  slave { pcm { type null } }\n"
                  "  file %s\n  format \"raw\"\n}\n" % alsa_text(command))


def pace(rate, channels, sample_format, path):
    frame = channels * SAMPLE_BYTES.get(sample_format, 0)
    byte_rate = rate * frame
    chunk = max(frame, int(byte_rate * CHUNK_SECONDS) // frame * frame) if frame else 4096
    try:
        fcntl.fcntl(0, F_SETPIPE_SZ, PIPE_BYTES)
    except OSError:
        pass  # standard input is no pipe: the pacing alone holds the writer back
    due = time.monotonic()
    with open(path, "ab", buffering=0) as out:
        while True:
            data = os.read(0, chunk)
            if not data:
                return
            out.write(data)
            if not byte_rate:
                continue  # a sample format not in the table: copied, not paced
            now = time.monotonic()
            # After a pause (nothing was written) the clock starts again from now: the
            # player must not catch up faster than real time.
            due = max(due, now) + len(data) / byte_rate
            if due > now:
                time.sleep(due - now)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "config":
        write_config(args[1], args[2])
    elif len(args) == 5 and args[0] == "pace":
        pace(int(args[1]), int(args[2]), args[3], args[4])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
