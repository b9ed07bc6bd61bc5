#!/usr/bin/env bash
# Runs the tests of a build configured with -DVARNATEL_SANITIZE=ON, where AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer watch every test program (and the program the
# reliability tests start): any report ends that program with a failure, so the test fails.
# The end-to-end, X11 and packaging tests and the crash stress test are left to the ordinary
# build: they test the same code at length and the sanitizers would only make them slow. Their
# labels are VARNATEL_SANITIZER_SKIPPED_LABELS in tests/CMakeLists.txt, which also keeps their
# programs out of the sanitizer build.
#     tests/sanitizers/run_tests.sh BUILD_FOLDER [more ctest options...]
source "$(dirname "$0")/../../scripts/common.sh"

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
shift

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Beside the built program, so that the program that a test runs as another user reads it too.
install -m 0644 "$here/leaks.supp" "$build/leaks.supp"
export LSAN_OPTIONS="suppressions=$build/leaks.supp:print_suppressions=0"

skipped="$(sed -n 's/^VARNATEL_SANITIZER_SKIPPED_LABELS:INTERNAL=//p' "$build/CMakeCache.txt")"
if [ -z "$skipped" ]; then
    echo "run_tests.sh: $build is no build folder configured with the tests" >&2
    exit 1
fi
ctest --test-dir "$build" --output-on-failure --parallel "$TEST_JOBS" \
    --label-exclude "^(${skipped//;/|})\$" "$@"
