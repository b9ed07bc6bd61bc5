#!/usr/bin/env bash
# Installed means on: with the Debian package installed and nothing else done, Debian's Chromium
# and Firefox ESR, started as a user starts them, take Varnatel's steps through the browser link.
# Run as root on a system where installing is harmless (the fresh-Debian check runs it in its
# throwaway system); everything runs in a network namespace with only the loopback interface.
#
#     scripts/check-installed-link.sh before-install FIREFOX_PROFILE
#         starts Firefox ESR once with a new profile and closes it again, as a user who had
#         Firefox before installing Varnatel;
#     scripts/check-installed-link.sh after-install FIREFOX_PROFILE LOG_FOLDER
#         with the package installed:
#         1. Chromium through /usr/bin/chromium with a fresh profile and no extension flags:
#            ten steps give ten requests at a logging web server on 127.0.0.1, in one tab;
#         2. the same with two extension folders under /usr/share/chromium/extensions, as
#            Debian's webext-* packages leave them, which break the launcher's --load-extension;
#         3. the same fresh start with the external-extension file beside Chromium's binary
#            taken away for the time: no link, which shows that it is the folder Chromium read;
#         4. Firefox ESR with the profile of before-install and no preference changed: a step
#            goes through the link within two starts;
#         5. Firefox ESR with a new profile: a step goes through the link at its first start.
#        Each step is `varnatel --next` from the command line, with an xdg-open that only notes
#        what it is given, so a step that misses the link shows. Prints one line per case and
#        exits 0 when all passed; the browsers' logs and the evidence (their command lines, the
#        profiles' records of the extension) go to LOG_FOLDER.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${VARNATEL_LOOPBACK_ONLY:-}" ]; then
    exec "$ROOT/tests/support/loopback_only.sh" bash "${BASH_SOURCE[0]}" "$@"
fi

# The extension's IDs, as the build names them.
link_id() {
    sed -n "s/^set($1 \([^ ]*\) CACHE INTERNAL \"\")\$/\1/p" "$ROOT/browser_link/CMakeLists.txt"
}
CHROMIUM_ID="$(link_id VARNATEL_LINK_CHROMIUM_ID)"
FIREFOX_ID="$(link_id VARNATEL_LINK_FIREFOX_ID)"
if [ -z "$CHROMIUM_ID" ] || [ -z "$FIREFOX_ID" ]; then
    echo "the extension's IDs are not in browser_link/CMakeLists.txt" >&2
    exit 1
fi
BESIDE_BINARY=/usr/lib/chromium/extensions/$CHROMIUM_ID.json
WEBEXT_FOLDER=/usr/share/chromium/extensions
STEPS=10
# A browser's first start on a loaded machine, with its extension installed on the way.
LINK_SECONDS=150
# How long a case without the link waits before it counts as none.
NO_LINK_SECONDS=60

WORK="$(mktemp -d /tmp/installed-link.XXXXXX)"
STARTED=()
FAILED=0

log() { echo "installed link: $*" >&2; }

cleanup() {
    local pid
    for pid in "${STARTED[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s; false when SECONDS have passed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# stop PID: SIGTERM, as a close of the window does, and waits at most 30 s before SIGKILL.
stop() {
    kill -TERM "$1" 2>/dev/null || return 0
    wait_for 30 eval "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    STARTED+=("$!")
    wait_for 30 test -s "$WORK/display" || { log "Xvfb did not start"; exit 1; }
    DISPLAY=":$(cat "$WORK/display")"
    export DISPLAY
    mkdir -p "$WORK/openbox"
    XDG_CONFIG_HOME="$WORK/openbox" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    STARTED+=("$!")
}

# The user's session as a desktop gives it: a runtime folder shared by the browsers (whose hosts
# put their sockets there) and Varnatel, and a home of its own for each browser start.
RUNTIME="$WORK/runtime"
make_session() {
    mkdir -p "$RUNTIME" "$WORK/bin" "$WORK/config/Tovrane"
    chmod 700 "$RUNTIME"
    printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$WORK/xdg-open.log" >"$WORK/bin/xdg-open"
    chmod +x "$WORK/bin/xdg-open"
    : >"$WORK/xdg-open.log"
    export XDG_RUNTIME_DIR="$RUNTIME"
}

start_server() {
    python3 "$ROOT/tests/support/logging_server.py" >"$WORK/requests" &
    STARTED+=("$!")
    wait_for 30 test -s "$WORK/requests" || { log "the web server did not start"; exit 1; }
    BASE="http://127.0.0.1:$(head -n 1 "$WORK/requests")"
}

link_sockets() {
    compgen -G "$RUNTIME/varnatel-link-*.socket" >/dev/null
}

no_link_sockets() {
    ! link_sockets
}

# Requests for the series of a case: the targets under /CASE/.
requests_of() {
    tail -n +2 "$WORK/requests" | grep -c "^/$1/" || true
}

VARNATEL=""
# Varnatel, installed, as the menu starts it, with an empty setting.
start_varnatel() {
    XDG_CONFIG_HOME="$WORK/config" PATH="$WORK/bin:$PATH" /usr/bin/varnatel \
        >"$WORK/varnatel.log" 2>&1 &
    VARNATEL="$!"
    STARTED+=("$VARNATEL")
    # The instance takes commands once its main window has shown.
    wait_for 60 eval 'xdotool search --onlyvisible --name "^Varnatel Ver:1\.0\$" >/dev/null 2>&1' ||
        { log "Varnatel did not show its window"; cat "$WORK/varnatel.log" >&2; exit 1; }
}

varnatel_command() {
    XDG_CONFIG_HOME="$WORK/config" PATH="$WORK/bin:$PATH" /usr/bin/varnatel "$@" \
        >>"$WORK/commands.log" 2>&1
}

# step_series CASE COUNT: puts CASE's first address into the box and steps COUNT times with
# `varnatel --next`, each step waited for at the server; prints how many steps went through
# without xdg-open being asked.
step_series() {
    local case="$1" count="$2" step through=0 before
    varnatel_command "$BASE/$case/img000.html"
    for step in $(seq "$count"); do
        before="$(wc -l <"$WORK/xdg-open.log")"
        if varnatel_command --next &&
            wait_for 30 eval "[ \"\$(requests_of $case)\" -ge $step ]" &&
            [ "$(wc -l <"$WORK/xdg-open.log")" -eq "$before" ]; then
            through=$((through + 1))
        fi
    done
    echo "$through"
}

# tabs_of PORT CASE: how many of the browser's tabs show CASE's series (DevTools list).
tabs_of() {
    python3 - "$1" "$2" <<'PYTHON'
import json, sys, urllib.request
pages = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % sys.argv[1], timeout=10))
print(sum(1 for page in pages if page.get("type") == "page" and "/%s/" % sys.argv[2] in page["url"]))
PYTHON
}

# chromium_record PROFILE: what Chromium's profile records of the extension (its location,
# 2 being an external-extension file, its version and why it is disabled, if so), one line.
chromium_record() {
    python3 - "$1" "$CHROMIUM_ID" <<'PYTHON'
import json, os, sys
profile, extension = sys.argv[1], sys.argv[2]
for name in ("Secure Preferences", "Preferences"):
    path = os.path.join(profile, "Default", name)
    if os.path.exists(path):
        setting = json.load(open(path)).get("extensions", {}).get("settings", {}).get(extension)
        if setting:
            print("%s: location %s, version %s, disable reasons %s, path %s" % (
                name, setting.get("location"), setting.get("manifest", {}).get("version"),
                setting.get("disable_reasons"), setting.get("path")))
            sys.exit(0)
print("no record of %s in the profile" % extension)
PYTHON
}

# seconds_since START: the seconds from $EPOCHREALTIME START to now, to a tenth.
seconds_since() {
    awk -v start="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.1f", now - start }'
}

# chromium_case NAME EXPECT(link|none): one Chromium through the launcher with a fresh
# profile: the profile's folder (root needs --no-sandbox) and a DevTools port to count the tabs.
chromium_case() {
    local name="$1" expect="$2" profile="$WORK/$1-profile" pid started through tabs port result
    started="$EPOCHREALTIME"
    HOME="$WORK/$name-home" /usr/bin/chromium --no-sandbox --user-data-dir="$profile" \
        --remote-debugging-port=0 >"$LOGS/$name-chromium.log" 2>&1 &
    pid="$!"
    STARTED+=("$pid")
    wait_for 60 test -s "$profile/DevToolsActivePort" ||
        { log "$name: Chromium did not come up"; stop "$pid"; FAILED=1; return; }
    # What the launcher made of its folders: one argument a line.
    tr '\0' '\n' <"/proc/$pid/cmdline" >"$LOGS/$name-arguments.txt" || true
    port="$(head -n 1 "$profile/DevToolsActivePort")"
    if [ "$expect" = none ]; then
        if wait_for "$NO_LINK_SECONDS" link_sockets; then
            result="FAILED: the link came up although it should not"
            FAILED=1
        else
            result="no link within $NO_LINK_SECONDS s, as expected"
        fi
    elif wait_for "$LINK_SECONDS" link_sockets; then
        result="link $(seconds_since "$started") s after the start"
        through="$(step_series "$name" "$STEPS")"
        tabs="$(tabs_of "$port" "$name")"
        result+="; $through of $STEPS steps through the link, $(requests_of "$name") requests,"
        result+=" $tabs tab(s)"
        if [ "$through" -ne "$STEPS" ] || [ "$(requests_of "$name")" -ne "$STEPS" ] ||
            [ "$tabs" -ne 1 ]; then
            result="FAILED: $result"
            FAILED=1
        fi
    else
        result="FAILED: no link within $LINK_SECONDS s"
        FAILED=1
    fi
    # The profile's preferences are written in full when the browser ends.
    stop "$pid"
    wait_for 30 no_link_sockets || true
    echo "$name: $result; $(chromium_record "$profile")"
}

# Two unpacked extensions under /usr/share/chromium/extensions, as Debian's webext-* packages
# install theirs. The launcher joins the folders with `ls -dm` and expands the list unquoted: with
# names this short both stand on one line, so the second becomes an argument of its own.
add_webext_folders() {
    local name
    for name in first second; do
        mkdir -p "$WEBEXT_FOLDER/$name"
        printf '{"manifest_version": 3, "name": "%s", "version": "1.0"}\n' "$name" \
            >"$WEBEXT_FOLDER/$name/manifest.json"
    done
}

remove_webext_folders() {
    rm -rf "$WEBEXT_FOLDER/first" "$WEBEXT_FOLDER/second"
    rmdir "$WEBEXT_FOLDER" 2>/dev/null || true
}

firefox_start() {
    local profile="$1" log="$2"
    HOME="$(dirname "$profile")" firefox-esr --no-remote --profile "$profile" \
        >"$log" 2>&1 &
    FIREFOX="$!"
    STARTED+=("$FIREFOX")
}

# firefox_record PROFILE: what the profile's extensions.json says of the add-on.
firefox_record() {
    python3 - "$1/extensions.json" "$FIREFOX_ID" <<'PYTHON'
import json, os, sys
if not os.path.exists(sys.argv[1]):
    print("no extensions.json")
    sys.exit(0)
for addon in json.load(open(sys.argv[1])).get("addons", []):
    if addon.get("id") == sys.argv[2]:
        print("location %s, version %s, active %s, user disabled %s, signed state %s" % (
            addon.get("location"), addon.get("version"), addon.get("active"),
            addon.get("userDisabled"), addon.get("signedState")))
        sys.exit(0)
print("no record of the add-on")
PYTHON
}

# firefox_case NAME PROFILE STARTS: starts Firefox ESR up to STARTS times until its link comes
# up, then steps once.
firefox_case() {
    local name="$1" profile="$2" starts="$3" start through
    for start in $(seq "$starts"); do
        firefox_start "$profile" "$LOGS/$name-firefox-$start.log"
        if wait_for "$LINK_SECONDS" link_sockets; then
            through="$(step_series "$name" 1)"
            echo "$name: link at start $start; $through of 1 step through the link," \
                "$(requests_of "$name") request(s); $(firefox_record "$profile")"
            [ "$through" -eq 1 ] || FAILED=1
            stop "$FIREFOX"
            wait_for 30 no_link_sockets || true
            return
        fi
        echo "$name: no link at start $start within $LINK_SECONDS s; $(firefox_record "$profile")"
        stop "$FIREFOX"
    done
    echo "$name: FAILED: no link within $starts starts"
    FAILED=1
}

before_install() {
    local profile="$1"
    [ ! -e "$BESIDE_BINARY" ] || { log "the package is installed already"; exit 1; }
    rm -rf "$profile"
    mkdir -p "$profile"
    start_display
    firefox_start "$profile" "$(dirname "$profile")/before-install.log"
    # Started once: the profile has its add-on database and its preferences written.
    wait_for 120 test -s "$profile/extensions.json" || { log "Firefox did not start"; exit 1; }
    sleep 5
    stop "$FIREFOX"
    log "Firefox ESR started once with $profile and closed"
}

after_install() {
    local profile="$1"
    LOGS="$2"
    mkdir -p "$LOGS"
    [ -e "$BESIDE_BINARY" ] || { log "the package is not installed: no $BESIDE_BINARY"; exit 1; }
    start_display
    make_session
    start_server
    start_varnatel

    chromium_case chromium-fresh link
    add_webext_folders
    chromium_case chromium-webext link
    remove_webext_folders
    mv "$BESIDE_BINARY" "$WORK/beside-binary.json"
    chromium_case chromium-without-file none
    mv "$WORK/beside-binary.json" "$BESIDE_BINARY"
    firefox_case firefox-existing "$profile" 2
    mkdir -p "$WORK/firefox-new/profile"
    firefox_case firefox-new "$WORK/firefox-new/profile" 1

    cp "$WORK/requests" "$LOGS/requests.log"
    cp "$WORK/xdg-open.log" "$WORK/commands.log" "$WORK/varnatel.log" "$LOGS/"
    stop "$VARNATEL"
    if [ "$FAILED" -eq 0 ]; then
        echo "installed link: PASSED"
    else
        echo "installed link: FAILED"
    fi
    return "$FAILED"
}

case "${1:-}" in
    before-install) before_install "$2" ;;
    after-install) after_install "$2" "$3" ;;
    *) echo "usage: $0 before-install FIREFOX_PROFILE | after-install FIREFOX_PROFILE LOG_FOLDER" >&2
       exit 2 ;;
esac
