#!/usr/bin/env python3
"""Prints the address of every tab of the Firefox whose WebDriver BiDi endpoint listens on
127.0.0.1:PORT, one per line: session.new, then browsingContext.getTree, over a WebSocket
spoken with the standard library alone."""

import base64
import json
import os
import socket
import struct
import sys


def send(connection, message):
    payload = json.dumps(message).encode()
    mask = os.urandom(4)
    header = bytes([0x81])
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    else:
        header += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
    masked = bytes(byte ^ mask[index % 4] for index, byte in enumerate(payload))
    connection.sendall(header + mask + masked)


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise EOFError("the browser closed the connection")
        data += piece
    return data


def receive(connection):
    first, second = read_exactly(connection, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack("!H", read_exactly(connection, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(connection, 8))[0]
    return json.loads(read_exactly(connection, length))


def answer(connection, message):
    send(connection, message)
    while True:
        reply = receive(connection)
        if reply.get("id") == message["id"]:
            if reply.get("type") == "error":
                raise RuntimeError(reply)
            return reply["result"]


port = int(sys.argv[1])
connection = socket.create_connection(("127.0.0.1", port), timeout=20)
key = base64.b64encode(os.urandom(16)).decode()
connection.sendall((f"GET /session HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                    f"Upgrade: websocket\r\nConnection: Upgrade\r\n"
                    f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
handshake = b""
while b"\r\n\r\n" not in handshake:
    handshake += read_exactly(connection, 1)
if b" 101 " not in handshake.split(b"\r\n")[0]:
    raise SystemExit(handshake.decode(errors="replace"))
answer(connection, {"id": 1, "method": "session.new", "params": {"capabilities": {}}})
tree = answer(connection, {"id": 2, "method": "browsingContext.getTree",
                           "params": {"maxDepth": 0}})
for context in tree["contexts"]:
    print(context["url"])
answer(connection, {"id": 3, "method": "session.end", "params": {}})
