#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the page search's tests and bench/run.sh: a numbered series
with gaps and answers of every kind, over HTTP and, given certificates, over HTTPS; or, with
--proxy, a forward proxy for HTTP (and CONNECT for HTTPS).

    series_server.py [--tls NAME CERTIFICATE KEY]...
    series_server.py --proxy

It prints one JSON line with its ports ({"http": 41234, "NAME": 41235} or {"proxy": 41236}),
then one JSON line for each request as it arrives (before it is answered) and for each
connection as it ends:
    {"event": "request", "listener": "http", "connection": 3, "method": "HEAD",
     "target": "/series/img004.jpg", "headers": {"user-agent": "...", ...}}
    {"event": "closed", "listener": "http", "connection": 3}
    {"event": "body cut", "listener": "http", "connection": 4}   (the client left mid-body)
Targets are logged as the client sent them (read as Latin-1, so their bytes are unchanged);
header names are in lower case.

What it serves:
    /series/imgNNN.jpg   200 for NNN in PRESENT, 404 for any other number
    /status/CODE/...     CODE
    /redirect/N/REST     302 to /redirect/N-1/REST, and from /redirect/0/REST to /REST
    /nohead/CODE/GET/... CODE (405 or 501) to HEAD; GET to GET, with a body of 64 MiB that is
                         sent as long as the client takes it
    /silent/...          nothing, until the client goes
    /slow/MS/CODE/...    CODE after MS milliseconds
    /cookie/CODE/...     CODE with a cookie (Set-Cookie)
"""

import http.client
import http.server
import json
import select
import socket
import ssl
import sys
import threading
import time

PRESENT = {1, 2, 3, 7, 20}
PAGE = b"<!DOCTYPE html><title>page</title>"
LARGE_BODY = 64 * 1024 * 1024
LOG_LOCK = threading.Lock()


def log(**entry):
    with LOG_LOCK:
        sys.stdout.write(json.dumps(entry) + "\n")
        sys.stdout.flush()


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.value = 0

    def next(self):
        with self.lock:
            self.value += 1
            return self.value


CONNECTIONS = Counter()


class LoggingHandler(http.server.BaseHTTPRequestHandler):
    """Counts its connections, logs their requests and their ends."""

    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_id = CONNECTIONS.next()

    def handle(self):
        try:
            super().handle()
        except OSError:
            # A TLS handshake the client refused, a connection reset: the connection ends.
            self.close_connection = True

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        log(event="closed", listener=self.server.name, connection=self.connection_id)

    def log_request_arrival(self):
        log(event="request", listener=self.server.name, connection=self.connection_id,
            method=self.command, target=self.path,
            headers={name.lower(): value for name, value in self.headers.items()})

    def log_message(self, *arguments):
        pass

    def answer(self, code, body=b"", headers=()):
        """Answers with the status and, but for HEAD, the body; the length is always told."""
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


class SeriesHandler(LoggingHandler):
    def do_HEAD(self):
        self.serve()

    def do_GET(self):
        self.serve()

    def serve(self):
        self.log_request_arrival()
        parts = self.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        try:
            if kind == "series":
                number = int(parts[2][len("img"):-len(".jpg")])
                self.answer(200 if number in PRESENT else 404, PAGE)
            elif kind == "status":
                self.answer(int(parts[2]), PAGE)
            elif kind == "redirect":
                hops = int(parts[2])
                rest = "/".join(parts[3:])
                target = "/redirect/%d/%s" % (hops - 1, rest) if hops > 0 else "/" + rest
                self.answer(302, headers=[("Location", target)])
            elif kind == "nohead":
                if self.command == "HEAD":
                    self.answer(int(parts[2]))
                else:
                    self.send_large_page(int(parts[3]))
            elif kind == "silent":
                # Waits for the client to close the connection.
                self.rfile.read(1)
                self.close_connection = True
            elif kind == "slow":
                time.sleep(int(parts[2]) / 1000)
                self.answer(int(parts[3]), PAGE)
            elif kind == "cookie":
                self.answer(int(parts[2]), PAGE, [("Set-Cookie", "visitor=1; Path=/")])
            else:
                self.answer(400, PAGE)
        except (ValueError, IndexError):
            self.answer(400, PAGE)

    def send_large_page(self, code):
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(LARGE_BODY))
        self.end_headers()
        chunk = b"x" * 65536
        try:
            for _ in range(LARGE_BODY // len(chunk)):
                self.wfile.write(chunk)
        except OSError:
            log(event="body cut", listener=self.server.name, connection=self.connection_id)
            self.close_connection = True


class ProxyHandler(LoggingHandler):
    """Forwards each request to the server its absolute target names, on a new connection,
    and relays the answer; CONNECT opens a tunnel."""

    def do_HEAD(self):
        self.forward()

    def do_GET(self):
        self.forward()

    def forward(self):
        self.log_request_arrival()
        address = http.client.urlsplit(self.path)
        upstream = http.client.HTTPConnection(address.hostname, address.port or 80, timeout=30)
        path = address.path + ("?" + address.query if address.query else "")
        headers = {name: value for name, value in self.headers.items()
                   if name.lower() not in ("proxy-connection", "connection")}
        upstream.request(self.command, path, headers=headers)
        response = upstream.getresponse()
        body = response.read()
        self.send_response(response.status)
        for name, value in response.getheaders():
            if name.lower() not in ("connection", "keep-alive", "transfer-encoding"):
                self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        upstream.close()

    def do_CONNECT(self):
        self.log_request_arrival()
        host, port = self.path.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)), timeout=30)
        self.send_response(200)
        self.end_headers()
        self.wfile.flush()
        ends = [self.connection, upstream]
        while True:
            readable, _, _ = select.select(ends, [], [])
            for end in readable:
                data = end.recv(65536)
                if not data:
                    upstream.close()
                    self.close_connection = True
                    return
                (upstream if end is self.connection else self.connection).sendall(data)


def listen(name, handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.name = name
    if context:
        # The handshake runs in the connection's own thread, at its first read, so that a
        # client refusing the certificate ends only its own connection.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    return server


def main(arguments):
    servers = []
    if arguments == ["--proxy"]:
        servers.append(listen("proxy", ProxyHandler))
    else:
        servers.append(listen("http", SeriesHandler))
        while arguments:
            if arguments[0] != "--tls" or len(arguments) < 4:
                sys.exit("usage: series_server.py [--tls NAME CERTIFICATE KEY]... | --proxy")
            name, certificate, key = arguments[1:4]
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate, key)
            servers.append(listen(name, SeriesHandler, context))
            arguments = arguments[4:]
    log(**{server.name: server.server_address[1] for server in servers})
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
