#!/usr/bin/env bash
# Sanitizer runs, the last part of the test command (scripts/test.sh calls this; it also
# runs on its own). The ThreadSanitizer run of the concurrency tests stays in test.sh.
# The slow group (long time-outs and long runs, already run by the plain build) and the research
# group (imports and sweeps: Python driving the same modules from worker processes) are left out.
#   1. Every C++ suite under AddressSanitizer + UndefinedBehaviorSanitizer.
#   2. The Python suite against _orvalis and _ctpsim built the same way, with the ASan
#      runtime preloaded into the interpreter, libstdc++ beside it so that the runtime's
#      C++ exception hook finds the real one (leak checking off: the interpreter's own
#      allocations at exit are not ours).
#   3. Every fuzz target for a bounded time (scripts/fuzz.sh).
# Zero reports: a report stops the process that hit it (halt_on_error, and the build's
# -fno-sanitize-recover), and every report is also written to a file under
# build/asan/reports; any file there fails the run, even when the process that wrote it
# was expected to fail for another reason.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
jobs=$(nproc)
start=$SECONDS

build="build/asan"
reports="$root/$build/reports"

status=0

# Prints every report file and fails the run when there is any.
check_reports() {
    local found
    found=$(find "$reports" -type f 2>/dev/null | sort)
    if [ -n "$found" ]; then
        echo "sanitizer reports after $1:" >&2
        for f in $found; do
            echo "--- $f" >&2
            cat "$f" >&2
        done
        exit 1
    fi
}

echo "== C++ and Python builds under AddressSanitizer + UndefinedBehaviorSanitizer"
# GCC's runtime, so that the one preloaded into Python is the one the modules expect.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DORVALIS_SANITIZE=address -DORVALIS_BUILD_TESTS=ON \
    -DORVALIS_BUILD_PYTHON=ON -DPython_EXECUTABLE="$(command -v python)" >/dev/null
tests=()
for f in tests/cpp/*_test.cpp; do
    tests+=("$(basename "$f" .cpp)")
done
# The modules only: their type stubs are made by importing them, which needs the runtime
# preloaded; the stub comparison runs in the plain Python run.
cmake --build "$build" -j "$jobs" --target "${tests[@]}" ctp_program _orvalis _ctpsim

rm -rf "$reports"
mkdir -p "$reports"

echo "== C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:log_path=$reports/asan" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE slow || status=$?
check_reports "the C++ tests"
[ "$status" -eq 0 ] || exit "$status"

echo "== Python tests under AddressSanitizer + UndefinedBehaviorSanitizer"
# Skipped here: the stub comparison (no stubs in this build, see above) and the one test
# that makes the order array exceed an address-space limit: ASan's allocator reports that
# as a fatal out-of-memory by design instead of letting std::bad_alloc through.
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:log_path=$reports/asan" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
PYTHONPATH="$root/$build/python" \
    python -m pytest -q -p no:cacheprovider -m "not slow and not research" tests/python --ignore=tests/python/test_stubs.py \
        -k "not MemoryError" || status=$?
check_reports "the Python tests"
[ "$status" -eq 0 ] || exit "$status"

bash scripts/fuzz.sh

echo "== sanitizer runs done in $((SECONDS - start)) s"
