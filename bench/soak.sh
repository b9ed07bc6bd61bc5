#!/usr/bin/env bash
# Soaks the reliability tests that race with the machine's load: runs the crash stress test
# (tst_settings_crash_stress) and the racing starts (tst_single_instance_race) N times in a row
# and prints how many rounds of each passed. Run by hand, never in CI; a machine busy with a
# build is the point, not a disturbance:
#     bench/soak.sh [rounds]          # 20 rounds by default
# BUILD names the build folder (default build/test, configured with tests when it is new). The
# output of every failed run stays in the folder named at the end.
source "$(dirname "$0")/../scripts/common.sh"

rounds="${1:-20}"
BUILD="${BUILD:-$ROOT/build/test}"
TESTS=(tst_settings_crash_stress tst_single_instance_race)

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_build "$BUILD" "${TEST_BUILD_OPTIONS[@]}"
cmake --build "$BUILD" --target "${TESTS[@]}" --parallel "$JOBS" >/dev/null

logs="$(mktemp -d /tmp/varnatel-soak.XXXXXX)"
declare -A passed
for test in "${TESTS[@]}"; do
    passed[$test]=0
done
both=0

for ((round = 1; round <= rounds; round++)); do
    line="round $round of $rounds, load $(cut -d' ' -f1-3 /proc/loadavg):"
    all=1
    for test in "${TESTS[@]}"; do
        log="$logs/$test.$round.log"
        if ctest --test-dir "$BUILD" -R "^$test\$" --output-on-failure >"$log" 2>&1; then
            passed[$test]=$((passed[$test] + 1))
            rm -f "$log"
            line+=" $test passed"
        else
            all=0
            line+=" $test FAILED ($log)"
        fi
    done
    both=$((both + all))
    echo "$line"
done

echo
for test in "${TESTS[@]}"; do
    echo "$test: ${passed[$test]} of $rounds passed"
done
echo "rounds in which both passed: $both of $rounds"
echo "logs of failed runs: $logs"
[ "$both" -eq "$rounds" ]
