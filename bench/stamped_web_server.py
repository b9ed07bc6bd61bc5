#!/usr/bin/env python3
"""A web server on 127.0.0.1 for link_bench.sh: prints its port, then appends one line per GET
request to the file named by its argument, "<CLOCK_MONOTONIC nanoseconds> <target>", in a
single write, taken as the request arrives (the form bench_click_handoff reads)."""

import http.server
import os
import sys
import time

LOG = sys.argv[1]
PAGE = (b"<!DOCTYPE html><html><head><title>page</title>"
        b"<link rel=\"icon\" href=\"data:,\"></head><body>page</body></html>")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        stamp = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        line = f"{stamp} {self.path}\n".encode("latin-1")
        descriptor = os.open(LOG, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        os.write(descriptor, line)
        os.close(descriptor)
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
