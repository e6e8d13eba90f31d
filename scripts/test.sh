#!/usr/bin/env bash
# The test command: installs, builds and runs every suite (C++ under CTest, the C++
# concurrency tests again under ThreadSanitizer, Python under pytest, then both again built
# against the vendor's CTP SDK). Fails when any test fails.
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
tsan_tests=(ring_test contract_table_test waiter_test ctpsim_test log_test ctp_gateway_test engine_test
            recorder_test reconnection_test replay_test)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build/tsan/tests/cpp/$t" --gtest_brief=1
done

echo "== Python module and tests"
python -m pip install -q --disable-pip-version-check --no-build-isolation . 
python -m pytest -q tests/python

echo "== Build against the vendor's CTP SDK"
# The engine compiled against the vendor's headers and linked to the vendor's libraries;
# every suite then runs with the simulated front's drop-in libraries in the vendor's place
# (LD_LIBRARY_PATH), and the layout check compares our declarations with the vendor's.
# Last, the sessions over the vendor's real libraries, against local fronts that never
# answer. The slow group (long time-outs, long runs) ran once above: these builds differ
# only in the headers and libraries, which the quick tests already exercise; so did the
# research group (sweeps over process pools and a Dask cluster), which runs no engine code
# that the quick tests do not, and the files that never cross the CTP interfaces (the
# importer, the benchmark table, the setup and fetch scripts, the README's and the
# report's pictures, values and the clock alone).
sdk="$(bash scripts/fetch_sdk.sh)"
cmake -S . -B build/vendor -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_CTP_SDK_DIR="$sdk" \
    -DORVALIS_BUILD_TESTS=ON -DORVALIS_BUILD_PYTHON=ON -DPython_EXECUTABLE="$(command -v python)" >/dev/null
vendor_targets=(ctp_program vendor_library_test abi_probe_ours abi_probe_vendor ctpsim_trader ctpsim_md
                _orvalis_stub _ctpsim_stub)
for f in tests/cpp/*_test.cpp; do
    vendor_targets+=("$(basename "$f" .cpp)")
done
cmake --build build/vendor -j "$jobs" --target "${vendor_targets[@]}"
ctest --test-dir build/vendor --output-on-failure -j "$jobs" --timeout 300 -LE slow
LD_LIBRARY_PATH="$root/build/vendor/ctpsim" PYTHONPATH="$root/build/vendor/python" \
    python -m pytest -q -p no:cacheprovider -m "not slow and not research" tests/python \
        --ignore=tests/python/test_import.py --ignore=tests/python/test_bench_report.py \
        --ignore=tests/python/test_setup_script.py --ignore=tests/python/test_fetch_sdk.py \
        --ignore=tests/python/test_readme.py --ignore=tests/python/test_report_picture.py \
        --ignore=tests/python/test_values.py --ignore=tests/python/test_clock_and_log.py
PYTHONPATH="$root/build/vendor/python" \
    python -m pytest -q -p no:cacheprovider tests/python/test_vendor_libraries.py

bash scripts/sanitize.sh
