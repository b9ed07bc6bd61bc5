#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the browser tests and bench/link_bench.sh: prints the port it
listens on, then the target of every GET request exactly as the browser sent it, one per line
(http.server reads the request line as Latin-1, so encoding it back gives its bytes unchanged).
Given a file, it also appends "<CLOCK_MONOTONIC nanoseconds> <target>" to it for each request,
stamped as the request arrives, in one write (the form bench_click_handoff reads). Every page
is a small HTML page without a favicon, so each load makes exactly one request.

A few first folders of the path answer otherwise, for the loads that end without a page:
  /nothing/...   204 No Content: the browser stays at the page before
  /download/...  a file to save (Content-Disposition: attachment)
  /hold/...      no answer until the browser gives the request up (a load the user stops);
                 then the target is printed once more with "#gone" after it (a target never
                 holds a fragment)
  /long/N/...    a page that makes its own address N characters long (history.replaceState)
"""

import http.server
import os
import select
import sys
import time

STAMPED_LOG = sys.argv[1] if len(sys.argv) > 1 else None
PAGE = (b"<!DOCTYPE html><html><head><title>page</title>"
        b"<link rel=\"icon\" href=\"data:,\"></head><body>page</body></html>")
LONG_PAGE = ("<!DOCTYPE html><html><head><title>long</title><link rel=\"icon\" href=\"data:,\">"
             "</head><body><script>const n = {length};"
             "history.replaceState(null, \"\", location.pathname + \"?\" + "
             "\"a\".repeat(Math.max(0, n - location.href.length - 1)));</script></body></html>")
# How long a held request waits for the browser to give it up.
HOLD_SECONDS = 300


def say(line):
    sys.stdout.buffer.write(line + b"\n")
    sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        stamp = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        target = self.path.encode("latin-1")
        if STAMPED_LOG:
            descriptor = os.open(STAMPED_LOG, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
            os.write(descriptor, str(stamp).encode() + b" " + target + b"\n")
            os.close(descriptor)
        say(target)
        folders = self.path.split("/")
        first = folders[1] if len(folders) > 2 else ""
        if first == "nothing":
            self.send_response(204)
            self.end_headers()
        elif first == "download":
            self.answer(b"saved, not shown\n", "application/octet-stream",
                        [("Content-Disposition", "attachment; filename=\"varnatel-test.bin\"")])
        elif first == "hold":
            # The browser closes the connection when the load is stopped.
            select.select([self.connection], [], [], HOLD_SECONDS)
            say(target + b"#gone")
            self.close_connection = True
        elif first == "long" and len(folders) > 3 and folders[2].isdigit():
            self.answer(LONG_PAGE.format(length=int(folders[2])).encode(), "text/html")
        else:
            self.answer(PAGE, "text/html")

    def answer(self, body, content_type, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
