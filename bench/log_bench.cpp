#include <benchmark/benchmark.h>
#include "log.h"
static void BM_X(benchmark::State& s) { for (auto _ : s) { logd("{}", 1); } }
BENCHMARK(BM_X);
