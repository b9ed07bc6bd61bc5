#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks what landed there:
# the file list, binaries free of search paths into the build tree, icons of the sizes their
# folders name, and desktop files that desktop-file-validate and appstreamcli accept.
#     tst_install_layout.sh BUILD_DIR
# shellcheck source-path=SCRIPTDIR source=package_checks.sh
source "$(dirname "$0")/package_checks.sh"

build="$1"
require_tools desktop-file-validate appstreamcli readelf file

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Any prefix will do: the program finds its library relative to itself.
prefix="$scratch/opt/varnatel"

cmake --install "$build" --prefix "$prefix" >/dev/null
expect_installed_files "$prefix"
expect_no_search_path "$prefix/bin/varnatel" "$prefix/lib/varnatel/libtovrane_system.so" \
    "$prefix/lib/varnatel/libtovrane_http.so"
expect_icons "$prefix"
expect_valid_desktop_files "$prefix"
