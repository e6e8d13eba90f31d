// The risk checks of one order on their own: AllowInsert with every limit set (none reached)
// against the same call with every check skipped, measured in the same run, over a contract
// with a quote, a position and a few working orders of ours on both sides.
#include <benchmark/benchmark.h>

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
    }

    OrderStore orders;
    std::unique_ptr<RiskControls> risk = std::make_unique<RiskControls>();
    Contract c;
    NewOrder request;
};

void BM_AllowInsert(benchmark::State& state) {
    static Setup setup;
    RiskLimits limits = setup.risk->Limits();
    limits.Checked = state.range(0) != 0;
    setup.risk->SetLimits(limits);
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.risk->AllowInsert(setup.request, TradeFlag::Open));
    }
    state.SetLabel(limits.Checked ? "checks on" : "checks off");
}
BENCHMARK(BM_AllowInsert)->Arg(1)->Arg(0);

}  // namespace
