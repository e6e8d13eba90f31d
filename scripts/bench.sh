#!/usr/bin/env bash
# The benchmark runner: builds in release mode and runs every benchmark. Each prints its
# figures beside the reference measured in the same run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/*_bench; do
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done
python -m pip install -q --disable-pip-version-check --no-build-isolation .
for s in bench/*.py; do
    [ -f "$s" ] || continue
    echo "== $(basename "$s")"
    python "$s"
done
