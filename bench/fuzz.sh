#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build/fuzz and runs each fuzz_* program for the
# given number of seconds (30 by default). Exits non-zero when any of them finds a crash, a leak
# or a broken promise; the input that caused it is kept in build/fuzz/artifacts/. Each target
# keeps its corpus in build/fuzz/corpus/<target> between runs and uses tests/fuzz/<target>.dict
# when there is one.
#     bench/fuzz.sh [seconds]
source "$(dirname "$0")/../scripts/common.sh"

seconds="${1:-30}"
build="$ROOT/build/fuzz"

install_missing "${BUILD_PACKAGES[@]}" clang libclang-rt-dev
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_TESTING=OFF -DVARNATEL_BUILD_FUZZERS=ON
cmake --build "$build" --target varnatel_fuzzers --parallel "$JOBS"

mapfile -t fuzzers < <(find "$build/bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
    echo "No fuzz targets were built." >&2
    exit 1
fi

mkdir -p "$build/artifacts"
failed=()
for fuzzer in "${fuzzers[@]}"; do
    name="$(basename "$fuzzer")"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$build/artifacts/$name-")
    if [ -f "$ROOT/tests/fuzz/$name.dict" ]; then
        options+=(-dict="$ROOT/tests/fuzz/$name.dict")
    fi
    echo "=== $name: $seconds s"
    if ! "$fuzzer" "${options[@]}" "$corpus"; then
        failed+=("$name")
    fi
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "Fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "Fuzzing found no problems in: ${fuzzers[*]##*/}"
