// The rings: push + drain cost per entry on one thread, and the one-way hand-over latency
// between two threads, each beside references measured in the same run.
//
// Latency is measured as a round trip (thread A hands a value to thread B, B hands it
// back) halved; the counters give the median and the 99th percentile of the one-way time.
// References: a bare cache-line ping-pong (the floor the hardware allows) and a std::deque
// under a std::mutex, polled the same way.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "contract_table.h"
#include "event.h"
#include "ring.h"

namespace orvalis {
namespace {

// ---- One thread: push a batch, drain it --------------------------------------------------

constexpr std::size_t kBatch = 256;

template <class Ring, class T>
void PushDrain(benchmark::State& state, const T& value) {
    auto ring = std::make_unique<Ring>();
    std::uint64_t sink = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBatch; ++i) ring->Push(value);
        ring->Drain([&](const T& e) { sink += reinterpret_cast<const unsigned char&>(e); });
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void BM_PushDrain_QuoteRing(benchmark::State& state) {
    PushDrain<QuoteRing, QuoteEntry>(state, QuoteEntry{});
}

void BM_PushDrain_EventRing(benchmark::State& state) {
    Trade trade;
    trade.Size = 1;
    PushDrain<EventRing, Event>(state, Event{trade});
}

// Reference: the same stores and loads into a plain array, no publication at all.
void BM_Reference_PlainArray(benchmark::State& state) {
    auto data = std::make_unique<Event[]>(kRingCapacity);
    Trade trade;
    trade.Size = 1;
    const Event value{trade};
    std::uint64_t sink = 0;
    std::size_t w = 0;
    std::size_t r = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBatch; ++i) data[w++ & (kRingCapacity - 1)] = value;
        benchmark::ClobberMemory();
        for (; r < w; ++r) sink += data[r & (kRingCapacity - 1)].index();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

BENCHMARK(BM_Reference_PlainArray);
BENCHMARK(BM_PushDrain_QuoteRing);
BENCHMARK(BM_PushDrain_EventRing);

// ---- Two threads: hand-over latency --------------------------------------------------------

// Runs `roundTrip(i)` once per benchmark iteration on this thread, while `echo` runs on a
// second thread until `stop` is set, and reports the one-way median and p99.
template <class RoundTrip, class Echo>
void Latency(benchmark::State& state, RoundTrip&& roundTrip, Echo&& echo) {
    std::atomic<bool> stop{false};
    std::thread peer([&] { echo(stop); });
    std::vector<std::int64_t> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t i = 1;
    auto last = std::chrono::steady_clock::now();
    for (auto _ : state) {
        roundTrip(i++);
        const auto now = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
        last = now;
    }
    stop.store(true, std::memory_order_relaxed);
    peer.join();
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples.empty() ? 0.0
                               : samples[static_cast<std::size_t>(q * (samples.size() - 1))] / 2.0;
    };
    state.counters["oneway_median_ns"] = at(0.5);
    state.counters["oneway_p99_ns"] = at(0.99);
}

constexpr std::int64_t kLatencyIterations = 200'000;

void BM_Latency_Reference_PingPong(benchmark::State& state) {
    struct alignas(64) Line {
        std::atomic<std::uint64_t> Value{0};
    };
    Line there;
    Line back;
    Latency(
        state,
        [&](std::uint64_t i) {
            there.Value.store(i, std::memory_order_release);
            while (back.Value.load(std::memory_order_acquire) != i) {
            }
        },
        [&](std::atomic<bool>& stop) {
            std::uint64_t seen = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                const std::uint64_t v = there.Value.load(std::memory_order_acquire);
                if (v != seen) {
                    seen = v;
                    back.Value.store(v, std::memory_order_release);
                }
            }
        });
}

void BM_Latency_Ring(benchmark::State& state) {
    using Ring = Buffer<std::uint64_t, kRingCapacity, Overrun::Drop>;
    auto there = std::make_unique<Ring>();
    auto back = std::make_unique<Ring>();
    Latency(
        state,
        [&](std::uint64_t i) {
            there->Push(i);
            std::uint64_t got = 0;
            while (got != i) back->Drain([&](std::uint64_t v) { got = v; });
        },
        [&](std::atomic<bool>& stop) {
            while (!stop.load(std::memory_order_relaxed)) {
                there->Drain([&](std::uint64_t v) { back->Push(v); });
            }
        });
}

void BM_Latency_Reference_MutexDeque(benchmark::State& state) {
    struct Queue {
        std::mutex Mutex;
        std::deque<std::uint64_t> Items;
        void Push(std::uint64_t v) {
            std::lock_guard lock(Mutex);
            Items.push_back(v);
        }
        bool Pop(std::uint64_t& v) {
            std::lock_guard lock(Mutex);
            if (Items.empty()) return false;
            v = Items.front();
            Items.pop_front();
            return true;
        }
    };
    Queue there;
    Queue back;
    Latency(
        state,
        [&](std::uint64_t i) {
            there.Push(i);
            std::uint64_t got = 0;
            while (!back.Pop(got) || got != i) {
            }
        },
        [&](std::atomic<bool>& stop) {
            std::uint64_t v = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (there.Pop(v)) back.Push(v);
            }
        });
}

BENCHMARK(BM_Latency_Reference_PingPong)->Iterations(kLatencyIterations)->UseRealTime();
BENCHMARK(BM_Latency_Ring)->Iterations(kLatencyIterations)->UseRealTime();
BENCHMARK(BM_Latency_Reference_MutexDeque)->Iterations(kLatencyIterations)->UseRealTime();

}  // namespace
}  // namespace orvalis
