#!/usr/bin/env python3
"""Prints the address of every tab of the Firefox whose WebDriver BiDi endpoint listens on
127.0.0.1:PORT, one per line: session.new, then browsingContext.getTree, over a WebSocket
spoken with the standard library alone (tests/support/plain_websocket.py)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from plain_websocket import connect, receive, send  # noqa: E402


def answer(connection, message):
    send(connection, message)
    while True:
        reply = receive(connection)
        if reply.get("id") == message["id"]:
            if reply.get("type") == "error":
                raise RuntimeError(reply)
            return reply["result"]


connection = connect(int(sys.argv[1]), "/session", timeout=20)
answer(connection, {"id": 1, "method": "session.new", "params": {"capabilities": {}}})
tree = answer(connection, {"id": 2, "method": "browsingContext.getTree",
                           "params": {"maxDepth": 0}})
for context in tree["contexts"]:
    print(context["url"])
answer(connection, {"id": 3, "method": "session.end", "params": {}})
