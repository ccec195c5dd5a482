#!/usr/bin/env python3
"""A small streaming server on 127.0.0.1 for the tests of network streams.

Usage: stream_server.py PORT_FILE MEDIA_DIR

Listens on two free ports, then writes "PORT PID OTHER_PORT" into PORT_FILE (whole, by
renaming a temporary file) so that a test can read it and later stop the server by its
process id. Every request is journalled as a line "open PATH" in PORT_FILE.log, and the end
of its connection as "closed PATH", so a test can see that its client let go. The server stops by itself after a
while without requests.

Paths (NAME is a file in MEDIA_DIR):
  /file/NAME             200 audio/mpeg with Content-Length, the whole file at once
  /redirect?to=PATH      302 to PATH on this server
  /redirect-port?to=PATH 302 to PATH on the other port
  /redirect-loop         302 to itself
  /redirect-ftp          302 to an ftp:// address
  /station/NAME          "ICY 200 OK", icy-metaint 4000, icy-name "Loopback FM", the file sent
                         at its real-time rate (128 kbit/s assumed) with metadata blocks whose
                         titles change every block: TITLES in turn, then empty blocks
  /http-station/NAME     the same with an "HTTP/1.0 200 OK" status line
  /reset/NAME            200 audio/mpeg, half of the file, then a connection reset
  /fall-silent/NAME      200 audio/mpeg, half of the file, then nothing more with the
                         connection held open until the client closes it
  /stall                 accepts, reads the request and never answers
  /page.html             200 text/html
  /huge-head             200 whose head holds one field of 1 MiB, then audio
  /not-audio             200 audio/mpeg whose body is no MPEG audio
  anything else          404
"""
import os
import socket
import socketserver
import struct
import sys
import threading
import time
from urllib.parse import parse_qs, unquote, urlsplit

from loopback_server import announce_and_wait, note_request

META_INTERVAL = 4000
BYTES_PER_SECOND = 128000 // 8
BURST_BYTES = BYTES_PER_SECOND // 2
# The titles of a station, as bytes on the wire: plain, with an apostrophe and a semicolon,
# Latin-1 (not valid UTF-8), UTF-8.
TITLES = [
    b"Loopback One",
    b"Rock'n'Roll; It's Loud",
    "Caf\u00e9 M\u00fcller".encode("latin-1"),
    "Gr\u00fc\u00dfe aus K\u00f6ln".encode("utf-8"),
]

journal_lock = threading.Lock()
journal_path = ""
media_dir = ""
ports = [0, 0]


def journal(line):
    with journal_lock:
        with open(journal_path, "a") as out:
            out.write(line + "\n")


def metadata_block(title):
    text = b"StreamTitle='" + title + b"';StreamUrl='';"
    padded = text + b"\0" * (-len(text) % 16)
    return bytes([len(padded) // 16]) + padded


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        note_request()
        self.path = None
        try:
            self.serve()
        except OSError:
            pass
        finally:
            if self.path is not None:
                journal("closed " + self.path)

    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            chunk = self.request.recv(4096)
            if not chunk:
                break
            data += chunk
        lines = data.split(b"\r\n")
        parts = lines[0].decode("latin-1").split(" ")
        headers = {}
        for line in lines[1:]:
            if b":" in line:
                name, value = line.split(b":", 1)
                headers[name.decode("latin-1").strip().lower()] = value.decode("latin-1").strip()
        return (parts[1] if len(parts) > 1 else "/"), headers

    def send(self, data):
        self.request.sendall(data)

    def answer(self, status, headers, body=b""):
        head = status + "\r\n" + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
        self.send(head.encode("latin-1") + body)

    def media(self, name):
        with open(os.path.join(media_dir, os.path.basename(unquote(name))), "rb") as f:
            return f.read()

    def serve(self):
        path, headers = self.read_head()
        self.path = path
        journal("open " + path)
        url = urlsplit(path)
        query = parse_qs(url.query)
        if url.path.startswith("/file/"):
            body = self.media(url.path[len("/file/"):])
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg"), ("Content-Length", len(body))], body)
        elif url.path in ("/redirect", "/redirect-port", "/redirect-loop", "/redirect-ftp"):
            target = {
                "/redirect": lambda: query.get("to", ["/"])[0],
                "/redirect-port": lambda: "http://127.0.0.1:%d%s" % (ports[1], query.get("to", ["/"])[0]),
                "/redirect-loop": lambda: "/redirect-loop",
                "/redirect-ftp": lambda: "ftp://127.0.0.1/file.mp3",
            }[url.path]()
            self.answer("HTTP/1.0 302 Found", [("Location", target), ("Content-Length", 0)])
        elif url.path.startswith("/station/") or url.path.startswith("/http-station/"):
            name = url.path.split("/", 2)[2]
            status = "ICY 200 OK" if url.path.startswith("/station/") else "HTTP/1.0 200 OK"
            wants_meta = headers.get("icy-metadata") == "1"
            fields = [("Content-Type", "audio/mpeg"), ("icy-name", "Loopback FM")]
            if wants_meta:
                fields.append(("icy-metaint", META_INTERVAL))
            self.answer(status, fields)
            self.stream(self.media(name), wants_meta)
        elif url.path.startswith("/reset/"):
            body = self.media(url.path[len("/reset/"):])
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg")], body[: len(body) // 2])
            time.sleep(0.3)
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.request.close()  # at once: the server's own shutdown would send a clean end first
        elif url.path.startswith("/fall-silent/"):
            body = self.media(url.path[len("/fall-silent/"):])
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg")], body[: len(body) // 2])
            while self.request.recv(4096):
                pass
        elif url.path == "/stall":
            # Holds the connection until the client closes it.
            while self.request.recv(4096):
                pass
        elif url.path == "/huge-head":
            self.send(b"HTTP/1.0 200 OK\r\nX-Filler: " + b"x" * (1 << 20) + b"\r\n\r\n" + self.media("sweep.mp3"))
        elif url.path == "/page.html":
            body = b"<html><body>Not a stream</body></html>\n" * 200
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "text/html; charset=utf-8"), ("Content-Length", len(body))], body)
        elif url.path == "/not-audio":
            body = bytes(range(256)) * 400
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg"), ("Content-Length", len(body))], body)
        else:
            self.answer("HTTP/1.0 404 Not Found", [("Content-Type", "text/plain"), ("Content-Length", 10)], b"not found\n")

    def stream(self, audio, with_meta):
        """Sends audio at its real-time rate after a short burst, a metadata block after
        every META_INTERVAL audio bytes when asked for, then closes."""
        start = time.monotonic()
        sent = 0
        block = 0
        while sent < len(audio):
            size = META_INTERVAL if with_meta else 4096
            piece = audio[sent : sent + size]
            wire = piece
            if with_meta and len(piece) == META_INTERVAL:
                wire += metadata_block(TITLES[block]) if block < len(TITLES) else b"\0"
                block += 1
            due = start + max(0, sent + len(piece) - BURST_BYTES) / BYTES_PER_SECOND
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            # Sent in two parts, so that a block may arrive cut across reads.
            half = len(wire) // 2 + 7
            self.send(wire[:half])
            self.send(wire[half:])
            sent += len(piece)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global journal_path, media_dir
    port_file, media_dir = sys.argv[1], sys.argv[2]
    journal_path = port_file + ".log"
    servers = [Server(("127.0.0.1", 0), Handler) for _ in range(2)]
    for i, server in enumerate(servers):
        ports[i] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()

    announce_and_wait(port_file, [ports[0], os.getpid(), ports[1]])


if __name__ == "__main__":
    main()
