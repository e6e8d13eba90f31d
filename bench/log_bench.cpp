// Cost of a log call on the calling thread, against one clock_gettime(CLOCK_REALTIME)
// measured in the same run.
//
// The queue is drained outside the timed region every kDrainEvery calls (a forced pass to
// /dev/null), so that no call measures the drop path; each run reports the messages
// dropped, which must be 0.
#include <benchmark/benchmark.h>

#include <ctime>

#include "clock.h"
#include "log.h"
#include "log_internal.h"
#include "orvalis.h"

namespace {

using namespace orvalis;

// Fewer messages than the 1 MiB queue holds, for the largest message timed here.
constexpr int kDrainEvery = 8192;

std::uint64_t DroppedSoFar() {
    const auto* queue = log::detail::tQueue;
    return queue == nullptr ? 0 : queue->Dropped();
}

template <typename Call>
void RunLogged(benchmark::State& state, Call call) {
    log::SetLogFile("/dev/null");
    log::Poll(true);
    const std::uint64_t droppedBefore = DroppedSoFar();
    int i = 0;
    for (auto _ : state) {
        call(i);
        if (++i == kDrainEvery) [[unlikely]] {
            state.PauseTiming();
            log::Poll(true);
            i = 0;
            state.ResumeTiming();
        }
    }
    log::Poll(true);
    state.counters["dropped"] = static_cast<double>(DroppedSoFar() - droppedBefore);
}

void BM_ClockGettimeRealtime(benchmark::State& state) {
    for (auto _ : state) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(BM_ClockGettimeRealtime);

void BM_BeijingNow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BeijingNow());
}
BENCHMARK(BM_BeijingNow);

void BM_LogInfoIntAndShortString(benchmark::State& state) {
    RunLogged(state, [](int i) { logi("Quote, {}, {}", i, "rb2510"); });
}
BENCHMARK(BM_LogInfoIntAndShortString);

void BM_LogInfoOrder(benchmark::State& state) {
    Order order{};
    order.Size = 3;
    order.Price = 3512.0;
    order.Status = OrderStatus::Queuing;
    RunLogged(state, [&](int i) {
        order.Ref = i;
        logi("OrderUpdate, {}", order);
    });
}
BENCHMARK(BM_LogInfoOrder);

void BM_LogDebugBelowThreshold(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        logd("Quote, {}, {}", i, "rb2510");
        benchmark::DoNotOptimize(++i);
    }
}
BENCHMARK(BM_LogDebugBelowThreshold);

}  // namespace
