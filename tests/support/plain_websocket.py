"""A WebSocket client spoken with Python's standard library alone, enough for a browser's
remote protocols (Chromium's DevTools, Firefox's WebDriver BiDi) on 127.0.0.1: one connection,
JSON messages in text frames, masked as a client must.

    connection = plain_websocket.connect(port, "/session", timeout=20)
    plain_websocket.send(connection, {"id": 1, "method": "session.new", "params": {}})
    reply = plain_websocket.receive(connection)
"""

import base64
import json
import os
import socket
import struct


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise EOFError("the browser closed the connection")
        data += piece
    return data


def connect(port, path, timeout):
    """The connection to ws://127.0.0.1:PORT/PATH once the browser has accepted the upgrade;
    exits with the browser's answer when it refuses."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=timeout)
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


def send(connection, message):
    """Sends the message as JSON in one masked text frame."""
    payload = json.dumps(message).encode()
    mask = os.urandom(4)
    header = bytes([0x81])
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    else:
        header += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
    masked = bytes(byte ^ mask[index % 4] for index, byte in enumerate(payload))
    connection.sendall(header + mask + masked)


def receive(connection):
    """The next frame's JSON message."""
    _, second = read_exactly(connection, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack("!H", read_exactly(connection, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(connection, 8))[0]
    return json.loads(read_exactly(connection, length))
