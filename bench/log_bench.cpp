// Cost of a log call on the calling thread, against one clock_gettime(CLOCK_REALTIME)
// measured in the same run.
//
// The queue is drained outside the timed region every kDrainEvery calls (a forced pass to
// /dev/null), so that no call measures the drop path; each run reports the messages
// dropped, which must be 0. After the table, each figure is printed as a ratio to the
// clock_gettime reference (CPU time; the median when repetitions are asked for).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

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

// Prints the table as usual and keeps each benchmark's CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                singles_[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void PrintRatios(const std::string& reference) const {
        const auto& times = medians_.empty() ? singles_ : medians_;
        const auto ref = times.find(reference);
        if (ref == times.end() || ref->second <= 0) return;
        std::printf("\nCPU time per call as a ratio to %s (%.2f ns), same run:\n",
                    reference.c_str(), ref->second);
        for (const auto& [name, time] : times) {
            if (name != reference) std::printf("  %-32s %8.3f\n", name.c_str(), time / ref->second);
        }
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_ClockGettimeRealtime");
    benchmark::Shutdown();
    return 0;
}
