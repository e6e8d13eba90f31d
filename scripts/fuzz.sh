#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UndefinedBehavior-
# Sanitizer on) and runs each for a bounded time, FUZZ_SECONDS each (default 30), starting
# from its committed seeds in fuzz/corpus/<target>/. New inputs go to a scratch copy under
# build/fuzz/corpus; the committed seeds are only read. A crash, a sanitizer report, a
# failed check, a leak or a hang fails the run; the input is kept under
# build/fuzz/artifacts and printed as the command that replays it.
#
# Called by scripts/sanitize.sh; on its own: bash scripts/fuzz.sh [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if ! command -v clang++ >/dev/null || ! command -v cmake >/dev/null; then
    source scripts/setup.sh
fi
jobs=$(nproc)
seconds="${FUZZ_SECONDS:-30}"
build="build/fuzz"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*_fuzz.cpp; do
        targets+=("$(basename "$f" .cpp)")
    done
fi

echo "== fuzz targets (clang, libFuzzer, ASan + UBSan): ${targets[*]}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DORVALIS_FUZZ=ON -DORVALIS_SANITIZE=address \
    -DORVALIS_BUILD_TESTS=OFF -DORVALIS_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
    scratch="$build/corpus/$t"
    mkdir -p "$scratch"
    echo "== $t for ${seconds} s"
    if ! ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$scratch" "fuzz/corpus/$t" >"$build/$t.out" 2>&1; then
        tail -n 80 "$build/$t.out" >&2
        echo "$t failed; replay with: $build/fuzz/$t <the input named above>" >&2
        exit 1
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^Done" "$build/$t.out" || true
done
