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

# The sanitizer build and the fuzz targets' build compile while the tests run, which mostly wait
# on programs, displays and browsers. They run at the idle priority (SCHED_IDLE), so they only
# take the processor time that the tests leave and never slow a test down.
background_log="$ROOT/build/background-build.log"
echo "Building build/asan and build/fuzz while the tests run (log: $background_log)"
setsid chrt --idle 0 bash -c '
    set -euo pipefail
    cmake --build "$1/build/asan" --parallel "$2"
    "$1/bench/fuzz.sh" --build-only
    echo "build/asan and build/fuzz built in $SECONDS s"' background-build "$ROOT" "$JOBS" \
    >"$background_log" 2>&1 &
background=$!
trap 'kill -- -"$background" 2>/dev/null || true' EXIT

(cd "$ROOT/build/test" && ctest --output-on-failure --parallel "$TEST_JOBS")
end_phase tests

if ! wait "$background"; then
    cat "$background_log"
    echo "The build of build/asan or build/fuzz failed (above)." >&2
    exit 1
fi
trap - EXIT
cat "$background_log"
end_phase "rest of the sanitizer build"

"$ROOT/tests/sanitizers/run_tests.sh" "$ROOT/build/asan"
end_phase "sanitizer tests"
"$ROOT/bench/fuzz.sh" 30
end_phase fuzzing

printf -v summary '%s, ' "${phases[@]}"
echo "test.sh took $SECONDS s: ${summary%, }"
