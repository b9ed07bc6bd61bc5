#!/usr/bin/env python3
"""Serves, on 127.0.0.1, the page that runs the browser extension's address check in a browser
(address_check_page.html at /, the extension's web_address.js and the table of addresses at
/table.json), prints the port it listens on, then each body posted to /verdicts on a line of
its own. Anything else the browser asks for is answered 404 and named on standard error.

Usage: address_check_server.py PAGE SCRIPT TABLE"""

import http.server
import sys

FILES = {
    "/": (sys.argv[1], "text/html; charset=utf-8"),
    "/web_address.js": (sys.argv[2], "text/javascript; charset=utf-8"),
    "/table.json": (sys.argv[3], "application/json"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path not in FILES:
            print(f"address check: unexpected request for {self.path}", file=sys.stderr)
            self.answer(404)
            return
        path, content_type = FILES[self.path]
        with open(path, "rb") as file:
            self.answer(200, file.read(), content_type)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.answer(204)
        if self.path == "/verdicts":
            sys.stdout.buffer.write(body.replace(b"\n", b" ") + b"\n")
            sys.stdout.flush()

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
