#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Varnatel with its tests and runs them all.
source "$(dirname "$0")/scripts/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_build "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$ROOT/build/test" --parallel "$JOBS"
cd "$ROOT/build/test"
ctest --output-on-failure --parallel "$JOBS"
