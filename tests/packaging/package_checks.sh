# shellcheck shell=bash
# Checks shared by the packaging tests: the installed file list, the binaries' search paths
# and the desktop files. Sourced, not run.

set -euo pipefail

APP_ID=com.tovrane.Varnatel

# Every file that an installation puts under its prefix, and nothing else.
INSTALLED_FILES=(
    bin/varnatel
    lib/varnatel/libtovrane_system.so
    lib/varnatel/libtovrane_http.so
    lib/varnatel/varnatel-browser-link
    "share/applications/$APP_ID.desktop"
    "share/icons/hicolor/32x32/apps/$APP_ID.png"
    "share/icons/hicolor/64x64/apps/$APP_ID.png"
    "share/icons/hicolor/scalable/apps/$APP_ID.svg"
    "share/metainfo/$APP_ID.metainfo.xml"
    share/varnatel/translations/varnatel_ja.qm
    share/varnatel/browser-extension/manifest.json
    share/varnatel/browser-extension/background.js
    share/varnatel/browser-extension/web_address.js
    share/varnatel/browser-extension/_locales/en/messages.json
    share/varnatel/browser-extension/_locales/ja/messages.json
)


fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# CTest reports exit status 77 as a skipped test (SKIP_RETURN_CODE). With CI set a skip is a
# failure: CI and ./test.sh install every tool first, so a skip there hides a missing install.
skip() {
    if [ -n "${CI:-}" ]; then
        fail "$* (CI is set: this is a failure)"
    fi
    echo "SKIP: $*"
    exit 77
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# expect_installed_files PREFIX: the prefix holds exactly INSTALLED_FILES, the program executable.
expect_installed_files() {
    local prefix="$1"
    local expected actual
    expected="$(printf '%s\n' "${INSTALLED_FILES[@]}" | sort)"
    actual="$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
    if [ "$expected" != "$actual" ]; then
        diff -u <(echo "$expected") <(echo "$actual") >&2 || true
        fail "the files under $prefix differ from the expected list (- expected, + found)"
    fi
    [ -x "$prefix/bin/varnatel" ] || fail "$prefix/bin/varnatel is not executable"
    echo "ok: ${#INSTALLED_FILES[@]} files under $prefix"
}

# expect_no_search_path FILE...: no RPATH or RUNPATH, so nothing points into a build tree.
expect_no_search_path() {
    local file
    for file in "$@"; do
        if readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)' >&2; then
            fail "$file carries a library search path"
        fi
    done
    echo "ok: no library search path in $*"
}

# expect_icons PREFIX: each hicolor icon is a picture of the size its folder names.
expect_icons() {
    local icons="$1/share/icons/hicolor" size
    for size in 32 64; do
        file "$icons/${size}x$size/apps/$APP_ID.png" | grep -q "PNG image data, $size x $size," ||
            fail "the ${size}x$size icon is not a $size x $size PNG picture"
    done
    file "$icons/scalable/apps/$APP_ID.svg" | grep -q 'SVG Scalable Vector Graphics image' ||
        fail "the scalable icon is not an SVG picture"
    echo "ok: icons of 32 x 32, 64 x 64 and scalable"
}

# desktop_entry_value FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_entry_value() {
    sed -n '/^\[Desktop Entry\]$/,/^\[/s/^'"$2"'=//p' "$1"
}

# expect_valid_desktop_files PREFIX: both validators accept the desktop entry and the metainfo,
# and the three refer to each other by the one application id.
expect_valid_desktop_files() {
    local prefix="$1"
    local desktop="$prefix/share/applications/$APP_ID.desktop"
    local metainfo="$prefix/share/metainfo/$APP_ID.metainfo.xml"

    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

    [ "$(desktop_entry_value "$desktop" Icon)" = "$APP_ID" ] || fail "Icon is not $APP_ID"
    [ "$(desktop_entry_value "$desktop" Exec)" = varnatel ] || fail "Exec is not varnatel"
    # Docks and launchers offer the three steps and the browser's address; each runs the
    # program's own command.
    [ "$(desktop_entry_value "$desktop" Actions)" = "Back;Next;Renew;Take;" ] ||
        fail "Actions is not Back;Next;Renew;Take;"
    local action
    for action in Back Next Renew Take; do
        [ "$(sed -n "/^\[Desktop Action $action\]\$/,/^\[/s/^Exec=//p" "$desktop")" = \
            "varnatel --${action,,}" ] || fail "the action $action does not run varnatel --${action,,}"
    done
    grep -q "<id>$APP_ID</id>" "$metainfo" || fail "the metainfo's id is not $APP_ID"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $APP_ID.desktop"
    echo "ok: desktop entry and metainfo are valid and agree"
    expect_japanese_desktop_files "$desktop" "$metainfo"
}

# expect_japanese_desktop_files DESKTOP METAINFO: the desktop entry's comment, keywords and every
# action's name, and the metainfo's summary and each paragraph and list item, in Japanese too.
expect_japanese_desktop_files() {
    local desktop="$1" metainfo="$2" key english japanese
    for key in 'Comment\[ja\]' 'Keywords\[ja\]'; do
        [ -n "$(desktop_entry_value "$desktop" "$key")" ] || fail "the desktop entry lacks $key"
    done
    # The entry's own Name is the product name in every language; each action has a Name[ja].
    english="$(grep -c '^\[Desktop Action ' "$desktop" || true)"
    japanese="$(sed -n '/^\[Desktop Action /,$p' "$desktop" | grep -c '^Name\[ja\]=.' || true)"
    [ "$japanese" -eq "$english" ] ||
        fail "the desktop entry has $english actions but $japanese Japanese action names"
    grep -q '<summary xml:lang="ja">..*</summary>' "$metainfo" ||
        fail "the metainfo lacks a Japanese summary"
    english="$(grep -cE '<(p|li)>' "$metainfo")"
    japanese="$(grep -cE '<(p|li) xml:lang="ja">' "$metainfo")"
    [ "$english" -eq "$japanese" ] ||
        fail "the metainfo has $english paragraphs and items, $japanese of them in Japanese"
    echo "ok: desktop entry and metainfo in Japanese too"
}
