#!/usr/bin/env bash
# Row 11 of bench/README.md, on its own: click on NEXT (the button's release) → the browser's
# request for the address at a local web server, with the browser link and through xdg-open,
# both against the same running Chromium in one run:
#   - with the link: Varnatel and Chromium share the runtime folder where the link's host
#     listens, so NEXT hands the address to the extension, which loads it into one tab;
#   - through xdg-open: a second Varnatel with a runtime folder of its own finds no host and
#     starts the real xdg-open, which runs Chromium (the default browser through a desktop file
#     and mimeapps.list), which passes the address to the running Chromium: a new tab.
# The request's stamp is taken by the server as it arrives (tests/support/
# logging_server.py), the release's by bench_click_handoff through the X RECORD extension,
# both on CLOCK_MONOTONIC.
#     bench/link_bench.sh            CLICKS [20], PAUSE_MS [1500] between clicks
# It installs what is missing and builds what it runs (the Release build with the benchmarks in
# BUILD [build/bench], as bench/run.sh does), then runs itself in a network namespace with only
# the loopback interface (tests/support/loopback_only.sh, as root), so that Chromium sends
# nothing beyond this machine.
# shellcheck source-path=SCRIPTDIR source=../scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"

CLICKS="${CLICKS:-20}"
PAUSE_MS="${PAUSE_MS:-1500}"
BUILD="${BUILD:-$ROOT/build/bench}"

# Built before the namespace is entered: apt-get needs the network.
if [ -z "${VARNATEL_LOOPBACK_ONLY:-}" ]; then
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" libbenchmark-dev \
        libxcb-record0-dev
    echo "link bench: building in $BUILD" >&2
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVARNATEL_BUILD_BENCHMARKS=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$BUILD" --target varnatel_link_benchmark --parallel "$JOBS" >/dev/null
    exec "$ROOT/tests/support/loopback_only.sh" bash "$0" "$@"
fi
BIN="$BUILD/bin"
HOST="$BUILD/lib/varnatel/varnatel-browser-link"
EXTENSION="$BUILD/share/varnatel/browser-extension"
MAIN_TITLE="Varnatel Ver:1.0"
NEXT_X=322
NEXT_Y=75

log() { echo "link bench: $*" >&2; }

# shellcheck source-path=SCRIPTDIR source=x_session.sh
source "$ROOT/bench/x_session.sh"
begin_bench_session varnatel-link-bench
export XDG_CONFIG_HOME="$WORK/config"
export XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_CONFIG_HOME/Tovrane" "$XDG_DATA_HOME/applications" "$WORK/linked" \
    "$WORK/unlinked" "$WORK/profile/NativeMessagingHosts"
chmod 700 "$WORK/linked" "$WORK/unlinked"

start_bench_display

# The web server; its standard output (the port, then the targets) goes to a file.
python3 "$ROOT/tests/support/logging_server.py" "$WORK/requests.log" >"$WORK/port" &
STARTED_PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
BASE="http://127.0.0.1:$(head -n1 "$WORK/port")"

# Chromium with the link, the default browser of xdg-open.
"$HOST" --print-chromium-manifest "$HOST" \
    >"$WORK/profile/NativeMessagingHosts/com.tovrane.varnatel.json"
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
BROWSER_FLAGS="$sandbox --user-data-dir=$WORK/profile --load-extension=$EXTENSION --no-first-run --no-default-browser-check --disable-gpu --password-store=basic --disable-component-update"
printf '[Desktop Entry]\nType=Application\nName=Bench browser\nExec=chromium %s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
    "$BROWSER_FLAGS" >"$XDG_DATA_HOME/applications/bench-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=bench-browser.desktop\nx-scheme-handler/https=bench-browser.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
# shellcheck disable=SC2086 # the flags are words
XDG_RUNTIME_DIR="$WORK/linked" chromium $BROWSER_FLAGS about:blank >"$WORK/browser.log" 2>&1 &
STARTED_PIDS+=($!)
for _ in $(seq 600); do
    compgen -G "$WORK/linked/varnatel-link-*.socket" >/dev/null && break
    sleep 0.1
done
compgen -G "$WORK/linked/varnatel-link-*.socket" >/dev/null ||
    { log "the browser did not start the link's host"; exit 1; }
log "X session on $DISPLAY, browser linked, samples in $WORK"

# measure RUNTIME OUTPUT: starts Varnatel with that runtime folder, clicks NEXT CLICKS times and
# writes the click → request times to OUTPUT.
measure() {
    local runtime="$1" output="$2" window pid
    printf '[SYSTEM]\nWEB-ADDRESS=%s/%s/img0001.html\nTEXT-WIDTH=5500\n' "$BASE" \
        "$(basename "$runtime")" >"$XDG_CONFIG_HOME/Tovrane/Varnatel.ini"
    XDG_RUNTIME_DIR="$runtime" "$BIN/varnatel" >"$WORK/varnatel.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name "^$MAIN_TITLE\$" 2>/dev/null | head -n1)" ||
            true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { log "Varnatel did not show"; exit 1; }
    timeout 10 xdotool windowactivate --sync "$window" || true
    sleep 0.5
    xdotool mousemove --window "$window" "$NEXT_X" "$NEXT_Y"
    sleep 0.3
    # Between clicks Varnatel's window takes the focus back, as a user clicking it does.
    "$BIN/bench_click_handoff" --log "$WORK/requests.log" --clicks "$CLICKS" \
        --pause-ms "$PAUSE_MS" -- sh -c "xdotool windowactivate --sync $window mousemove --window $window $NEXT_X $NEXT_Y click 1" \
        >"$output.all" || log "some clicks brought no request ($output)"
    grep -v lost "$output.all" >"$output" || true
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
}

measure "$WORK/linked" "$WORK/link"
measure "$WORK/unlinked" "$WORK/xdg_open"

figure() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f [%.1f–%.1f]", m, v[1], v[NR] }'
}
echo "| 11 | click on NEXT (button release) → the browser's request, with the link ($(wc -l <"$WORK/link") of $CLICKS clicks) | $(figure "$WORK/link") | through xdg-open ($(wc -l <"$WORK/xdg_open") of $CLICKS): $(figure "$WORK/xdg_open") |"
log "load average $(cut -d' ' -f1-3 /proc/loadavg); raw samples in $WORK"
