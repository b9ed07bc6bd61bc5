#!/usr/bin/env python3
"""Row 11's floor, for bench/link_bench.sh: the browser loading an address into a tab of its own
accord, with nothing of Varnatel's between. Asks the Chromium whose DevTools listen on
127.0.0.1:PORT to navigate its first page target (Page.navigate, over a WebSocket spoken with the
standard library alone) to BASE/floor/imgNNNN.html, COUNT times, PAUSE_MS apart, and prints for
each how long it took from just before the command went out to the request's arrival at the
logging web server, whose stamped LOG (tests/support/logging_server.py) it reads; both moments
are on CLOCK_MONOTONIC. "lost" when no request came within two seconds.

    devtools_navigate.py PORT BASE LOG COUNT PAUSE_MS
"""

import base64
import json
import os
import socket
import struct
import sys
import time
import urllib.request

TIMEOUT_NS = 2_000_000_000


def send(connection, message):
    payload = json.dumps(message).encode()
    mask = os.urandom(4)
    header = bytes([0x81])
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    else:
        header += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
    connection.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise EOFError("the browser closed the connection")
        data += piece
    return data


def receive(connection):
    _, second = read_exactly(connection, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack("!H", read_exactly(connection, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(connection, 8))[0]
    return json.loads(read_exactly(connection, length))


def open_page(port):
    targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
    page = next(target for target in targets if target["type"] == "page")
    path = page["webSocketDebuggerUrl"].split(str(port), 1)[1]
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    key = base64.b64encode(os.urandom(16)).decode()
    connection.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                        f"Upgrade: websocket\r\nConnection: Upgrade\r\n"
                        f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    handshake = b""
    while b"\r\n\r\n" not in handshake:
        handshake += read_exactly(connection, 1)
    if b" 101 " not in handshake.split(b"\r\n")[0]:
        raise SystemExit(handshake.decode(errors="replace"))
    return connection


def arrival(log, target, since):
    """The stamp of the first request for target in the log, waiting for it up to two seconds."""
    deadline = time.clock_gettime_ns(time.CLOCK_MONOTONIC) + TIMEOUT_NS
    while time.clock_gettime_ns(time.CLOCK_MONOTONIC) < deadline:
        with open(log, "rb") as lines:
            for line in lines:
                stamp, _, seen = line.rstrip(b"\n").partition(b" ")
                if seen == target and int(stamp) >= since:
                    return int(stamp)
        time.sleep(0.005)
    return None


def main():
    port, base, log, count, pause_ms = (int(sys.argv[1]), sys.argv[2], sys.argv[3],
                                        int(sys.argv[4]), int(sys.argv[5]))
    connection = open_page(port)
    for step in range(1, count + 1):
        path = f"/floor/img{step:04d}.html"
        started = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        send(connection, {"id": step, "method": "Page.navigate", "params": {"url": base + path}})
        came = arrival(log, path.encode(), started)
        print("lost" if came is None else f"{(came - started) / 1e6:.3f}", flush=True)
        while receive(connection).get("id") != step:
            pass
        time.sleep(pause_ms / 1000)


main()
