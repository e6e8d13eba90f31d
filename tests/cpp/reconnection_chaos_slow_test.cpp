// A seeded chaos run: random orders and cancels on several contracts while the simulated front
// drops the trading and market-data connections, breaks query answers, refuses requests and
// answers, sends fills before their order returns and floods quotes. At the end every order is
// finished, every fill was applied exactly once and the engine's positions are the account's.
//
// ORVALIS_CHAOS_SEED (default: from the clock) and ORVALIS_CHAOS_SECONDS (default 60) replay
// or lengthen a run; the seed is printed at the start and with every failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;
using ctpsim::SessionKind;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// The codes traded: SHFE and INE (close-today rules), DCE, CZCE, GFEX.
const char* const kTraded[] = {kShfe1, kShfe2, kIne, kDce1, kDce2, kCzce, kGfex};

class Chaos : public Strategy {
  public:
    explicit Chaos(std::uint64_t seed) : rng_(seed) {}

    std::vector<Order*> Orders;
    std::map<std::int32_t, std::int32_t> FillLots;  // OnTrade lots by Ref
    bool Injecting = true;
    int TradingDrops = 0;

    void OnTrade(const Trade& t, const Order& o) override { FillLots[o.Ref] += t.Size; }

    // One random step; schedules the next.
    void Step() {
        if (Injecting) Act();
        DelayTask(Pick(2, 12), [this] { Step(); });
    }

  private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance(int perMille) { return Pick(1, 1000) <= perMille; }

    void Act() {
        const int roll = Pick(1, 1000);
        if (roll <= 600) return Send();
        if (roll <= 850) return CancelOne();
        if (roll <= 852) {
            if (ctpsim::Disconnect(SessionKind::Trader, ctpsim::kReasonReadFailure) > 0) {
                ++TradingDrops;
            }
            return;
        }
        if (roll <= 862) {
            ctpsim::Disconnect(SessionKind::Md, ctpsim::kReasonHeartbeatTimeout);
            return;
        }
        if (roll <= 875) {
            const RequestKind kinds[] = {RequestKind::QryOrder, RequestKind::QryTrade,
                                         RequestKind::QryInvestorPosition};
            ctpsim::DropDuringNextAnswer(kinds[Pick(0, 2)], Pick(0, 3));
            return;
        }
        if (roll <= 900) {
            const RequestKind kinds[] = {RequestKind::QryOrder, RequestKind::QryTrade,
                                         RequestKind::QryInvestorPosition};
            if (Chance(500)) {
                ctpsim::FailNextRequest(kinds[Pick(0, 2)], ctpsim::kTooManyPerSecond);
            } else {
                ctpsim::RejectNextAnswer(kinds[Pick(0, 2)], ctpsim::kErrNeedRetry);
            }
            return;
        }
        if (roll <= 940) {
            switch (Pick(0, 3)) {
                case 0:
                    ctpsim::FailNextRequest(RequestKind::OrderInsert, ctpsim::kTooManyPerSecond);
                    break;
                case 1:
                    ctpsim::RejectNextAnswer(RequestKind::OrderInsert,
                                             ctpsim::kErrInsufficientMoney);
                    break;
                case 2:
                    ctpsim::RejectNextAnswer(RequestKind::OrderAction, ctpsim::kErrOrderFinished);
                    break;
                default:
                    ctpsim::FailNextRequest(RequestKind::OrderAction, ctpsim::kTooManyPerSecond);
                    break;
            }
            return;
        }
        if (roll <= 970) {
            ctpsim::SetTradeBeforeOrder(Chance(500));
            return;
        }
        ctpsim::PushQuoteBurst({kTraded[Pick(0, 6)], kTraded[Pick(0, 6)]}, Pick(500, 3000));
    }

    void Send() {
        const char* code = kTraded[Pick(0, 6)];
        const Contract c = C(code);
        const ctpsim::MarketState m = ctpsim::GetMarket(code);
        const bool buy = Chance(500);
        const double tick = c.PriceTick();
        const double base = buy ? m.AskPrice1 : m.BidPrice1;
        if (!(base > 0) || base > 1e300) return;  // a locked side
        const double price = base + tick * Pick(-3, 1) * (buy ? 1 : -1);
        NewOrder r;
        r.Instrument = c;
        r.Size = (buy ? 1 : -1) * Pick(1, 3);
        r.Price = price;
        r.Type = Chance(300) ? OrderType::FAK : OrderType::GFD;
        r.Flag = Chance(700) ? TradeFlag::Auto : TradeFlag::Open;
        if (Order* o = Insert(r)) Orders.push_back(o);
    }

    void CancelOne() {
        if (Orders.empty()) return;
        Order* o = Orders[static_cast<std::size_t>(Pick(0, static_cast<int>(Orders.size()) - 1))];
        if (!o->Terminated() && !o->Canceling) Cancel(*o);
    }

    std::mt19937_64 rng_;
};

std::string Positions() {
    std::string text;
    for (const char* code : kTraded) {
        text += fmt::format("{} {}\n", code, PositionOf(C(code)));
    }
    return text;
}

std::string SimPositions() {
    std::string text;
    for (const char* code : kTraded) text += fmt::format("{} {}\n", code, SimPosition(code));
    return text;
}

// Lots the simulator traded per Ref (signed), from its orders.
std::map<std::int32_t, std::int32_t> SimTradedLots() {
    std::map<std::int32_t, std::int32_t> lots;
    for (const CThostFtdcOrderField& o : ctpsim::GetOrders()) {
        const std::int32_t ref = std::atoi(o.OrderRef);
        lots[ref] += o.Direction == '0' ? o.VolumeTraded : -o.VolumeTraded;
    }
    return lots;
}

TEST(ReconnectionChaos, every_order_ends_and_every_fill_counts_once) {
    const std::uint64_t seed = EnvNumber(
        "ORVALIS_CHAOS_SEED",
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    const std::uint64_t seconds = EnvNumber("ORVALIS_CHAOS_SECONDS", 60);
    std::printf("chaos seed %llu, %llu s (ORVALIS_CHAOS_SEED, ORVALIS_CHAOS_SECONDS)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seconds));
    std::fflush(stdout);
    SCOPED_TRACE(fmt::format("ORVALIS_CHAOS_SEED={} ORVALIS_CHAOS_SECONDS={}", seed, seconds));

    ResetSimulator();
    ctpsim::SetRandomSeed(seed);
    ctpsim::SetAutoQuotes(true, 20);  // resting orders meet a moving market
    ctpsim::SetReconnectDelay(100);
    Config config = SimConfig();
    config.LogPath = TempPath("chaos.log");
    config.MaxOrderCount = 200'000;
    config.MaxCancelsPerContract = 0;  // the end cancels whatever still works
    InitEngine(config);
    for (const CThostFtdcInstrumentField& i : TestInstruments()) Subscribe(C(i.InstrumentID));
    LogReader log(config.LogPath);

    Chaos chaos(seed);
    DelayTask(1, [&] { chaos.Step(); });
    const std::int64_t end = MonotonicNanos() + static_cast<std::int64_t>(seconds) * 1'000'000'000;
    // Asks again and again: a stop that meets a front loss keeps the loss as its cause, and
    // the Run that resumes after it must still end.
    std::function<void()> stopper = [&] {
        RequestStop();
        DelayTask(100, stopper);
    };
    DelayTask(static_cast<std::int32_t>(seconds * 1000), stopper);
    // Each trading-front loss ends Run; Run called again waits for the session and goes on.
    while (true) {
        orvalis::Run(chaos);
        if (StopReason() != StopCause::FrontLost) break;
        ASSERT_LT(MonotonicNanos(), end + 120'000'000'000LL) << "the session never came back";
    }
    DelayTasks().Clear();

    // The end: no more faults; cancel whatever still works until every order is finished and
    // the engine agrees with the account.
    chaos.Injecting = false;
    ctpsim::SetTradeBeforeOrder(false);
    ctpsim::SetAutoQuotes(false);
    const auto settled = [&] {
        if (!Gateway().TradingUp()) return false;
        bool done = true;
        for (Order* o : chaos.Orders) {
            if (o->Terminated()) continue;
            done = false;
            if (!o->Canceling) Cancel(*o);
        }
        if (!done) return false;
        const std::map<std::int32_t, std::int32_t> sim = SimTradedLots();
        for (Order* o : chaos.Orders) {
            const auto at = sim.find(o->Ref);
            if (o->TradedSize != (at == sim.end() ? 0 : at->second)) return false;
        }
        return Positions() == SimPositions();
    };
    bool met = false;
    for (int attempt = 0; attempt < 10 && !met; ++attempt) {
        ResetStopFlagForTest();
        while (!Gateway().TradingUp() && MonotonicNanos() < end + 120'000'000'000LL) {
            SleepMillis(10);
        }
        met = RunUntil(chaos, settled, 30'000);
    }
    DelayTasks().Clear();

    std::printf("%zu orders, %d trading drops, %d recoveries\n", chaos.Orders.size(),
                chaos.TradingDrops,
                static_cast<int>(Select(log.Lines(), "INF", "CTPGateway recovered").size()));
    EXPECT_TRUE(met);
    EXPECT_GE(chaos.TradingDrops, 1);
    const std::map<std::int32_t, std::int32_t> sim = SimTradedLots();
    int filled = 0;
    for (Order* o : chaos.Orders) {
        EXPECT_TRUE(o->Terminated()) << fmt::format("{}", *o);
        const auto at = sim.find(o->Ref);
        const std::int32_t traded = at == sim.end() ? 0 : at->second;
        EXPECT_EQ(o->TradedSize, traded) << fmt::format("{}", *o);
        EXPECT_EQ(chaos.FillLots[o->Ref], traded) << "OnTrade lots of Ref " << o->Ref;
        if (o->Status == OrderStatus::Filled) {
            EXPECT_EQ(o->FilledSize, traded) << o->Ref;
        }
        filled += traded != 0;
    }
    EXPECT_GT(filled, 0) << "no order ever filled: the run proved nothing";
    std::printf("%d orders filled\n", filled);
    EXPECT_EQ(Positions(), SimPositions());
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_TRUE(Select(lines, "WRN", "PositionCheck").empty())
        << "the engine and the broker disagreed after a recovery";
    EXPECT_TRUE(Select(lines, "ERR", "EventRing overrun").empty());
    EXPECT_FALSE(Select(lines, "INF", "CTPGateway recovered").empty());
    if (HasFailure())
        std::printf("failed with ORVALIS_CHAOS_SEED=%llu\n", static_cast<unsigned long long>(seed));
}

}  // namespace
}  // namespace orvalis
