#!/usr/bin/env python3
"""What the README and docs/scripting.md say of the console player's capture: it leaves the
control's Volume at 200, so what reaches the sound device is the decoded audio scaled by
200/255. Plays a tone through tunari_play.exe into an ALSA file sink and compares the two.

Usage: volume_capture.py WINE_RUN TUNARI_PLAY
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

wine_run, player = sys.argv[1:3]
work = tempfile.mkdtemp()
try:
    tone = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", tone, "synth", "1", "sine", "440",
                    "vol", "0.9"], check=True)
    with open(os.path.join(work, "alsa.conf"), "w") as conf:
        conf.write('pcm.!default {\n  type file\n  slave { pcm { type null } }\n'
                   f'  file "|cat >> {work}/capture.raw"\n  format "raw"\n}}\n')
    environment = dict(os.environ, ALSA_CONFIG_PATH=os.path.join(work, "alsa.conf"))
    name = subprocess.run(["winepath", "-w", tone], capture_output=True, text=True, env=environment).stdout.strip()
    subprocess.run([wine_run, player, name], check=True, env=environment, stdin=subprocess.DEVNULL)
    decoded = subprocess.run(["sox", tone, "-t", "raw", "-"], capture_output=True, check=True).stdout
    captured = open(os.path.join(work, "capture.raw"), "rb").read()
    samples = struct.unpack(f"<{len(decoded) // 2}h", decoded)
    heard = struct.unpack(f"<{len(captured) // 2}h", captured)
    if len(heard) < len(samples):
        sys.exit(f"the capture holds {len(heard)} samples, the tone {len(samples)}")
    worst = max(abs(h - s * 200 / 255) for s, h in zip(samples, heard))
    peak = max(abs(h) for h in heard[:len(samples)])
    print(f"{len(samples)} samples; the tone's peak {max(map(abs, samples))}, the capture's {peak}; "
          f"largest distance from the tone x 200/255: {worst:.2f}")
    sys.exit(0 if worst <= 2 else 1)
finally:
    shutil.rmtree(work, ignore_errors=True)
