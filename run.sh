#!/usr/bin/env bash
# Installs what is missing, builds Varnatel (Release) and starts it.
source "$(dirname "$0")/scripts/common.sh"

install_missing "${BUILD_PACKAGES[@]}"
configure_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$ROOT/build/release" --parallel "$JOBS"
exec "$ROOT/build/release/bin/varnatel"
