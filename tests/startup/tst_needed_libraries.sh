#!/usr/bin/env bash
# The start-up guard: fails when the program or its component library names a shared library in
# its NEEDED list (readelf -d) that needed_libraries.txt beside this script does not list. Each
# library there is loaded and relocated at every start before the splash shows, so a new one
# must be chosen on purpose, with its reason written down, not come in with a convenience.
#     tst_needed_libraries.sh PROGRAM COMPONENT_LIBRARY
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
allowed_list="$here/needed_libraries.txt"

if ! command -v readelf >/dev/null; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: readelf (binutils) is not installed (CI is set: this is a failure)" >&2
        exit 1
    fi
    echo "SKIP: readelf (binutils) is not installed"
    exit 77
fi

# The names on the list: the first word of each line that is no comment.
allowed="$(sed -e 's/#.*//' "$allowed_list" | awk 'NF { print $1 }')"

status=0
for file in "$@"; do
    [ -f "$file" ] || { echo "FAIL: $file does not exist" >&2; exit 1; }
    needed="$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')"
    [ -n "$needed" ] || { echo "FAIL: $file names no library at all; is it a program?" >&2; exit 1; }
    while read -r library; do
        if ! grep -qxF "$library" <<<"$allowed"; then
            echo "FAIL: $(basename "$file") needs $library, which $(basename "$allowed_list") does not list" >&2
            status=1
        fi
    done <<<"$needed"
    echo "$(basename "$file"): $(tr '\n' ' ' <<<"$needed")"
done
exit "$status"
