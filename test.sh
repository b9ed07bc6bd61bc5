#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Varnatel with its tests and runs them all.
source "$(dirname "$0")/scripts/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_build "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$ROOT/build/test" --parallel "$JOBS"
cd "$ROOT/build/test"
ctest --output-on-failure --parallel "$JOBS"

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (any report fails),
# then every fuzz target for 30 seconds.
configure_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DVARNATEL_SANITIZE=ON
cmake --build "$ROOT/build/asan" --parallel "$JOBS"
"$ROOT/tests/sanitizers/run_tests.sh" "$ROOT/build/asan"
"$ROOT/bench/fuzz.sh" 30
