#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the browser tests and bench/link_bench.sh: prints the port it
listens on, then the target of every GET request exactly as the browser sent it, one per line
(http.server reads the request line as Latin-1, so encoding it back gives its bytes unchanged).
Given a file, it also appends "<CLOCK_MONOTONIC nanoseconds> <target>" to it for each request,
stamped as the request arrives, in one write (the form bench_click_handoff reads). Every page
is a small HTML page without a favicon, so each load makes exactly one request."""

import http.server
import os
import sys
import time

STAMPED_LOG = sys.argv[1] if len(sys.argv) > 1 else None
PAGE = (b"<!DOCTYPE html><html><head><title>page</title>"
        b"<link rel=\"icon\" href=\"data:,\"></head><body>page</body></html>")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        stamp = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        target = self.path.encode("latin-1")
        if STAMPED_LOG:
            descriptor = os.open(STAMPED_LOG, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
            os.write(descriptor, str(stamp).encode() + b" " + target + b"\n")
            os.close(descriptor)
        sys.stdout.buffer.write(target + b"\n")
        sys.stdout.flush()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
