#!/usr/bin/env python3
"""A small streaming server on 127.0.0.1 for the tests of network streams.

Usage: stream_server.py PORT_FILE MEDIA_DIR [CERTIFICATE_DIR]

Listens on two free ports, then writes "PORT PID OTHER_PORT" into PORT_FILE (whole, by
renaming a temporary file) so that a test can read it and later stop the server by its
process id. With CERTIFICATE_DIR (made by tls_certificates.sh) it also serves the same paths
over TLS, one port per certificate (trusted, self-signed, expired, wrong-name,
unknown-issuer), and two ports of TLS faults: tls-stall reads the client's hello and never
answers, tls-cut sends half of its first answer to the hello and closes; each is written
after the first three fields as SHAPE=PORT. Every request is journalled as a line "open PATH" in PORT_FILE.log, and the end
of its connection as "closed PATH", so a test can see that its client let go. The server stops by itself after a
while without requests.

Paths (NAME is a file in MEDIA_DIR):
  /file/NAME             200 audio/mpeg with Content-Length, the whole file at once
  /redirect?to=PATH      302 to PATH on this server
  /redirect-port?to=PATH 302 to PATH on the other port
  /redirect-tls?to=PATH  302 to https://localhost:PORT/PATH on the trusted TLS port
  /redirect-plain?to=PATH 302 to PATH on this server's first plain port
  /redirect-loop         302 to itself
  /redirect-ftp          302 to an ftp:// address
  /station/NAME          "ICY 200 OK", icy-metaint 4000, icy-name "Loopback FM", the file sent
                         at its real-time rate (128 kbit/s assumed) with metadata blocks whose
                         titles change every block: TITLES in turn, then empty blocks; once
                         it has been sent the station is off the air (the path answers 404)
                         (?type=TYPE: that Content-Type instead of audio/mpeg, for the stations
                         of other codecs; ?icy=0: no metadata blocks even when asked for)
  /http-station/NAME     the same with an "HTTP/1.0 200 OK" status line
  /slow-station/NAME     the same at half the real-time rate
  /clearing-station/NAME the same, with a block StreamTitle='' after the first title
  /drop-once/NAME        the station, whose first connection is reset after half of the file;
                         the next one goes on where it broke off (metadata titles too)
  /flaky/NAME            a station whose every connection is reset after 16000 bytes
  /reset/NAME            200 audio/mpeg, half of the file, then a connection reset; then off
                         the air
  /cut-file/NAME         200 with the file's Content-Length, half of it, then a reset; asked
                         with "Range: bytes=N-", 206 with the rest from N
  /garbage-after-handshake  bytes that are no TLS record, written past TLS on the socket
                         (over plain HTTP, bytes that are no answer)
  /fall-silent/NAME      200 audio/mpeg, half of the file, then nothing more with the
                         connection held open until the client closes it
  /stall                 accepts, reads the request and never answers
  /page.html             200 text/html
  /huge-head             200 whose head holds one field of 1 MiB, then audio
  /not-audio             200 audio/mpeg whose body is no MPEG audio
  /typed/NAME?type=TYPE  200 with Content-Type TYPE and the file as its body
  anything else          404
"""
import os
import socket
import ssl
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

# Stations that have ended, and where the dropped station broke off.
off_air = set()
dropped_at = {}

journal_lock = threading.Lock()
journal_path = ""
media_dir = ""
ports = [0, 0]
tls_ports = {}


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
            if isinstance(self.request, ssl.SSLSocket):
                self.request.do_handshake()
            self.serve()
        except (OSError, ssl.SSLError):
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
        elif url.path in ("/redirect", "/redirect-port", "/redirect-tls", "/redirect-plain", "/redirect-loop", "/redirect-ftp"):
            target = {
                "/redirect": lambda: query.get("to", ["/"])[0],
                "/redirect-port": lambda: "http://127.0.0.1:%d%s" % (ports[1], query.get("to", ["/"])[0]),
                "/redirect-tls": lambda: "https://localhost:%d%s" % (tls_ports.get("trusted", 0), query.get("to", ["/"])[0]),
                "/redirect-plain": lambda: "http://127.0.0.1:%d%s" % (ports[0], query.get("to", ["/"])[0]),
                "/redirect-loop": lambda: "/redirect-loop",
                "/redirect-ftp": lambda: "ftp://127.0.0.1/file.mp3",
            }[url.path]()
            self.answer("HTTP/1.0 302 Found", [("Location", target), ("Content-Length", 0)])
        elif url.path in off_air:
            self.answer("HTTP/1.0 404 Not Found", [("Content-Type", "text/plain"), ("Content-Length", 8)], b"off air\n")
        elif url.path.split("/")[1] in ("station", "http-station", "slow-station", "clearing-station", "drop-once"):
            kind, name = url.path.split("/", 2)[1:]
            status = "HTTP/1.0 200 OK" if kind == "http-station" else "ICY 200 OK"
            wants_meta = headers.get("icy-metadata") == "1" and query.get("icy", ["1"])[0] != "0"
            fields = [("Content-Type", query.get("type", ["audio/mpeg"])[0]), ("icy-name", "Loopback FM")]
            if wants_meta:
                fields.append(("icy-metaint", META_INTERVAL))
            self.answer(status, fields)
            audio = self.media(name)
            titles = TITLES[:1] + [b""] + TITLES[1:] if kind == "clearing-station" else TITLES
            rate = BYTES_PER_SECOND // 2 if kind == "slow-station" else BYTES_PER_SECOND
            if kind == "drop-once" and url.path not in dropped_at:
                half = len(audio) // 2 // META_INTERVAL * META_INTERVAL
                dropped_at[url.path] = half
                self.stream(audio[:half], wants_meta, titles, rate)
                self.reset()
                return
            start = dropped_at.get(url.path, 0)
            self.stream(audio, wants_meta, titles, rate, start)
            off_air.add(url.path)
        elif url.path.startswith("/flaky/"):
            self.answer("ICY 200 OK", [("Content-Type", "audio/mpeg"), ("icy-name", "Loopback FM")])
            self.stream(self.media(url.path[len("/flaky/"):])[:16000], False, TITLES, BYTES_PER_SECOND)
            self.reset()
        elif url.path.startswith("/reset/"):
            body = self.media(url.path[len("/reset/"):])
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg")], body[: len(body) // 2])
            off_air.add(url.path)
            self.reset()
        elif url.path.startswith("/cut-file/"):
            body = self.media(url.path[len("/cut-file/"):])
            asked = headers.get("range", "")
            if asked.startswith("bytes=") and asked.endswith("-"):
                start = int(asked[len("bytes="):-1])
                self.answer("HTTP/1.0 206 Partial Content", [("Content-Type", "audio/mpeg"), ("Content-Length", len(body) - start),
                            ("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))], body[start:])
                return
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg"), ("Content-Length", len(body))], body[: len(body) // 2])
            self.reset()
        elif url.path == "/garbage-after-handshake":
            garbage = bytes(range(7, 250)) * 40
            if isinstance(self.request, ssl.SSLSocket):
                os.write(self.request.fileno(), garbage)
            else:
                self.send(garbage)
            while self.request.recv(4096):
                pass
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
        elif url.path.startswith("/typed/"):
            body = self.media(url.path[len("/typed/"):])
            self.answer("HTTP/1.0 200 OK", [("Content-Type", query.get("type", [""])[0]), ("Content-Length", len(body))], body)
        elif url.path == "/not-audio":
            body = bytes(range(256)) * 400
            self.answer("HTTP/1.0 200 OK", [("Content-Type", "audio/mpeg"), ("Content-Length", len(body))], body)
        else:
            self.answer("HTTP/1.0 404 Not Found", [("Content-Type", "text/plain"), ("Content-Length", 10)], b"not found\n")

    def reset(self):
        """Ends the connection with a reset, at once: the server's own shutdown would send a clean end first."""
        time.sleep(0.3)  # what was sent arrives first: a reset drops what is still queued
        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        if isinstance(self.request, ssl.SSLSocket):
            os.close(self.request.detach())
        else:
            self.request.close()

    def stream(self, audio, with_meta, titles=TITLES, rate=BYTES_PER_SECOND, start=0):
        """Sends audio from byte start at the given rate after a short burst, a metadata block
        after every META_INTERVAL audio bytes when asked for (the titles in turn, counted from
        the start of the audio), then returns."""
        began = time.monotonic()
        sent = start
        block = start // META_INTERVAL
        while sent < len(audio):
            size = META_INTERVAL if with_meta else 4096
            piece = audio[sent : sent + size]
            wire = piece
            if with_meta and len(piece) == META_INTERVAL:
                if block < len(titles):
                    wire += metadata_block(titles[block])
                else:
                    wire += b"\0"
                block += 1
            due = began + max(0, sent - start + len(piece) - BURST_BYTES) / rate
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


class TlsServer(Server):
    """The same paths over TLS; the handshake is made by the handler, so that one that fails
    ends only its own connection."""

    def __init__(self, address, handler, certificate, key):
        super().__init__(address, handler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)

    def get_request(self):
        connection, peer = self.socket.accept()
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), peer


class TlsFault(socketserver.BaseRequestHandler):
    """tls-stall: reads the hello and holds the connection; tls-cut: answers the hello with
    half of a real server's first flight, then closes."""

    context = None

    def handle(self):
        note_request()
        hello = self.request.recv(65536)
        if self.server.shape == "tls-stall":
            while self.request.recv(4096):
                pass
            return
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        session = TlsFault.context.wrap_bio(incoming, outgoing, server_side=True)
        incoming.write(hello)
        try:
            session.do_handshake()
        except ssl.SSLError:
            pass
        flight = outgoing.read()
        self.request.sendall(flight[: len(flight) // 2])
        time.sleep(0.2)


def main():
    global journal_path, media_dir
    port_file, media_dir = sys.argv[1], sys.argv[2]
    journal_path = port_file + ".log"
    servers = [Server(("127.0.0.1", 0), Handler) for _ in range(2)]
    for i, server in enumerate(servers):
        ports[i] = server.server_address[1]
    fields = [ports[0], os.getpid(), ports[1]]
    if len(sys.argv) > 3:
        certificates = sys.argv[3]
        for shape in ("trusted", "self-signed", "expired", "wrong-name", "unknown-issuer"):
            pem, key = (os.path.join(certificates, shape + ending) for ending in (".pem", ".key"))
            servers.append(TlsServer(("127.0.0.1", 0), Handler, pem, key))
            tls_ports[shape] = servers[-1].server_address[1]
            fields.append("%s=%d" % (shape, tls_ports[shape]))
        TlsFault.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        TlsFault.context.load_cert_chain(os.path.join(certificates, "trusted.pem"), os.path.join(certificates, "trusted.key"))
        for shape in ("tls-stall", "tls-cut"):
            servers.append(Server(("127.0.0.1", 0), TlsFault))
            servers[-1].shape = shape
            fields.append("%s=%d" % (shape, servers[-1].server_address[1]))
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    announce_and_wait(port_file, fields)


if __name__ == "__main__":
    main()
