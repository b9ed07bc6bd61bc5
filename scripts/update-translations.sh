#!/usr/bin/env bash
# Brings the translations (translations/varnatel_*.ts) up to date with the texts in the
# program's sources: new texts come in as unfinished entries to translate, texts that are gone
# leave. Run it after adding or changing a tr() text, then fill in the unfinished entries (in
# Qt Linguist, or by hand: write the translation and drop type="unfinished").
#     scripts/update-translations.sh            updates the .ts files in place
#     scripts/update-translations.sh --check    changes nothing; fails when a .ts file is out of
#                                               date with the sources or has unfinished, obsolete
#                                               or empty entries (the build's ctest check)
# lupdate comes with Debian's qt6-l10n-tools; LUPDATE=/path/to/lupdate overrides where it is.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The folders whose texts the program shows; tests, benchmarks and tools are left out, and so
# is the browser extension's JavaScript (only C++ files are read).
SOURCES=(address browser_link local_ipc main_window platform splash_window system_components)

find_lupdate() {
    if [ -n "${LUPDATE:-}" ]; then
        echo "$LUPDATE"
    elif [ -x /usr/lib/qt6/bin/lupdate ]; then
        echo /usr/lib/qt6/bin/lupdate
    else
        command -v lupdate || true
    fi
}

# update TS_FILE: rewrites TS_FILE from the sources, keeping its translations. No line numbers
# are written, so that a .ts file changes only when a text does.
update() {
    (cd "$ROOT" && "$lupdate" -silent -no-obsolete -locations none -extensions cpp,h "${SOURCES[@]}" -ts "$1")
}

# check TS_FILE: true when TS_FILE is current and every entry is translated.
check() {
    local ts="$1" copy status=0
    copy="$scratch/$(basename "$ts")"
    cp "$ts" "$copy"
    update "$copy"
    if ! diff -u "$ts" "$copy"; then
        echo "FAIL: $ts is out of date with the sources (- as committed, + from the sources);" \
             "run scripts/update-translations.sh and translate the new entries" >&2
        status=1
    fi
    if grep -nE 'type="(unfinished|obsolete|vanished)"|<translation( [^>]*)?(/>|></translation>)' \
        "$ts" >&2; then
        echo "FAIL: $ts has unfinished, obsolete or empty entries (listed above)" >&2
        status=1
    fi
    [ "$status" -eq 0 ] && echo "ok: $ts is current and fully translated"
    return "$status"
}

lupdate="$(find_lupdate)"
if [ -z "$lupdate" ]; then
    echo "lupdate not found: install qt6-l10n-tools" >&2
    # Exit status 77: CTest reports the check as skipped, except under CI.
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi

if [ "${1:-}" = --check ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    status=0
    for ts in "$ROOT"/translations/varnatel_*.ts; do
        check "$ts" || status=1
    done
    exit "$status"
fi

for ts in "$ROOT"/translations/varnatel_*.ts; do
    update "$ts"
    echo "updated: ${ts#"$ROOT"/}"
done
