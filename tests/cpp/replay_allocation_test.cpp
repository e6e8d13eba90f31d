// A replay allocates nothing per snapshot under the default fill model, with orders resting
// in their queues while the snapshots' trades and sizes move them: every allocation of the
// process is counted while 20,000 snapshots go through the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine_test_support.h"
#include "journal_format.h"
#include "replay.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replaced operator new allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace orvalis {
namespace {

using namespace testing_support;

constexpr int kSnapshots = 20'000;

// Rests a buy a tick below the bid and a sell a tick above the ask once, then only counts
// quotes.
struct Resting : Strategy {
    Contract C;
    int Quotes = 0;
    void OnQuote(const Quote& q) override {
        if (Quotes++ != 0) return;
        for (const auto& [size, price] :
             {std::pair{1, q.BidPrice1 - 1}, std::pair{-1, q.AskPrice1 + 1}}) {
            NewOrder o;
            o.Instrument = C;
            o.Size = size;
            o.Price = price;
            Insert(o);
        }
    }
};

class ReplayAllocation : public EngineFixture {};

TEST_F(ReplayAllocation, none_per_snapshot_with_orders_in_their_queues) {
    ctpsim::PushQuote(QuoteOf(kShfe1));
    Strategy idle;
    ASSERT_TRUE(RunUntil(idle, [] { return GetQuote(C(kShfe1)).ReceiveTime != 0; }));
    // Volume traded at both best levels every snapshot and the shown sizes moving: the queues
    // of the orders one level deeper are looked at every time, and nothing reaches them.
    const std::string path = TempPath("alloc.journal");
    char day[9];
    std::snprintf(day, sizeof day, "%s", TradingDay().c_str());
    const JournalHeader header = MakeJournalHeader(day);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(&header, sizeof header, 1, f);
    const TimePoint start = BeijingNow();
    for (int i = 0; i < kSnapshots; ++i) {
        JournalRecord r{};
        r.ReceiveTime = start + i * 1000;
        CThostFtdcDepthMarketDataField& d = r.Snapshot;
        std::snprintf(d.InstrumentID, sizeof d.InstrumentID, "%s", kShfe1);
        std::snprintf(d.TradingDay, sizeof d.TradingDay, "%s", day);
        d.Volume = 2 * i;
        d.Turnover = i * (1000.0 + 1001.0) * 10;
        d.LastPrice = 1000;
        d.UpperLimitPrice = 1100;
        d.LowerLimitPrice = 900;
        d.BidPrice1 = 1000;
        d.AskPrice1 = 1001;
        d.BidVolume1 = d.AskVolume1 = 100 + i % 7;
        d.BidPrice2 = 999;
        d.AskPrice2 = 1002;
        d.BidVolume2 = d.AskVolume2 = 5 + i % 3;
        d.BidPrice3 = d.BidPrice4 = d.BidPrice5 = d.AskPrice3 = d.AskPrice4 = d.AskPrice5 = DBL_MAX;
        std::fwrite(&r, sizeof r, 1, f);
    }
    std::fclose(f);

    Resting s;
    s.C = C(kShfe1);
    ResetStopFlagForTest();
    ASSERT_EQ(ctpsim::StartReplay({path}, 0.0, true), kSnapshots);
    g_allocations = 0;
    g_counting = true;
    orvalis::Run(s);  // until the replay's end interrupts it
    g_counting = false;
    EXPECT_EQ(s.Quotes, kSnapshots);
    // The two orders and their answers allocate; the snapshots do not.
    EXPECT_LT(g_allocations.load(), 200) << "allocations over " << kSnapshots << " snapshots";
    std::printf("allocations while replaying %d snapshots: %ld\n", kSnapshots,
                g_allocations.load());
    const std::vector<CThostFtdcTradeField> trades = ctpsim::GetTrades();
    EXPECT_TRUE(trades.empty()) << "no volume reaches the second level";
}

}  // namespace
}  // namespace orvalis
