#!/usr/bin/env python3
"""Prints the address of every page (tab) that the browser's DevTools endpoint on
127.0.0.1:PORT lists, one per line."""

import json
import sys
import urllib.request

with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/json/list", timeout=10) as answer:
    for target in json.load(answer):
        if target.get("type") == "page":
            print(target["url"])
