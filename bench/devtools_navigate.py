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

import json
import os
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from plain_websocket import connect, receive, send  # noqa: E402

TIMEOUT_NS = 2_000_000_000


def open_page(port):
    targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
    page = next(target for target in targets if target["type"] == "page")
    path = page["webSocketDebuggerUrl"].split(str(port), 1)[1]
    return connect(port, path, timeout=10)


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
