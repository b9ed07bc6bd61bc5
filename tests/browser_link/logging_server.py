#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the browser tests: prints the port it listens on, then the
target of every GET request exactly as the browser sent it, one per line. Every page is a
small HTML page without a favicon, so each load makes exactly one request."""

import http.server
import sys

PAGE = (b"<!DOCTYPE html><html><head><title>page</title>"
        b"<link rel=\"icon\" href=\"data:,\"></head><body>page</body></html>")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        sys.stdout.buffer.write(self.path.encode("latin-1") + b"\n")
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
