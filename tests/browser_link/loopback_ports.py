#!/usr/bin/env python3
"""Listens on 127.0.0.1 and ::1 at each port given, for the addresses of the table of web
addresses (tests/system_components/web_addresses.json), which name this machine on the ports a
browser takes for them: prints "ready" once it listens, then one line "<port> <first line>" for
every connection a browser makes, with the first line it sent ("-" when it sent none), and
answers an HTTP request with a small page that asks for no favicon. A TLS greeting (https) is
not answered: the connection alone shows that the browser went for the address.

    loopback_ports.py 80 8443 65535
"""

import socket
import sys
import threading

PAGE = (b"<!DOCTYPE html><html><head><title>page</title>"
        b"<link rel=\"icon\" href=\"data:,\"></head><body>page</body></html>")
lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.buffer.write(line + b"\n")
        sys.stdout.flush()


def serve(connection, port):
    with connection:
        connection.settimeout(10)
        try:
            first = connection.recv(65536)
        except OSError:
            first = b""
        line = first.split(b"\r\n", 1)[0] if first else b"-"
        say(str(port).encode() + b" " + (line if line.isascii() else repr(line).encode()))
        if first.startswith(b"GET "):
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                               b"Cache-Control: no-store\r\nConnection: close\r\n"
                               b"Content-Length: " + str(len(PAGE)).encode() + b"\r\n\r\n" + PAGE)


def listen(family, host, port):
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        server.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    server.bind((host, port))
    server.listen(64)
    return server


def accept(server, port):
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection, port), daemon=True).start()


servers = []
for port in map(int, sys.argv[1:]):
    servers.append((listen(socket.AF_INET, "127.0.0.1", port), port))
    servers.append((listen(socket.AF_INET6, "::1", port), port))
for server, port in servers:
    threading.Thread(target=accept, args=(server, port), daemon=True).start()
say(b"ready")
threading.Event().wait()
