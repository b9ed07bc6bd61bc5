#!/usr/bin/env bash
# Takes the Debian package built by cpack, checks its control fields and its files (the browser
# extension's through check_extension_files.py), then unpacks it with `dpkg-deb -x` into a
# scratch root and runs the unpacked program on a private X display (Xvfb with openbox), until
# its main window shows and a SIGTERM closes it.
#     tst_deb_package.sh DEB_FILE PACKAGE_VERSION EXTENSION_VERSION \
#         CHROMIUM_ID PREVIOUS_CHROMIUM_ID FIREFOX_ID
# shellcheck source-path=SCRIPTDIR source=package_checks.sh
source "$(dirname "$0")/package_checks.sh"

deb="$1"
package_version="$2"
extension_version="$3"
chromium_id="$4"
previous_chromium_id="$5"
firefox_id="$6"
require_tools dpkg-deb readelf Xvfb openbox xdotool xprop xmessage python3
[ -f "$deb" ] || fail "no package at $deb"

# The browser link's host manifests that the package alone installs, each with the key that
# names who may start the host and the extension IDs it lets in (for Chromium the packed
# extension's, and for one release the ID that copies loaded by hand still have).
LINK_MANIFEST=com.tovrane.varnatel.json
LINK_CHROMIUM="allowed_origins chrome-extension://$chromium_id/"
LINK_CHROMIUM+=" chrome-extension://$previous_chromium_id/"
LINK_FIREFOX="allowed_extensions $firefox_id"
declare -A PACKAGE_LINK_MANIFESTS=(
    [etc/chromium/native-messaging-hosts]="$LINK_CHROMIUM"
    [etc/opt/chrome/native-messaging-hosts]="$LINK_CHROMIUM"
    [usr/lib/mozilla/native-messaging-hosts]="$LINK_FIREFOX"
)

# The packed extension and the files through which Chromium, Google Chrome and Firefox install
# it, all the package's alone.
LINK_CRX=usr/share/varnatel/browser-link.crx
LINK_EXTERNAL_FILES=(
    "usr/lib/chromium/extensions/$chromium_id.json"
    "usr/share/google-chrome/extensions/$chromium_id.json"
)
LINK_ADD_ON="usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/$firefox_id.xpi"

scratch="$(mktemp -d)"
started=()
cleanup() {
    local status=$? pid log
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for log in "$scratch"/*.log; do
            [ -s "$log" ] && { echo "--- $log" && cat "$log"; } >&2
        done
    fi
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# wait_until_quietly SECONDS COMMAND...: polls COMMAND until it succeeds; false after SECONDS.
wait_until_quietly() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# wait_until SECONDS WHAT COMMAND...: the same, failing the test after SECONDS.
wait_until() {
    local seconds="$1" what="$2"
    shift 2
    wait_until_quietly "$seconds" "$@" || fail "gave up waiting for $what"
}

# True once our child PID has ended.
process_ended() {
    ! kill -0 "$1" 2>/dev/null
}

# wait_for_exit PID SECONDS: waits for our child PID to end and returns its exit status.
wait_for_exit() {
    wait_until "$2" "process $1 to end" process_ended "$1"
    wait "$1"
}

# control_field NAME: one field of the package's control file.
control_field() {
    dpkg-deb --field "$deb" "$1"
}

# expect_depends PACKAGE...: each package is named in the Depends line.
expect_depends() {
    local depends package
    depends="$(control_field Depends)"
    for package in "$@"; do
        [[ ", $depends," =~ ,\ ${package}[\ ,] ]] || fail "Depends lacks $package: $depends"
    done
}

check_control() {
    [ "$(control_field Package)" = varnatel ] || fail "the package is not named varnatel"
    [ "$(control_field Version)" = "$package_version" ] ||
        fail "the version is $(control_field Version), not $package_version"
    [ "$(control_field Section)" = utils ] || fail "the section is not utils"
    [ "$(control_field Maintainer)" = Tovrane ] || fail "the maintainer is not Tovrane"
    [ "$(control_field Recommends)" = fonts-ipafont-gothic ] ||
        fail "Recommends is not fonts-ipafont-gothic"
    # Found by dpkg-shlibdeps in the binaries, and named because no link shows them.
    expect_depends libc6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libcurl4 qt6-qpa-plugins \
        xdg-utils qt6-translations-l10n
    echo "ok: control fields; Depends: $(control_field Depends)"
}

# True once Xvfb has written the number of the display it picked.
display_number() {
    [ -s "$scratch/display" ]
}

# True once the window manager manages a window: the probe is on its client list.
probe_managed() {
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id # 0x'
}

# True once the X server named by DISPLAY takes clients.
server_answers() {
    xprop -root >/dev/null 2>&1
}

# stop_child PID: ends one of our children, whether or not it still runs.
stop_child() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

start_x_session() {
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$scratch/display" \
        2>"$scratch/xvfb.log" &
    started+=("$!")
    wait_until 20 "Xvfb" display_number
    DISPLAY=":$(head -n 1 "$scratch/display")"
    export DISPLAY
    wait_until 20 "Xvfb on $DISPLAY to take clients" server_answers

    # An empty configuration folder: openbox runs with its built-in defaults.
    mkdir -p "$scratch/openbox-config"
    XDG_CONFIG_HOME="$scratch/openbox-config" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    started+=("$!")
    # openbox takes a moment before it manages new windows, and a window mapped while it
    # starts can stay unmanaged: probe windows, each given a few seconds, show when it is ready.
    local deadline=$((SECONDS + 20)) probe
    while :; do
        xmessage -timeout 30 probe >>"$scratch/probe.log" 2>&1 &
        probe="$!"
        if wait_until_quietly 3 probe_managed; then
            break
        fi
        stop_child "$probe"
        [ "$SECONDS" -lt "$deadline" ] || fail "gave up waiting for openbox to manage a window"
    done
    stop_child "$probe"
}

# Prints the id of the program's main window, once it is shown.
main_window() {
    xdotool search --onlyvisible --name '^Varnatel Ver:1\.0$' 2>/dev/null | head -n 1
}

main_window_shown() {
    [ -n "$(main_window)" ]
}

run_unpacked_program() {
    local root="$1"
    local home="$scratch/home"
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"

    start_x_session
    # Started from the unpacked tree, not from /usr: the library is found beside the program.
    env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
        "$root/usr/bin/varnatel" >"$scratch/varnatel.log" 2>&1 &
    local program="$!"
    started+=("$program")

    # The splash shows first, for about 2.6 seconds.
    wait_until 30 "the main window \"Varnatel Ver:1.0\"" main_window_shown
    local window
    window="$(printf '0x%x' "$(main_window)")"
    xprop -root _NET_CLIENT_LIST | grep -qw "$window" ||
        fail "the window manager does not manage the main window"
    # The desktop entry ties the window to itself by its WM_CLASS class.
    local wm_class expected
    wm_class="$(xprop -id "$window" WM_CLASS | sed 's/.*= "[^"]*", "\(.*\)"$/\1/')"
    expected="$(desktop_entry_value "$root/usr/share/applications/$APP_ID.desktop" StartupWMClass)"
    [ "$wm_class" = "$expected" ] ||
        fail "the window's class is \"$wm_class\", the desktop entry's StartupWMClass \"$expected\""
    echo "ok: main window $window shown and managed, class $wm_class"

    # SIGTERM closes the program the normal way: it stores its settings and ends with 0.
    kill -TERM "$program"
    local status=0
    wait_for_exit "$program" 20 || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    grep -rqs '^WEB-ADDRESS=' "$home/config" || fail "the program stored no settings on closing"
    echo "ok: closed by SIGTERM with status 0, settings stored"
}

# expect_link_manifests ROOT: the host manifests lie where the browsers look, name the
# installed host and allow only Varnatel's extension.
expect_link_manifests() {
    local folder manifest
    for folder in "${!PACKAGE_LINK_MANIFESTS[@]}"; do
        manifest="$1/$folder/$LINK_MANIFEST"
        [ -f "$manifest" ] || fail "the package has no /$folder/$LINK_MANIFEST"
        # shellcheck disable=SC2086 # the key and the extension, as two words
        python3 - "$manifest" ${PACKAGE_LINK_MANIFESTS[$folder]} <<'PYTHON' ||
import json, sys
manifest = json.load(open(sys.argv[1]))
assert manifest["name"] == "com.tovrane.varnatel", manifest["name"]
assert manifest["path"] == "/usr/lib/varnatel/varnatel-browser-link", manifest["path"]
assert manifest[sys.argv[2]] == sys.argv[3:], manifest[sys.argv[2]]
PYTHON
            fail "/$folder/$LINK_MANIFEST does not name the host and the extension alone"
    done
    echo "ok: the browser link's host manifests in ${#PACKAGE_LINK_MANIFESTS[@]} folders"
}

# expect_extension_files ROOT: the CRX file is signed for the fixed Chromium ID and verifies,
# the add-on has the fixed Firefox ID, and the extension, the external-extension files and the
# add-on all carry the extension's version.
expect_extension_files() {
    local external=() file
    for file in "${LINK_EXTERNAL_FILES[@]}"; do
        external+=("$1/$file")
    done
    python3 "$(dirname "$0")/check_extension_files.py" --crx "$1/$LINK_CRX" --crx-path "/$LINK_CRX" \
        --external "${external[@]}" --xpi "$1/$LINK_ADD_ON" --chromium-id "$chromium_id" \
        --firefox-id "$firefox_id" --version "$extension_version" ||
        fail "the browser extension's files are not as the browsers need them"
}

check_control
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# Under /usr outside the program's own layout: the Firefox manifest, and the packed extension
# with the files that make the browsers install it.
INSTALLED_FILES+=("lib/mozilla/native-messaging-hosts/$LINK_MANIFEST" "${LINK_CRX#usr/}"
                  "${LINK_EXTERNAL_FILES[@]#usr/}" "${LINK_ADD_ON#usr/}")
expect_installed_files "$root/usr"
expect_link_manifests "$root"
expect_extension_files "$root"
expect_no_search_path "$root/usr/bin/varnatel" "$root/usr/lib/varnatel/libtovrane_system.so" \
    "$root/usr/lib/varnatel/libtovrane_http.so"
run_unpacked_program "$root"
