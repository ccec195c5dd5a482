"""What the tests' loopback servers share: the clock that ends a server left without
requests (so that a test that died cannot leave it running), and the port file through which
a test learns the server's ports and process id."""

import os
import signal
import time

IDLE_LIMIT_SECONDS = 300

_last_request = time.monotonic()


def note_request():
    global _last_request
    _last_request = time.monotonic()


def announce_and_wait(port_file, fields):
    """Writes FIELDS, separated by spaces, into PORT_FILE (whole, by renaming a temporary
    file), then returns only to end the process: on SIGTERM or SIGINT, or after
    IDLE_LIMIT_SECONDS without a request. The port file is removed at the end."""

    def stop(*_):
        try:
            os.remove(port_file)
        except OSError:
            pass
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    temporary = port_file + ".part"
    with open(temporary, "w") as out:
        out.write(" ".join(str(field) for field in fields) + "\n")
    os.replace(temporary, port_file)
    while time.monotonic() - _last_request < IDLE_LIMIT_SECONDS:
        time.sleep(1)
    stop()
