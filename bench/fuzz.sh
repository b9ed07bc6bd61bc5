#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build/fuzz and runs each fuzz_* program for the
# given number of seconds (30 by default), JOBS of them at a time (one per processor, see
# scripts/common.sh), so each has a processor of its own for its whole time. Exits non-zero when
# any of them finds a crash, a leak or a broken promise; the input that caused it is kept in
# build/fuzz/artifacts/. Each target keeps its corpus in build/fuzz/corpus/<target> between runs
# and uses tests/fuzz/<target>.dict when there is one. With --build-only it builds and runs
# nothing.
#     bench/fuzz.sh [seconds | --build-only]
source "$(dirname "$0")/../scripts/common.sh"

seconds="${1:-30}"
build="$ROOT/build/fuzz"

install_missing "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_TESTING=OFF -DVARNATEL_BUILD_FUZZERS=ON
cmake --build "$build" --target varnatel_fuzzers --parallel "$JOBS"
if [ "$seconds" = "--build-only" ]; then
    exit 0
fi

mapfile -t fuzzers < <(find "$build/bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
    echo "No fuzz targets were built." >&2
    exit 1
fi

mkdir -p "$build/artifacts" "$build/logs"
# fuzz NAME: runs one target for its time, its output into build/fuzz/logs/NAME.log.
fuzz() {
    local name="$1"
    local corpus="$build/corpus/$name"
    local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
                   -artifact_prefix="$build/artifacts/$name-")
    mkdir -p "$corpus"
    if [ -f "$ROOT/tests/fuzz/$name.dict" ]; then
        options+=(-dict="$ROOT/tests/fuzz/$name.dict")
    fi
    "$build/bin/$name" "${options[@]}" "$corpus" >"$build/logs/$name.log" 2>&1
}

declare -A running=()
failed=()
# Waits for one running target to end; notes it when it failed.
reap_one() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    echo "=== ${running[$pid]}: $seconds s"
    cat "$build/logs/${running[$pid]}.log"
    if [ "$status" -ne 0 ]; then
        failed+=("${running[$pid]}")
    fi
    unset "running[$pid]"
}

for fuzzer in "${fuzzers[@]}"; do
    if [ "${#running[@]}" -ge "$JOBS" ]; then
        reap_one
    fi
    fuzz "$(basename "$fuzzer")" &
    running[$!]="$(basename "$fuzzer")"
done
while [ "${#running[@]}" -gt 0 ]; do
    reap_one
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "Fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "Fuzzing found no problems in: ${fuzzers[*]##*/}"
