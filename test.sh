#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Varnatel with its tests and runs them all:
# the whole ctest, the tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (any
# report fails), then every fuzz target for 30 seconds. Ends with how long each phase took.
source "$(dirname "$0")/scripts/common.sh"

phases=()
phase_start=$SECONDS
# end_phase NAME: notes how long the phase that has just ended took.
end_phase() {
    phases+=("$1 $((SECONDS - phase_start)) s")
    phase_start=$SECONDS
}

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
end_phase installing
configure_build "$ROOT/build/test" "${TEST_BUILD_OPTIONS[@]}"
configure_build "$ROOT/build/asan" "${SANITIZER_BUILD_OPTIONS[@]}"
cmake --build "$ROOT/build/test" --parallel "$JOBS"
end_phase build

cd "$ROOT/build/test"
ctest --output-on-failure --parallel "$TEST_JOBS" --label-exclude '^stress$'
end_phase tests

# The stress tests fill the processors with programs that they end at random moments and bound
# nothing but hangs, so they run apart from the other tests, beside the sanitizer build and the
# fuzz targets' build: a busy machine only makes their moments harder (bench/soak.sh runs them
# beside a build on purpose). The builds' output follows once both are done.
builds_log="$ROOT/build/sanitizer-build.log"
echo "Building build/asan and build/fuzz beside the stress tests (log: $builds_log)"
setsid bash -c '
    set -euo pipefail
    cmake --build "$1/build/asan" --parallel "$2"
    "$1/bench/fuzz.sh" --build-only' builds "$ROOT" "$JOBS" >"$builds_log" 2>&1 &
builds=$!
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT
ctest --output-on-failure --label-regex '^stress$'
if ! wait "$builds"; then
    cat "$builds_log"
    echo "The build of build/asan or build/fuzz failed (above)." >&2
    exit 1
fi
trap - EXIT
cat "$builds_log"
end_phase "stress tests and sanitizer build"

"$ROOT/tests/sanitizers/run_tests.sh" "$ROOT/build/asan"
end_phase "sanitizer tests"
"$ROOT/bench/fuzz.sh" 30
end_phase fuzzing

printf -v summary '%s, ' "${phases[@]}"
echo "test.sh took $SECONDS s: ${summary%, }"
