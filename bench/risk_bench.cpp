// The risk checks of one order on their own: AllowInsert with every limit set (none reached)
// against the same call with every check skipped, measured in the same run, over a contract
// with a quote, a position and a few working orders of ours on both sides (none crossed).
//
// Benchmarks (a runner reading the JSON output pairs them by name):
//   BM_AllowInsert_ChecksOn / BM_AllowInsert_ChecksOff: the call in a tight loop, everything
//     in the caches: the instructions the checks add.
//   BM_AllowInsert_Cold: the call after the caches were flooded (as a strategy's order comes
//     after a wait for a quote, when other work has had the processor), checks on and off in
//     turn; counters on_ns, off_ns (the mean of the middle 80 % of the calls, each timed
//     alone: the clock's own cost is in both and cancels in the difference), on_minus_off_ns
//     and on_over_off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "contract_table.h"
#include "order_store.h"
#include "orvalis.h"
#include "risk.h"

namespace {

using namespace orvalis;

struct Setup {
    Setup() {
        ResetContractTableForTest();
        AddContract("bench2601", Market::SHFE, 1.0, 10);
        c = LookupContract("bench2601");
        Quote q;
        q.Price = 3000;
        q.LowerLimitPrice = 2700;
        q.UpperLimitPrice = 3300;
        WriteQuote(c, q);
        MutablePosition(c).Long = 5;
        Config config;
        config.MaxOrderCount = 1000;
        config.MaxOrderSize = 10;
        config.MaxPosition = 1000;
        config.MaxActiveOrders = 100;
        config.MaxOrdersPerSecond = 500;
        config.PreventSelfTrade = true;
        orders.Reserve(1000);
        risk->Start(config, orders);
        // Ten working orders: five buys below, five sells above the price sent.
        for (int i = 1; i <= 10; ++i) {
            Order& o = *orders.Next();
            o.Instrument = c;
            o.Size = i <= 5 ? 1 : -1;
            o.Price = i <= 5 ? 2990 - i : 3010 + i;
            o.Flag = TradeFlag::Open;
            o.Status = OrderStatus::Queuing;
            o.Ref = i;
            o.SendTime = BeijingNow();
            orders.Commit();
            risk->Inserted(o);
        }
        request.Instrument = c;
        request.Size = 1;
        request.Price = 3000;
        on = risk->Limits();
        off = on;
        off.Checked = false;
    }

    OrderStore orders;
    std::unique_ptr<RiskControls> risk = std::make_unique<RiskControls>();
    Contract c;
    NewOrder request;
    RiskLimits on;
    RiskLimits off;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void HotLoop(benchmark::State& state, bool checked) {
    Setup& setup = TheSetup();
    setup.risk->SetLimits(checked ? setup.on : setup.off);
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.risk->AllowInsert(setup.request, TradeFlag::Open));
    }
    if (!setup.risk->AllowInsert(setup.request, TradeFlag::Open)) {
        state.SkipWithError("the order was refused: the benchmark measures a pass");
    }
}

void BM_AllowInsert_ChecksOn(benchmark::State& state) {
    HotLoop(state, true);
}
void BM_AllowInsert_ChecksOff(benchmark::State& state) {
    HotLoop(state, false);
}
BENCHMARK(BM_AllowInsert_ChecksOn);
BENCHMARK(BM_AllowInsert_ChecksOff);

// The mean of the middle 80 % of `values`: steadier than the median where the clock ticks in
// steps of several nanoseconds, and deaf to the calls an interrupt hit.
double MiddleMean(std::vector<std::int64_t>& values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t from = values.size() / 10;
    const std::size_t to = values.size() - from;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(values[i]);
    return sum / static_cast<double>(to - from);
}

void BM_AllowInsert_Cold(benchmark::State& state) {
    Setup& setup = TheSetup();
    // Twice the second-level cache of a core on the machines we measure on.
    std::vector<std::uint64_t> flood(4 << 20 >> 3);
    std::vector<std::int64_t> on, off;
    std::int64_t n = 0;
    for (auto _ : state) {
        // Blocks of on and off, as the tick-to-trade benchmark runs them.
        const bool checked = (n++ / 100 & 1) == 0;
        setup.risk->SetLimits(checked ? setup.on : setup.off);
        for (std::size_t i = 0; i < flood.size(); i += 8) flood[i] += 1;
        benchmark::ClobberMemory();
        // As the main loop: the quote drained (its limits kept, the contract's records
        // fetched), the strategy's decision.
        const Quote quote = GetQuote(setup.c);
        setup.risk->QuoteArrived(quote);
        benchmark::DoNotOptimize(quote);
        for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(i);
        NewOrder request = setup.request;  // made by the strategy: in the cache
        benchmark::DoNotOptimize(request);
        const auto start = std::chrono::steady_clock::now();
        const bool allowed = setup.risk->AllowInsert(request, TradeFlag::Open);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(allowed);
        const std::int64_t ns = std::chrono::nanoseconds(end - start).count();
        (checked ? on : off).push_back(ns);
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    }
    const double onMean = MiddleMean(on);
    const double offMean = MiddleMean(off);
    state.counters["on_ns"] = onMean;
    state.counters["off_ns"] = offMean;
    state.counters["on_minus_off_ns"] = onMean - offMean;
    state.counters["on_over_off"] = offMean > 0 ? onMean / offMean : 0.0;
}
BENCHMARK(BM_AllowInsert_Cold)->Iterations(20'000)->UseManualTime();

}  // namespace
