#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tests of playlists at addresses.

Usage: http_server.py PORT_FILE

Binds a free port, then writes "PORT PID" into PORT_FILE (whole, by renaming a temporary
file) so that a test can read it and later stop the server by its process id. The port file
is removed when the server stops. The server also stops by itself after a while without
requests, so that a test that died cannot leave it running.

Paths:
  /echo?body=TEXT     200 with TEXT (URL-decoded) as the body
  /empty              200 with an empty body
  /status/CODE        that status (for example 404, 206, 304) with a short body
  /cut                200 announcing 1000 bytes, sending 100, then closing
  /stall              accepts and never answers (for observing the client's time-out)
  /stall-body         200 announcing 1000 bytes, sending 10, then silent with the connection open
  /bad-status         a status line whose code is not a number
  /garbage            bytes that are no HTTP answer at all, then closing
  /cut-chunked        200 with a chunked body whose last chunk never comes, then closing
  /cut-reset          200 announcing 1000 bytes, sending 100, then resetting the connection
  /large?lines=N      200 with N comment lines of 292 bytes (LARGE_LINE) and the line "song.mp3"
  /redirect?to=PATH   302 to PATH on this server
  /redirect-loop      302 to itself
"""
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from loopback_server import IDLE_LIMIT_SECONDS, announce_and_wait, note_request

LARGE_LINE = b"#" + b"x" * 290 + b"\n"
LARGE_TAIL = b"song.mp3\n"
GARBAGE = b"\x00\xffNOT HTTP AT ALL\r\n\x1b[0m\r\n\r\n" + bytes(range(256)) * 4


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def send_body(self, code, body, length=None):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def reset_connection(self):
        self.wfile.flush()
        time.sleep(0.5)  # let the client take the headers first, so the reset hits the body
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def send_large(self, lines):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(lines * len(LARGE_LINE) + len(LARGE_TAIL)))
        self.end_headers()
        block = LARGE_LINE * 1024
        while lines >= 1024:
            self.wfile.write(block)
            lines -= 1024
        self.wfile.write(LARGE_LINE * lines + LARGE_TAIL)

    def do_GET(self):
        note_request()
        url = urlsplit(self.path)
        if url.path == "/echo":
            body = parse_qs(url.query, keep_blank_values=True).get("body", [""])[0]
            self.send_body(200, body.encode("latin-1"))
        elif url.path == "/empty":
            self.send_body(200, b"")
        elif url.path.startswith("/status/"):
            code = int(url.path[len("/status/"):])
            if code == 304:
                self.send_response(304)
                self.end_headers()
            else:
                self.send_body(code, b"status body\r\n")
        elif url.path == "/cut":
            self.send_body(200, b"x" * 100, length=1000)
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/stall":
            time.sleep(IDLE_LIMIT_SECONDS)
        elif url.path == "/stall-body":
            self.send_body(200, b"x" * 10, length=1000)
            self.wfile.flush()
            time.sleep(IDLE_LIMIT_SECONDS)
        elif url.path == "/garbage":
            self.wfile.write(GARBAGE)
            self.close_connection = True
        elif url.path == "/cut-chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"64\r\n" + b"x" * 100 + b"\r\n")
            self.close_connection = True
        elif url.path == "/cut-reset":
            self.send_body(200, b"x" * 100, length=1000)
            self.reset_connection()
        elif url.path == "/large":
            self.send_large(int(parse_qs(url.query).get("lines", ["0"])[0]))
        elif url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", parse_qs(url.query).get("to", ["/"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/redirect-loop":
            self.send_response(302)
            self.send_header("Location", "/redirect-loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/bad-status":
            self.wfile.write(b"HTTP/1.1 abc Strange\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
            self.close_connection = True
        else:
            self.send_body(404, b"no such path\r\n")


def main():
    port_file = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    announce_and_wait(port_file, [server.server_address[1], os.getpid()])


if __name__ == "__main__":
    main()
