#!/usr/bin/env bash
# The test command: installs, builds and runs every suite (C++ under CTest, the C++
# concurrency tests again under ThreadSanitizer, Python under pytest). Fails when any
# test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
jobs=$(nproc)

echo "== C++ build and tests"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/cpp -j "$jobs"
ctest --test-dir build/cpp --output-on-failure -j "$jobs" --timeout 300

echo "== C++ concurrency tests under ThreadSanitizer"
tsan_tests=(ring_test contract_table_test waiter_test ctpsim_test ctp_gateway_test engine_test)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build/tsan/tests/cpp/$t" --gtest_brief=1
done

echo "== Python module and tests"
python -m pip install -q --disable-pip-version-check --no-build-isolation . 
python -m pytest -q tests/python
bash scripts/sanitize.sh
