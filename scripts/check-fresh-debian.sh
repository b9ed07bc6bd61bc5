#!/usr/bin/env bash
# Walks a newcomer's path on a minimal Debian 12: a clean clone of this repository's committed
# HEAD inside a fresh `debootstrap --variant=minbase bookworm` system, `./test.sh` there as root
# (with CI=true, so a test that skips for a missing tool fails), then `./run.sh` on a private
# Xvfb until the main window is shown, then the Debian package built and installed with
# `apt install ./build/deb/varnatel_*.deb` and the browsers started as a user starts them, to
# show that the browser link is on with nothing else done (scripts/check-installed-link.sh; a
# Firefox ESR profile is started once before the install). Run by hand as root, never in CI; it
# takes long.
#     scripts/check-fresh-debian.sh [CACHE_FOLDER]     (default /var/cache/varnatel-fresh-debian)
# The minimal system is made once and kept in CACHE_FOLDER/bookworm-minbase; each run works on
# a fresh copy of it in CACHE_FOLDER/run and leaves its logs, a screenshot of the main window
# and the browser link's evidence (installed-link/) in CACHE_FOLDER/logs. Exits 0 when all three
# passed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="$(mkdir -p "${1:-/var/cache/varnatel-fresh-debian}" && cd "${1:-/var/cache/varnatel-fresh-debian}" && pwd)"
BASE="$CACHE/bookworm-minbase"
RUN="$CACHE/run"
LOGS="$CACHE/logs"
# How long ./run.sh may take to build the Release program and show its window.
WINDOW_DEADLINE_SECONDS=3600

fail() {
    echo "check-fresh-debian: $*" >&2
    exit 1
}

# The first mirror this machine's apt uses.
host_mirror() {
    local sources=/etc/apt/sources.list.d/debian.sources
    [ -f "$sources" ] || fail "$sources not found; cannot tell which mirror to use"
    awk '/^URIs:/ { print $2; exit }' "$sources"
}

# Fails when anything is still mounted below the given folder, so that it is never deleted
# with the host's /dev or /proc inside.
require_nothing_mounted_below() {
    if awk -v prefix="$1/" 'index($2, prefix) == 1 { found = 1 } END { exit !found }' \
        /proc/self/mounts; then
        fail "something is still mounted below $1; unmount it first"
    fi
}

# Makes the cached minimal system once; a half-made one is never taken for a finished one.
ensure_base_system() {
    if [ -d "$BASE" ]; then
        return 0
    fi
    if ! command -v debootstrap >/dev/null; then
        apt-get install -y -qq debootstrap </dev/null
    fi
    require_nothing_mounted_below "$BASE.partial"
    rm -rf "$BASE.partial"
    echo "Making the minimal Debian 12 in $BASE"
    debootstrap --variant=minbase bookworm "$BASE.partial" "$(host_mirror)"
    mv "$BASE.partial" "$BASE"
}

# A fresh copy of the minimal system with a clean clone of HEAD in /root/varnatel.
prepare_run_system() {
    require_nothing_mounted_below "$RUN"
    rm -rf "$RUN"
    cp -a "$BASE" "$RUN"
    cp /etc/apt/sources.list.d/debian.sources "$RUN/etc/apt/sources.list.d/debian.sources"
    rm -f "$RUN/etc/apt/sources.list"
    cp /etc/resolv.conf "$RUN/etc/resolv.conf"
    # Packages must not start services inside the chroot.
    printf '#!/bin/sh\nexit 101\n' >"$RUN/usr/sbin/policy-rc.d"
    chmod 0755 "$RUN/usr/sbin/policy-rc.d"
    local head
    head="$(git -C "$ROOT" rev-parse HEAD)"
    git clone --quiet --no-local --no-checkout "$ROOT" "$RUN/root/varnatel"
    git -C "$RUN/root/varnatel" checkout --quiet --detach "$head"
    echo "Clean clone of $head"
}

MOUNTED=()
mount_system_folders() {
    local folder
    for folder in /proc /sys /dev /dev/pts; do
        mount --bind "$folder" "$RUN$folder"
        MOUNTED=("$RUN$folder" "${MOUNTED[@]}")
    done
}

unmount_system_folders() {
    local folder
    for folder in "${MOUNTED[@]}"; do
        umount --lazy "$folder" || true
    done
    MOUNTED=()
}

# in_chroot COMMAND: runs a bash command as root in the run system with a clean environment.
in_chroot() {
    chroot "$RUN" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        WINDOW_DEADLINE_SECONDS="$WINDOW_DEADLINE_SECONDS" /bin/bash -c "$1"
}

# Starts ./run.sh on a private Xvfb and waits until the main window is viewable; keeps a
# screenshot, then ends the program with SIGTERM.
RUN_AND_LOOK='
set -euo pipefail
cd /root/varnatel
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/display-number &
xvfb=$!
trap "kill \$xvfb 2>/dev/null || true" EXIT
for _ in $(seq 100); do [ -s /tmp/display-number ] && break; sleep 0.1; done
export DISPLAY=":$(cat /tmp/display-number)"
./run.sh >/root/run.log 2>&1 &
program=$!
deadline=$((SECONDS + WINDOW_DEADLINE_SECONDS))
until window="$(xdotool search --onlyvisible --name "^Varnatel Ver:" 2>/dev/null | head -n 1)" \
      && [ -n "$window" ]; do
    if ! kill -0 "$program" 2>/dev/null; then
        echo "./run.sh ended before the main window appeared:"
        tail -n 40 /root/run.log
        exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "no main window within $WINDOW_DEADLINE_SECONDS s"
        exit 1
    fi
    sleep 2
done
echo "Main window shown: $(xwininfo -id "$window" | grep -E "xwininfo|Width|Height|Map State" | tr -s " " | paste -sd " ")"
sleep 1
import -window root /root/main-window.png
kill -TERM "$program"
wait "$program" || { echo "the program did not end cleanly on SIGTERM"; exit 1; }
'

# Starts Firefox ESR once as a user who had it before, builds and installs the package, then
# checks that the browsers run the link.
INSTALL_AND_CHECK_LINK='
set -euo pipefail
cd /root/varnatel
export DEBIAN_FRONTEND=noninteractive
scripts/check-installed-link.sh before-install /root/firefox-user/profile
packaging/build-deb.sh >/root/build-deb.log 2>&1 || { tail -n 40 /root/build-deb.log; exit 1; }
apt install -y ./build/deb/varnatel_*.deb </dev/null >/root/apt-install.log 2>&1 ||
    { tail -n 40 /root/apt-install.log; exit 1; }
echo "Installed: $(dpkg-query -W -f="\${Package} \${Version}" varnatel)"
scripts/check-installed-link.sh after-install /root/firefox-user/profile /root/installed-link
'

main() {
    [ "$(id -u)" -eq 0 ] || fail "run this as root (debootstrap, mount and chroot need it)"
    ensure_base_system
    prepare_run_system
    trap unmount_system_folders EXIT
    mount_system_folders
    mkdir -p "$LOGS"

    local started result=0
    started="$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "=== ./test.sh in the fresh system (log: $LOGS/test.log)"
    if ! in_chroot 'cd /root/varnatel && ./test.sh' >"$LOGS/test.log" 2>&1; then
        echo "./test.sh FAILED; the end of its log:"
        tail -n 60 "$LOGS/test.log"
        result=1
    fi
    echo "=== ./run.sh in the fresh system, on a private Xvfb"
    if ! in_chroot "$RUN_AND_LOOK" 2>&1 | tee "$LOGS/run-check.log"; then
        result=1
    fi
    cp "$RUN/root/run.log" "$LOGS/run.log" 2>/dev/null || true
    cp "$RUN/root/main-window.png" "$LOGS/main-window.png" 2>/dev/null || true
    echo "=== the package installed, the browser link in Chromium and Firefox ESR (log: $LOGS/installed-link.log)"
    if ! in_chroot "$INSTALL_AND_CHECK_LINK" 2>&1 | tee "$LOGS/installed-link.log"; then
        result=1
    fi
    rm -rf "$LOGS/installed-link"
    cp -a "$RUN/root/installed-link" "$LOGS/installed-link" 2>/dev/null || true
    cp "$RUN/root/build-deb.log" "$RUN/root/apt-install.log" "$LOGS/" 2>/dev/null || true

    if [ "$result" -eq 0 ]; then
        echo "check-fresh-debian: PASSED (started $started, ended $(date -u '+%Y-%m-%d %H:%M UTC'))"
    else
        echo "check-fresh-debian: FAILED (started $started); logs in $LOGS"
    fi
    return "$result"
}

main
