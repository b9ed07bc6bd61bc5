#!/usr/bin/env bash
# Draws the README's pictures from the real program: starts Varnatel on a private Xvfb with
# openbox, a set address and private XDG folders (nothing of the user's is read or written),
# and writes docs/main-window.png (the main window with its frame) and docs/message-bar.png (the
# same window showing, in its message bar, the outcome of a NEXT on an address whose number is not
# in front of the file name's extension).
# Rerun it whenever a window changes. The user's language settings (LANG, LANGUAGE) pass through,
# so LANGUAGE=ja LANG=ja_JP.UTF-8 draws the Japanese window.
#     scripts/screenshots.sh [OUTPUT_FOLDER]        (default: docs)
# BUILD names the build folder (default build/release, configured and built when needed);
# SCALE sets QT_SCALE_FACTOR for a high-DPI look (default 1).
source "$(dirname "$0")/common.sh"

OUTPUT="$(realpath -m "${1:-$ROOT/docs}")"
BUILD="${BUILD:-$ROOT/build/release}"
SCALE="${SCALE:-1}"
ADDRESS="https://example.com/photos/img007.jpg"
NUMBER_ELSEWHERE_ADDRESS="https://example.com/photos/view.php?id=41"
# How long the program may take to show its main window (the splash alone shows 2.6 s).
WINDOW_TIMEOUT_S=60

install_missing "${BUILD_PACKAGES[@]}" xvfb xauth openbox xdotool x11-utils imagemagick
if [ ! -x "$BUILD/bin/varnatel" ]; then
    configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build "$BUILD" --parallel "$JOBS" --target varnatel tovrane_system
fi
mkdir -p "$OUTPUT"

WORK="$(mktemp -d)"
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

# Private folders, and an xdg-open that only notes the address, so that no browser starts.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
export XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrane" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$WORK/bin"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$WORK" > "$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"
printf '[SYSTEM]\nTEXT-WIDTH=5500\nWEB-ADDRESS=%s\n[PLACEMENT]\nLEFT=40\nTOP=40\n' "$ADDRESS" \
    > "$XDG_CONFIG_HOME/Tovrane/Varnatel.ini"

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
started+=("$!")
until [ -s "$WORK/display" ]; do
    kill -0 "${started[0]}" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$WORK/display")"
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
started+=("$!")

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$SCALE" "$BUILD/bin/varnatel" >"$WORK/varnatel.log" 2>&1 &
started+=("$!")
deadline=$((SECONDS + WINDOW_TIMEOUT_S))
until window="$(xdotool search --onlyvisible --name '^Varnatel Ver:' 2>/dev/null | head -n 1)" \
    && [ -n "$window" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "The main window did not appear within ${WINDOW_TIMEOUT_S} s:" >&2
        cat "$WORK/varnatel.log" >&2
        exit 1
    fi
    sleep 0.2
done
# The pointer out of the way, the window active and painted.
xdotool mousemove 1270 710
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1

# Writes the window with its window manager's frame, cropped from the screen, as a small PNG.
capture() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$window" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print x, y, w, h}')
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *//p' | tr -d ',')
    local geometry="$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
    import -window root -crop "$geometry" +repage -strip -define png:compression-level=9 "$1"
    echo "Wrote $1 ($(stat -c %s "$1") bytes, $geometry)"
}

capture "$OUTPUT/main-window.png"

# An address without a number in front of its extension, then NEXT: the message bar shows.
# Real (XTEST) key presses into the active window: the box has the focus from the start.
xdotool key ctrl+a
xdotool type --delay 5 "$NUMBER_ELSEWHERE_ADDRESS"
xdotool key alt+Right
sleep 1
capture "$OUTPUT/message-bar.png"

if [ -s "$WORK/opened" ]; then
    echo "Opened by mistake: $(cat "$WORK/opened")" >&2
    exit 1
fi
