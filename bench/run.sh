#!/usr/bin/env bash
# Measures Varnatel's performance and prints one table (Markdown) with the median and the
# range [min–max] of each figure beside its reference, measured in the same run:
#   1. start-up: exec → splash mapped, against a bare Qt Widgets window (exec → mapped) and
#      against the fair floor, the same window showing the splash's Japanese line in the
#      splash's face; and splash unmapped → main window mapped;
#   2. resident memory, idle with the main window shown, against the bare window and the fair
#      floor;
#   3. idle cost over 10 s (processor time and wake-ups), with the window focused (its caret
#      blinks) and not focused, against the bare window in the same states;
#   4. click on NEXT → the recording xdg-open started, against starting that recorder directly;
#   5. StepAddressNumber ns per call, against copying an address of the same length;
#   6. the splash's four tim1 ticks, against a plain precise QTimer running the same chain;
#   7. a second start while the first instance runs: exec → exit, against a program linked
#      with Qt Widgets that ends at once;
#   9. `varnatel --next` while the first instance runs: exec → the recording xdg-open started,
#      against row 7's second start (exec → exit) of the same run;
#   8. exec → main window mapped, exec → idle (shown and painted) and SIGTERM → exit with a
#      100 KB and a 10 MB address, against the same with a short address; SIGTERM comes once
#      the shown program has used under 2 ms of processor time over 500 ms.
#  10. resident memory after 100 NEXT on a 100 KB address, against the same after 1 NEXT;
#  12. a page search over ten missing pages on the tests' local web server, the first of a
#      process (the HTTP client's plugin loaded) and later ones, against one `curl -I` over the
#      same ten addresses (one connection) in the same process's run.
#
# Run by hand, on a machine as quiet as you can get it (look at `uptime`), never in CI:
#     bench/run.sh
# It installs what is missing, builds a Release build with the benchmarks in build/bench, and
# starts its own Xvfb and openbox; it touches no settings of yours. It takes about 7 minutes
# on 2 cores once built. The numbers of runs can be
# changed through the environment (defaults in brackets): RUNS_START [21], RUNS_IDLE [3],
# IDLE_SECONDS [10], CLICKS [40], RUNS_SECOND [30], RUNS_SPLASH [5], REPETITIONS [10],
# RUNS_ADDRESS [5], RUNS_SEARCH [10] (processes, each with one first search) and SEARCHES [10]
# (later searches in each).
# On a machine shared with other work, PRIORITY=-10 (as root) runs the measurement, the X
# server and the window manager at that nice value, ahead of the other work; the table says so.
# The raw samples stay in the folder named at the end.
source "$(dirname "$0")/../scripts/common.sh"

PRIORITY="${PRIORITY:-}"
RUNS_START="${RUNS_START:-21}"
RUNS_IDLE="${RUNS_IDLE:-3}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"
CLICKS="${CLICKS:-40}"
RUNS_SECOND="${RUNS_SECOND:-30}"
RUNS_SPLASH="${RUNS_SPLASH:-5}"
REPETITIONS="${REPETITIONS:-10}"
RUNS_ADDRESS="${RUNS_ADDRESS:-5}"
RUNS_SEARCH="${RUNS_SEARCH:-10}"
SEARCHES="${SEARCHES:-10}"

BUILD="$ROOT/build/bench"
BIN="$BUILD/bin"
SPLASH_TITLE="Varnatel"
MAIN_TITLE="Varnatel Ver:1.0"
BARE_TITLE="Bare Qt window"
# The centre of NEXT in the main window's client area: (267, 60), 110 × 30 pixels.
NEXT_X=322
NEXT_Y=75
FIRST_ADDRESS="https://www.example.com/gallery/img0001.jpg"

log() { echo "bench: $*" >&2; }

# ---- Install and build ----------------------------------------------------------------------

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" libbenchmark-dev libxcb-record0-dev \
    curl
log "building in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVARNATEL_BUILD_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target varnatel_benchmarks --parallel "$JOBS" >/dev/null

if [ -n "$PRIORITY" ]; then
    # Everything started from here on inherits the nice value.
    renice -n "$PRIORITY" -p $$ >/dev/null
fi

# ---- A private X session --------------------------------------------------------------------

# shellcheck source-path=SCRIPTDIR source=x_session.sh
source "$ROOT/bench/x_session.sh"
begin_bench_session varnatel-bench
export XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime"
export VARNATEL_BENCH_HANDOFF_LOG="$WORK/handoff.log"
mkdir -p "$XDG_CONFIG_HOME/Tovrane" "$XDG_RUNTIME_DIR" "$WORK/bin"
chmod 700 "$XDG_RUNTIME_DIR"
# The recording xdg-open comes first on PATH: Qt hands every address to xdg-open.
ln -s "$BIN/bench_xdg_open" "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

start_bench_display
log "X session on $DISPLAY, samples in $WORK"

# ---- Helpers --------------------------------------------------------------------------------

# Writes the settings Varnatel starts with.
reset_settings() {
    printf '[SYSTEM]\nWEB-ADDRESS=%s\nTEXT-WIDTH=5500\n' "$FIRST_ADDRESS" \
        >"$XDG_CONFIG_HOME/Tovrane/Varnatel.ini"
}

# stats FILE: "median min max count" of the numbers in FILE, one a line.
stats() {
    sort -g "$1" | awk '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "nan nan nan 0"; exit }
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.6g %.6g %.6g %d\n", m, v[1], v[NR], NR
        }'
}

# figure FILE DECIMALS: "median [min–max]" of the numbers in FILE.
figure() {
    stats "$1" | awk -v d="$2" '{ printf "%.*f [%.*f–%.*f]", d, $1, d, $2, d, $3 }'
}

# median FILE
median() { stats "$1" | awk '{ print $1 }'; }

# calc EXPRESSION: evaluates an awk expression, e.g. calc "3 / 2".
calc() { awk "BEGIN { printf \"%.6g\\n\", $1 }"; }

# meets VALUE LIMIT: "yes" when VALUE <= LIMIT, else "**no**".
meets() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "yes" : "**no**" }'; }

# The map watcher's events, "create|map|unmap TIME PROCESSOR-TIME WINDOW TITLE": event_field FILE
# EVENT TITLE FIELD prints field FIELD of the first EVENT of a window with that title.
event_field() {
    awk -v event="$2" -v title="$3" -v field="$4" '
        $1 == event { t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", t); if (t == title) { print $field; exit } }' "$1"
}

# map_time FILE EVENT TITLE: the time of the first EVENT (create, map or unmap) of that window.
map_time() { event_field "$1" "$2" "$3" 2; }

# map_processor FILE EVENT TITLE: the processor time the program had used by then.
map_processor() { event_field "$1" "$2" "$3" 3; }

# window_of FILE TITLE: the id of the window with that title that the map watcher saw.
window_of() { event_field "$1" map "$2" 4; }

# start_held OUTPUT TITLE PROGRAM...: starts PROGRAM under the map watcher, which waits until it
# ends, and returns once the window with TITLE is mapped.
start_held() {
    local output="$1" title="$2"
    shift 2
    : >"$output"
    "$BIN/bench_map_watch" --until "$title" --hold --timeout-ms 20000 -- "$@" >"$output" &
    STARTED_PIDS+=($!)
    for _ in $(seq 250); do
        grep -q '^ready$' "$output" && return 0
        grep -q '^ended' "$output" && break
        sleep 0.1
    done
    log "$title did not show: $(tr '\n' ' ' <"$output")"
    exit 1
}

# program_pid OUTPUT: the process id of the program that the map watcher started.
program_pid() { awk '$1 == "pid" { print $2; exit }' "$1"; }

# stop_held OUTPUT: ends the program that the map watcher holds and waits for the watcher.
stop_held() {
    local pid
    pid="$(program_pid "$1")"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        grep -q '^stopped' "$1" && return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# activate WINDOW: gives the window the focus and waits until the window manager did so.
activate() {
    timeout 10 xdotool windowactivate --sync "$1" 2>>"$WORK/xdotool.log" ||
        log "window $1 did not get the focus"
    sleep 0.5
}

# cpu_sample PID: "<ns on the processor> <utime+stime in ticks> <voluntary switches>", summed
# over the threads of the process.
cpu_sample() {
    local pid="$1" ns=0 switches=0 task run
    for task in /proc/"$pid"/task/*; do
        read -r run _ <"$task/schedstat"
        ns=$((ns + run))
        switches=$((switches + $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")))
    done
    # utime and stime are the 14th and 15th fields; the name in field 2 may hold spaces.
    echo "$ns $(sed 's/^.*) //' /proc/"$pid"/stat | awk '{ print $12 + $13 }') $switches"
}

# idle_cost PID BEFORE AFTER PREFIX: appends the processor seconds (from utime+stime), the
# processor milliseconds (scheduler clock) and the wake-ups between two samples to
# PREFIX.cpu_s, PREFIX.cpu_ms and PREFIX.wakeups.
idle_cost() {
    local ticks_per_second ns0 ticks0 switches0 ns1 ticks1 switches1
    ticks_per_second="$(getconf CLK_TCK)"
    read -r ns0 ticks0 switches0 <<<"$2"
    read -r ns1 ticks1 switches1 <<<"$3"
    calc "($ticks1 - $ticks0) / $ticks_per_second" >>"$4.cpu_s"
    calc "($ns1 - $ns0) / 1e6" >>"$4.cpu_ms"
    echo $((switches1 - switches0)) >>"$4.wakeups"
}

# memory_sample PID PREFIX: appends VmRSS and Pss in MiB to PREFIX.rss and PREFIX.pss.
memory_sample() {
    awk '/^VmRSS:/ { printf "%.3f\n", $2 / 1024 }' /proc/"$1"/status >>"$2.rss"
    awk '/^Pss:/ { printf "%.3f\n", $2 / 1024 }' /proc/"$1"/smaps_rollup >>"$2.pss"
}

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
MEASURING_SINCE="$(date +%s)"
S="$WORK/samples"
mkdir -p "$S"

# ---- 1. Start-up ----------------------------------------------------------------------------

log "1. start-up: $RUNS_START runs of each, interleaved, after one run of each to warm up"
for run in $(seq 0 "$RUNS_START"); do
    reset_settings
    "$BIN/bench_map_watch" --until "$BARE_TITLE" --stop -- "$BIN/bench_bare_window" \
        >"$S/bare_start.$run" || { log "bare window: $(tr '\n' ' ' <"$S/bare_start.$run")"; exit 1; }
    "$BIN/bench_map_watch" --until "$BARE_TITLE" --stop -- "$BIN/bench_bare_window" \
        --japanese-line >"$S/fair_start.$run" ||
        { log "fair floor: $(tr '\n' ' ' <"$S/fair_start.$run")"; exit 1; }
    "$BIN/bench_map_watch" --until "$MAIN_TITLE" --stop -- "$BIN/varnatel" \
        >"$S/varnatel_start.$run" || { log "varnatel: $(tr '\n' ' ' <"$S/varnatel_start.$run")"; exit 1; }
    [ "$run" -eq 0 ] && continue
    map_time "$S/bare_start.$run" map "$BARE_TITLE" >>"$S/bare_mapped"
    map_time "$S/varnatel_start.$run" map "$SPLASH_TITLE" >>"$S/splash_mapped"
    map_time "$S/fair_start.$run" map "$BARE_TITLE" >>"$S/fair_mapped"
    map_processor "$S/bare_start.$run" map "$BARE_TITLE" >>"$S/bare_mapped_cpu"
    map_processor "$S/fair_start.$run" map "$BARE_TITLE" >>"$S/fair_mapped_cpu"
    map_processor "$S/varnatel_start.$run" map "$SPLASH_TITLE" >>"$S/splash_mapped_cpu"
    map_time "$S/bare_start.$run" create "$BARE_TITLE" >>"$S/bare_created"
    map_time "$S/varnatel_start.$run" create "$SPLASH_TITLE" >>"$S/splash_created"
    calc "$(tail -n1 "$S/bare_mapped") - $(tail -n1 "$S/bare_created")" >>"$S/bare_wm"
    calc "$(tail -n1 "$S/splash_mapped") - $(tail -n1 "$S/splash_created")" >>"$S/splash_wm"
    unmapped="$(map_time "$S/varnatel_start.$run" unmap "$SPLASH_TITLE")"
    main="$(map_time "$S/varnatel_start.$run" map "$MAIN_TITLE")"
    calc "$main - $unmapped" >>"$S/splash_to_main"
done

# ---- 2 and 3. Memory and idle cost ----------------------------------------------------------

log "2, 3. memory and idle cost: $RUNS_IDLE runs of 2 × $IDLE_SECONDS s"
for run in $(seq "$RUNS_IDLE"); do
    reset_settings
    start_held "$S/varnatel_idle.$run" "$MAIN_TITLE" "$BIN/varnatel"
    start_held "$S/bare_idle.$run" "$BARE_TITLE" "$BIN/bench_bare_window"
    varnatel_pid="$(program_pid "$S/varnatel_idle.$run")"
    bare_pid="$(program_pid "$S/bare_idle.$run")"
    varnatel_window="$(window_of "$S/varnatel_idle.$run" "$MAIN_TITLE")"
    bare_window="$(window_of "$S/bare_idle.$run" "$BARE_TITLE")"

    start_held "$S/fair_idle.$run" "$BARE_TITLE" "$BIN/bench_bare_window" --japanese-line
    fair_pid="$(program_pid "$S/fair_idle.$run")"

    activate "$bare_window"
    memory_sample "$varnatel_pid" "$S/varnatel"
    memory_sample "$bare_pid" "$S/bare"
    memory_sample "$fair_pid" "$S/fair"
    stop_held "$S/fair_idle.$run"
    varnatel_before="$(cpu_sample "$varnatel_pid")"
    bare_before="$(cpu_sample "$bare_pid")"
    sleep "$IDLE_SECONDS"
    idle_cost "$varnatel_pid" "$varnatel_before" "$(cpu_sample "$varnatel_pid")" "$S/varnatel_unfocused"
    idle_cost "$bare_pid" "$bare_before" "$(cpu_sample "$bare_pid")" "$S/bare_focused"

    activate "$varnatel_window"
    varnatel_before="$(cpu_sample "$varnatel_pid")"
    bare_before="$(cpu_sample "$bare_pid")"
    sleep "$IDLE_SECONDS"
    idle_cost "$varnatel_pid" "$varnatel_before" "$(cpu_sample "$varnatel_pid")" "$S/varnatel_focused"
    idle_cost "$bare_pid" "$bare_before" "$(cpu_sample "$bare_pid")" "$S/bare_unfocused"

    stop_held "$S/bare_idle.$run"
    stop_held "$S/varnatel_idle.$run"
done

# ---- 4 and 7. Click → hand-off; second instance ---------------------------------------------

log "4. click → hand-off: $CLICKS clicks on NEXT"
reset_settings
rm -f "$VARNATEL_BENCH_HANDOFF_LOG"
start_held "$S/varnatel_click" "$MAIN_TITLE" "$BIN/varnatel"
main_window="$(window_of "$S/varnatel_click" "$MAIN_TITLE")"
activate "$main_window"
xdotool mousemove --window "$main_window" "$NEXT_X" "$NEXT_Y"
sleep 0.3
"$BIN/bench_click_handoff" --log "$VARNATEL_BENCH_HANDOFF_LOG" --clicks "$CLICKS" -- \
    xdotool click 1 >"$S/click_all" || log "some clicks were not handed off"
grep -v lost "$S/click_all" >"$S/click" || true
last_address="$(tail -n1 "$VARNATEL_BENCH_HANDOFF_LOG" | cut -d' ' -f2-)"
expected_address="$(printf 'https://www.example.com/gallery/img%04d.jpg' $((1 + CLICKS)))"
[ "$last_address" = "$expected_address" ] ||
    log "the last address handed off was $last_address, not $expected_address"
VARNATEL_BENCH_HANDOFF_LOG="$WORK/spawn.log" "$BIN/bench_click_handoff" --log "$WORK/spawn.log" \
    --spawn-reference --clicks "$CLICKS" --pause-ms 20 -- xdg-open https://www.example.com/ \
    >"$S/spawn_all" || log "some starts of the recorder were lost"
grep -v lost "$S/spawn_all" >"$S/spawn" || true

log "7. second instance: $RUNS_SECOND starts while the first runs"
"$BIN/bench_exec_exit" --runs "$RUNS_SECOND" -- "$BIN/varnatel" >"$S/second"
"$BIN/bench_exec_exit" --runs "$RUNS_SECOND" -- "$BIN/bench_bare_window" --exit-at-once \
    >"$S/qt_floor"

log "9. varnatel --next: $RUNS_SECOND commands while the first runs"
# The spawn mode times from posix_spawn to the recorder's stamp; here what is spawned is the
# command, and the recorder is started by the running instance that the command reaches.
"$BIN/bench_click_handoff" --log "$VARNATEL_BENCH_HANDOFF_LOG" --spawn-reference \
    --clicks "$RUNS_SECOND" --pause-ms 50 -- "$BIN/varnatel" --next >"$S/command_all" ||
    log "some commands were not handed off"
grep -v lost "$S/command_all" >"$S/command" || true
kill -0 "$(program_pid "$S/varnatel_click")" || log "the first instance ended during the second starts"
stop_held "$S/varnatel_click"

# ---- 6. Splash schedule ---------------------------------------------------------------------

log "6. splash schedule: $RUNS_SPLASH runs"
for run in $(seq "$RUNS_SPLASH"); do
    "$BIN/bench_splash_schedule" >"$S/splash.$run" ||
        log "the splash did not run its schedule: $(tr '\n' ' ' <"$S/splash.$run")"
    startup="$(awk '$1 == "startup" { print $2 }' "$S/splash.$run")"
    echo "$startup" >>"$S/splash_startup"
    for tick in 1 2 3 4; do
        awk -v n="$tick" -v s="$startup" '$1 == "tick" && $2 == n { printf "%.3f\n", $3 - s }' \
            "$S/splash.$run" >>"$S/tick$tick"
        awk -v n="$tick" '$1 == "reference" && $2 == n { print $3 }' "$S/splash.$run" \
            >>"$S/reference$tick"
    done
done

# ---- 5. StepAddressNumber -------------------------------------------------------------------

log "5. StepAddressNumber: $REPETITIONS repetitions"
"$BIN/bench_step_address_number" --benchmark_repetitions="$REPETITIONS" \
    --benchmark_filter='^(TypicalAddress|Run40Digits|LongPath/2000|LongQuery/2000|LongQuery/16384|Copy.*)$' \
    --benchmark_format=csv 2>/dev/null >"$S/step.csv"
# step_times NAME FILE: the processor time per call of each repetition of the benchmark.
step_times() {
    awk -F, -v name="\"$1\"" '$1 == name { print $4 }' "$S/step.csv" >"$2"
}
for pair in TypicalAddress:typical Run40Digits:digits40 LongPath/2000:path2000 \
    LongQuery/2000:query2000 LongQuery/16384:query16384 CopyTypicalAddress:copy_typical \
    Copy40Digits:copy_digits40 CopyLongPath/2000:copy_path2000 CopyLongQuery/2000:copy_query2000 \
    CopyLongQuery/16384:copy_query16384; do
    step_times "${pair%%:*}" "$S/${pair#*:}"
done

# ---- 8. Start and close with a long address -------------------------------------------------

# address_settings BYTES FILE: settings whose address has a path segment of BYTES letters.
address_settings() {
    {
        printf '[SYSTEM]\nWEB-ADDRESS=https://www.example.com/'
        head -c "$1" /dev/zero | tr '\0' a
        printf '/img0001.jpg\nTEXT-WIDTH=5500\n'
    } >"$2"
}

log "8. start and close with a short, a 100 KB and a 10 MB address: $RUNS_ADDRESS runs of each"
ADDRESS_SIZES=(short 100k 10m)
printf '[SYSTEM]\nWEB-ADDRESS=%s\nTEXT-WIDTH=5500\n' "$FIRST_ADDRESS" >"$WORK/settings.short"
address_settings $((100 * 1024)) "$WORK/settings.100k"
address_settings $((10 * 1024 * 1024)) "$WORK/settings.10m"
SETTINGS_FILE="$XDG_CONFIG_HOME/Tovrane/Varnatel.ini"
for run in $(seq 0 "$RUNS_ADDRESS"); do
    for size in "${ADDRESS_SIZES[@]}"; do
        cp "$WORK/settings.$size" "$SETTINGS_FILE"
        "$BIN/bench_map_watch" --until "$MAIN_TITLE" --stop --idle-ms 500 --timeout-ms 120000 -- \
            "$BIN/varnatel" >"$S/address_$size.$run" ||
            { log "varnatel, $size address: $(tr '\n' ' ' <"$S/address_$size.$run")"; exit 1; }
        # The close stores the address whole, character for character.
        cmp -s <(grep '^WEB-ADDRESS=' "$WORK/settings.$size") \
            <(grep '^WEB-ADDRESS=' "$SETTINGS_FILE") ||
            log "the $size address was not stored back whole"
        [ "$run" -eq 0 ] && continue
        map_time "$S/address_$size.$run" map "$MAIN_TITLE" >>"$S/address_${size}_start"
        awk '$1 == "idle" { print $2 }' "$S/address_$size.$run" >>"$S/address_${size}_idle"
        awk '$1 == "closed" { print $2 }' "$S/address_$size.$run" >>"$S/address_${size}_close"
    done
done

# ---- 9. Memory of many steps on a long address ----------------------------------------------

# rss_mib PID: the resident memory of the process in MiB.
rss_mib() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' /proc/"$1"/status; }

# handed_off: how many addresses the recording xdg-open has written down.
handed_off() { wc -l <"$VARNATEL_BENCH_HANDOFF_LOG"; }

# next_until COUNT: presses Alt+Right (NEXT) until COUNT addresses were handed off. Each press
# waits for its own line only (at most 5 s, then it is pressed again).
next_until() {
    local done tries
    done="$(handed_off)"
    while [ "$done" -lt "$1" ]; do
        xdotool key alt+Right
        for tries in $(seq 500); do
            [ "$(handed_off)" -gt "$done" ] && break
            sleep 0.01
        done
        done="$(handed_off)"
    done
}

log "10. resident memory after 1 and after 100 NEXT on a 100 KB address: $RUNS_ADDRESS runs"
for run in $(seq "$RUNS_ADDRESS"); do
    cp "$WORK/settings.100k" "$SETTINGS_FILE"
    : >"$VARNATEL_BENCH_HANDOFF_LOG"
    start_held "$S/steps.$run" "$MAIN_TITLE" "$BIN/varnatel"
    activate "$(window_of "$S/steps.$run" "$MAIN_TITLE")"
    steps_pid="$(program_pid "$S/steps.$run")"
    next_until 1
    sleep 0.5
    rss_mib "$steps_pid" >>"$S/steps_1.rss"
    next_until 100
    sleep 0.5
    rss_mib "$steps_pid" >>"$S/steps_100.rss"
    stop_held "$S/steps.$run"
done

# ---- 12. Page search ------------------------------------------------------------------------

log "12. page search over ten missing pages: $RUNS_SEARCH processes of 1 + $SEARCHES searches"
python3 "$ROOT/tests/support/series_server.py" >"$WORK/series.log" &
STARTED_PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/series.log" ] && break; sleep 0.1; done
SERIES_PORT="$(head -n1 "$WORK/series.log" | sed 's/[^0-9]//g')"
for run in $(seq "$RUNS_SEARCH"); do
    "$BIN/bench_page_search" --base "http://127.0.0.1:$SERIES_PORT/series/" --first 8 \
        --later "$SEARCHES" >"$S/search.$run" ||
        log "the page search did not run: $(tr '\n' ' ' <"$S/search.$run")"
    for kind in curl first later; do
        awk -v k="$kind" '$1 == k { print $2 }' "$S/search.$run" >>"$S/search_$kind"
    done
    awk '$1 == "resident" { print $2 }' "$S/search.$run" >>"$S/search_rss_before"
    awk '$1 == "resident" { print $3 }' "$S/search.$run" >>"$S/search_rss_after"
done

LOAD_AFTER="$(cut -d' ' -f1-3 /proc/loadavg)"

# ---- The table ------------------------------------------------------------------------------

# row NUMBER MEASURE VALUE REFERENCE COMPARISON TARGET MET
row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }

ratio_of() { calc "$(median "$1") / $(median "$2")"; }

startup_ratio="$(ratio_of "$S/splash_mapped" "$S/bare_mapped")"
startup_fair_ratio="$(ratio_of "$S/splash_mapped" "$S/fair_mapped")"
startup_cpu_ratio="$(ratio_of "$S/splash_mapped_cpu" "$S/bare_mapped_cpu")"
startup_cpu_fair_ratio="$(ratio_of "$S/splash_mapped_cpu" "$S/fair_mapped_cpu")"
created_ratio="$(ratio_of "$S/splash_created" "$S/bare_created")"
rss_ratio="$(ratio_of "$S/varnatel.rss" "$S/bare.rss")"
rss_fair_ratio="$(ratio_of "$S/varnatel.rss" "$S/fair.rss")"
pss_ratio="$(ratio_of "$S/varnatel.pss" "$S/bare.pss")"
pss_fair_ratio="$(ratio_of "$S/varnatel.pss" "$S/fair.pss")"
MEASURING_MINUTES="$(calc "($(date +%s) - $MEASURING_SINCE) / 60")"

echo
echo "Varnatel benchmarks, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores" \
    "($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)), Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6)," \
    "load average $LOAD_BEFORE before, $LOAD_AFTER after;" \
    "the measurements took $(printf '%.1f' "$MEASURING_MINUTES") minutes."
echo "Tree: $(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)," \
    "nice value $(ps -o ni= -p $$ | tr -d ' ')." \
    "Median [min–max] over the runs; times in ms unless marked."
echo
row "#" "Measure" "Varnatel" "Reference" "Comparison" "Target" "Met"
row "---" "---" "---" "---" "---" "---" "---"
row 1 "exec → first window mapped (Varnatel: the splash; $RUNS_START runs)" \
    "$(figure "$S/splash_mapped" 1)" "bare Qt window: $(figure "$S/bare_mapped" 1)" \
    "$(printf '%.2f' "$startup_ratio") ×" "≤ 1.20 ×" "$(meets "$startup_ratio" 1.2)"
row 1 "the same, against the fair floor (the splash's Japanese line in its face)" \
    "$(figure "$S/splash_mapped" 1)" "fair floor: $(figure "$S/fair_mapped" 1)" \
    "$(printf '%.2f' "$startup_fair_ratio") ×" "" ""
row 1 "of which exec → window created by the program" "$(figure "$S/splash_created" 1)" \
    "bare Qt window: $(figure "$S/bare_created" 1)" "$(printf '%.2f' "$created_ratio") ×" "" ""
row 1 "of which window created → mapped (window manager)" "$(figure "$S/splash_wm" 1)" \
    "bare Qt window: $(figure "$S/bare_wm" 1)" "" "" ""
row 1 "processor time the program used up to that map (all threads)" \
    "$(figure "$S/splash_mapped_cpu" 1)" "bare Qt window: $(figure "$S/bare_mapped_cpu" 1)" \
    "$(printf '%.2f' "$startup_cpu_ratio") ×" "≤ 1.11 ×" "$(meets "$startup_cpu_ratio" 1.11)"
row 1 "processor time up to that map, against the fair floor" \
    "$(figure "$S/splash_mapped_cpu" 1)" "fair floor: $(figure "$S/fair_mapped_cpu" 1)" \
    "$(printf '%.2f' "$startup_cpu_fair_ratio") ×" "≤ 1.05 ×" \
    "$(meets "$startup_cpu_fair_ratio" 1.05)"
row 1 "splash unmapped → main window mapped" "$(figure "$S/splash_to_main" 1)" "—" "" "≤ 50" \
    "$(meets "$(median "$S/splash_to_main")" 50)"
row 2 "resident memory, idle, main window shown (VmRSS, MiB; $RUNS_IDLE runs)" \
    "$(figure "$S/varnatel.rss" 1)" "bare Qt window: $(figure "$S/bare.rss" 1)" \
    "$(printf '%.3f' "$rss_ratio") ×" "≤ 1.13 ×" "$(meets "$rss_ratio" 1.13)"
row 2 "resident memory, against the fair floor" "$(figure "$S/varnatel.rss" 1)" \
    "fair floor: $(figure "$S/fair.rss" 1)" "$(printf '%.3f' "$rss_fair_ratio") ×" "≤ 1.10 ×" \
    "$(meets "$rss_fair_ratio" 1.10)"
row 2 "proportional memory (Pss, MiB)" "$(figure "$S/varnatel.pss" 1)" \
    "bare Qt window: $(figure "$S/bare.pss" 1)" "$(printf '%.3f' "$pss_ratio") ×" "≤ 1.28 ×" \
    "$(meets "$pss_ratio" 1.28)"
row 2 "proportional memory, against the fair floor" "$(figure "$S/varnatel.pss" 1)" \
    "fair floor: $(figure "$S/fair.pss" 1)" "$(printf '%.3f' "$pss_fair_ratio") ×" "≤ 1.20 ×" \
    "$(meets "$pss_fair_ratio" 1.20)"
row 3 "idle ${IDLE_SECONDS} s, not focused: processor time (utime+stime, s)" \
    "$(figure "$S/varnatel_unfocused.cpu_s" 2)" "bare: $(figure "$S/bare_unfocused.cpu_s" 2)" "" \
    "0.00 s" "$(meets "$(median "$S/varnatel_unfocused.cpu_s")" 0)"
row 3 "idle ${IDLE_SECONDS} s, not focused: scheduler time (ms) / wake-ups" \
    "$(figure "$S/varnatel_unfocused.cpu_ms" 2) / $(figure "$S/varnatel_unfocused.wakeups" 0)" \
    "bare: $(figure "$S/bare_unfocused.cpu_ms" 2) / $(figure "$S/bare_unfocused.wakeups" 0)" "" "" ""
# A focused text box blinks its caret twice a second in every Qt program: the bare window is
# the yardstick there, not zero.
focused_wakeups_ratio="$(calc "$(median "$S/varnatel_focused.wakeups") / ($(median "$S/bare_focused.wakeups") + 1)")"
row 3 "idle ${IDLE_SECONDS} s, focused (caret blinks): processor time (s)" \
    "$(figure "$S/varnatel_focused.cpu_s" 2)" "bare: $(figure "$S/bare_focused.cpu_s" 2)" "" \
    "as bare" "$(meets "$focused_wakeups_ratio" 1.1)"
row 3 "idle ${IDLE_SECONDS} s, focused: scheduler time (ms) / wake-ups" \
    "$(figure "$S/varnatel_focused.cpu_ms" 2) / $(figure "$S/varnatel_focused.wakeups" 0)" \
    "bare: $(figure "$S/bare_focused.cpu_ms" 2) / $(figure "$S/bare_focused.wakeups" 0)" "" "" ""
row 4 "click on NEXT (button release) → xdg-open started ($(wc -l <"$S/click") of $CLICKS clicks)" \
    "$(figure "$S/click" 2)" "posix_spawn → recorder started: $(figure "$S/spawn" 2)" \
    "$(printf '%+.2f' "$(calc "$(median "$S/click") - $(median "$S/spawn")")")" "≤ 10" \
    "$(meets "$(median "$S/click")" 10)"
for pair in "typical:copy_typical:typical address (48 chars)" \
    "digits40:copy_digits40:40-digit run" \
    "path2000:copy_path2000:2,000 chars, long path" \
    "query2000:copy_query2000:2,000 chars, long query (the scan crosses it)" \
    "query16384:copy_query16384:16,384 chars, long query"; do
    IFS=: read -r name reference label <<<"$pair"
    target=""
    met=""
    if [ "$name" = typical ]; then
        target="≤ 150 ns"
        met="$(meets "$(median "$S/$name")" 150)"
    fi
    row 5 "StepAddressNumber, $label (ns/call, $REPETITIONS reps)" "$(figure "$S/$name" 1)" \
        "copy of the address: $(figure "$S/$reference" 1)" \
        "$(printf '%.1f' "$(ratio_of "$S/$name" "$S/$reference")") × the copy" "$target" "$met"
done
for tick in 1 2 3 4; do
    scheduled=$(awk -v n="$tick" 'BEGIN { split("1000 1400 1800 2600", t, " "); print t[n] }')
    deviation="$(calc "$(median "$S/tick$tick") - $scheduled")"
    distance="$(calc "($deviation < 0) ? -($deviation) : $deviation")"
    row 6 "tim1 tick $tick, ms after StartUp returned ($RUNS_SPLASH runs)" \
        "$(figure "$S/tick$tick" 1)" "plain QTimer chain: $(figure "$S/reference$tick" 1)" \
        "$(printf '%+.1f' "$deviation") vs $scheduled" "$scheduled ± 10" "$(meets "$distance" 10)"
done
row 6 "StartUp itself (loads the window, then arms tim1)" "$(figure "$S/splash_startup" 1)" "" "" "" ""
row 7 "second start while the first runs: exec → exit ($RUNS_SECOND runs)" \
    "$(figure "$S/second" 1)" "Qt Widgets program ending at once: $(figure "$S/qt_floor" 1)" \
    "$(printf '%+.1f' "$(calc "$(median "$S/second") - $(median "$S/qt_floor")")")" "≤ 40" \
    "$(meets "$(median "$S/second")" 40)"
command_ratio="$(ratio_of "$S/command" "$S/second")"
row 9 "varnatel --next while the first runs: exec → recording xdg-open started ($RUNS_SECOND runs)" \
    "$(figure "$S/command" 1)" "second start, exec → exit (row 7): $(figure "$S/second" 1)" \
    "$(printf '%.2f' "$command_ratio") ×" "≤ 2 ×" "$(meets "$command_ratio" 2)"
for size in 100k 10m; do
    label="$( [ "$size" = 100k ] && echo "100 KB" || echo "10 MB")"
    row 8 "exec → main window mapped, $label address ($RUNS_ADDRESS runs)" \
        "$(figure "$S/address_${size}_start" 0)" "short address: $(figure "$S/address_short_start" 0)" \
        "$(printf '%+.0f' "$(calc "$(median "$S/address_${size}_start") - $(median "$S/address_short_start")")")" \
        "" ""
    row 8 "exec → idle (shown and painted), $label address" \
        "$(figure "$S/address_${size}_idle" 0)" "short address: $(figure "$S/address_short_idle" 0)" \
        "$(printf '%+.0f' "$(calc "$(median "$S/address_${size}_idle") - $(median "$S/address_short_idle")")")" \
        "" ""
done
close_short="$(median "$S/address_short_close")"
close_100k="$(median "$S/address_100k_close")"
row 8 "SIGTERM → exit, 100 KB address" "$(figure "$S/address_100k_close" 1)" \
    "short address: $(figure "$S/address_short_close" 1)" \
    "$(printf '%.2f' "$(calc "$close_100k / $close_short")") ×" "≤ 2 ×" \
    "$(meets "$(calc "$close_100k / $close_short")" 2)"
row 8 "SIGTERM → exit, 10 MB address" "$(figure "$S/address_10m_close" 1)" \
    "short address: $(figure "$S/address_short_close" 1)" \
    "$(printf '%.1f' "$(calc "$(median "$S/address_10m_close") / $close_short")") ×" "≤ 500" \
    "$(meets "$(median "$S/address_10m_close")" 500)"
steps_growth="$(calc "$(median "$S/steps_100.rss") - $(median "$S/steps_1.rss")")"
row 10 "resident memory after 100 NEXT, 100 KB address (VmRSS, MiB; $RUNS_ADDRESS runs)" \
    "$(figure "$S/steps_100.rss" 1)" "after 1 NEXT: $(figure "$S/steps_1.rss" 1)" \
    "$(printf '%+.1f' "$steps_growth") MiB" "≤ +10 MiB" "$(meets "$steps_growth" 10)"
first_search_ratio="$(ratio_of "$S/search_first" "$S/search_curl")"
later_search_ratio="$(ratio_of "$S/search_later" "$S/search_curl")"
row 12 "page search, ten missing pages, first search of the process (the HTTP client loaded; $RUNS_SEARCH runs)" \
    "$(figure "$S/search_first" 2)" "curl -I, same ten addresses, one connection: $(figure "$S/search_curl" 2)" \
    "$(printf '%.2f' "$first_search_ratio") ×" "≤ 1.5 ×" "$(meets "$first_search_ratio" 1.5)"
row 12 "page search, ten missing pages, a later search ($((RUNS_SEARCH * SEARCHES)) runs)" \
    "$(figure "$S/search_later" 2)" "curl -I, as above" \
    "$(printf '%.2f' "$later_search_ratio") ×" "≤ 1.5 ×" "$(meets "$later_search_ratio" 1.5)"
row 12 "resident memory of the searching process after its searches (VmRSS, MiB)" \
    "$(figure "$S/search_rss_after" 1)" "before its first search: $(figure "$S/search_rss_before" 1)" \
    "$(printf '%+.1f' "$(calc "$(median "$S/search_rss_after") - $(median "$S/search_rss_before")")") MiB" \
    "" ""
echo
echo "Samples: $S"
trap - EXIT
end_bench_session
