#!/usr/bin/env python3
"""Fails on an include that runs up the program's layers.

Reads every #include of the program's folders, finds the folder of the file it names and checks
that the including folder stands on it. Usage: check_layers.py SOURCE_ROOT
"""

import pathlib
import re
import sys

# Rooms by level, bottom up; a room includes only from its own level or below. The rooms of
# main_window/ sit above everything else, in the order their includes make them: the process
# and the load-time layout are the lowest, the widgets stand on them, the number choice, the
# bar's placement and the commands stand on the widgets, and the window's own files
# (frm_main.*, main.cpp, ...) are the top, included by none of its rooms.
LEVELS = {
    "address": 0,
    "resources": 0,
    "platform": 1,
    "local_ipc": 2,
    "system_components": 3,
    "splash_window": 4,
    "main_window/process": 5,
    "main_window/layout": 5,
    "main_window/widgets": 6,
    "main_window/number_choice": 7,
    "main_window/bar_placement": 7,
    "main_window/commands": 7,
    "main_window": 8,
}

# The browser link's host stands beside the program, on the socket room and platform/ only;
# nothing of the program includes it.
LINK = "browser_link"
LINK_STANDS_ON = {LINK, "local_ipc", "platform", "address", "resources"}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def room_of(relative):
    """The room of a path relative to the source root: the longest room name it lies in."""
    parts = relative.parts[:-1]
    for length in range(len(parts), 0, -1):
        name = "/".join(parts[:length])
        if name in LEVELS or name == LINK:
            return name
    return None


def allowed(includer, included):
    if includer == LINK:
        return included in LINK_STANDS_ON
    if included == LINK:
        return False
    return LEVELS[included] <= LEVELS[includer]


def layer_name(room):
    return "beside the program" if room == LINK else f"level {LEVELS[room]}"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_layers.py SOURCE_ROOT")
    root = pathlib.Path(sys.argv[1]).resolve()
    sources = []
    for top in sorted(set(name.split("/")[0] for name in LEVELS) | {LINK}):
        folder = root / top
        if not folder.is_dir():
            sys.exit(f"check_layers: {folder} is missing; the table of rooms is out of date")
        sources += [p for p in sorted(folder.rglob("*")) if p.suffix in SOURCE_SUFFIXES]

    by_name = {}
    for path in sources:
        by_name.setdefault(path.name, []).append(path)

    faults = []
    checked = 0
    for path in sources:
        relative = path.relative_to(root)
        includer = room_of(relative)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            candidates = [c for c in by_name.get(pathlib.PurePath(name).name, [])
                          if c.as_posix().endswith("/" + name)]
            where = f"{relative}:{number}: {name}"
            if not candidates:
                # An angle include of no file of ours is the system's or Qt's.
                if quoted:
                    faults.append(f"{where}: names no file of the program's folders")
                continue
            if len(candidates) > 1:
                names = ", ".join(str(c.relative_to(root)) for c in candidates)
                faults.append(f"{where}: ambiguous, could be {names}")
                continue
            target = candidates[0].relative_to(root)
            included = room_of(target)
            checked += 1
            if not allowed(includer, included):
                faults.append(f"{where} is {target} ({included}/, {layer_name(included)}), "
                              f"above {includer}/ ({layer_name(includer)})")

    if faults:
        print(f"{len(faults)} include(s) break the layers:")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"{checked} includes of {len(sources)} files, none runs up")
    return 0


if __name__ == "__main__":
    sys.exit(main())
