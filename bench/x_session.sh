# shellcheck shell=bash
# The private X session of the benchmark scripts (run.sh, link_bench.sh). Sourced, not run;
# needs BIN (the benchmarks' bin folder) and a log function.

# begin_bench_session NAME: makes the samples folder WORK, ends what the script starts
# (STARTED_PIDS, the X server last) when it exits, and clears the surrounding desktop's
# variables, which must not steer the programs or the tools.
begin_bench_session() {
    WORK="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
    STARTED_PIDS=()
    trap end_bench_session EXIT
    unset WAYLAND_DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE \
        DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID SESSION_MANAGER \
        DBUS_SESSION_BUS_ADDRESS BROWSER DEFAULT_BROWSER QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR \
        QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    export QT_QPA_PLATFORM=xcb
}

# Ends what the script started, by process id, the X server last.
end_bench_session() {
    local index
    for ((index = ${#STARTED_PIDS[@]} - 1; index >= 0; index--)); do
        kill "${STARTED_PIDS[index]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}

# start_bench_display: Xvfb (1280×1024) and openbox, DISPLAY exported once openbox manages
# windows.
start_bench_display() {
    mkdir -p "$WORK/openbox"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    STARTED_PIDS+=($!)
    for _ in $(seq 150); do
        grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^[0-9]' "$WORK/display" || { log "Xvfb did not start"; exit 1; }
    DISPLAY=":$(head -n1 "$WORK/display")"
    export DISPLAY
    XDG_CONFIG_HOME="$WORK/openbox" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    STARTED_PIDS+=($!)
    "$BIN/bench_wm_probe" 15000 || { log "openbox manages no windows"; exit 1; }
}
