#!/usr/bin/env bash
# The benchmark runner: builds in release mode and runs every benchmark, each printing its
# figures beside the reference measured in the same run. Ends with one table of every figure
# beside its reference and goal, also written to build/bench/results.json, and a picture of
# the tick-to-trade latency distributions (build/bench/tick_to_trade.svg).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)"
out=build/bench/results
rm -rf "$out"
mkdir -p "$out"
export ORVALIS_BENCH_OUT="$root/$out"
for b in build/bench/bench/*_bench; do
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2 --benchmark_out="$out/$(basename "$b").json" \
        --benchmark_out_format=json
done
python -m pip install -q --disable-pip-version-check --no-build-isolation .
for s in bench/*.py; do
    [ -f "$s" ] || continue
    echo "== $(basename "$s")"
    python "$s" --json "$out/$(basename "$s" .py).json"
done
echo "== summary"
python scripts/bench_report.py "$out" --json build/bench/results.json \
    --svg build/bench/tick_to_trade.svg
