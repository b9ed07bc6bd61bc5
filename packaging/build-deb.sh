#!/usr/bin/env bash
# Builds the Debian package of Varnatel: installs what is missing (dpkg-dev gives cpack the
# dpkg-shlibdeps it derives the Depends line with), configures a Release build in build/deb,
# builds it and runs cpack there. The package lands in build/deb/, e.g.
#     build/deb/varnatel_1.0_amd64.deb
# Install it with: sudo apt install ./build/deb/varnatel_1.0_amd64.deb
# shellcheck source-path=SCRIPTDIR source=../scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${BUILD_PACKAGES[@]}" dpkg-dev
configure_build "$ROOT/build/deb" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$ROOT/build/deb" --parallel "$JOBS"
cd "$ROOT/build/deb"
cpack -G DEB
