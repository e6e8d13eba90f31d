// A seeded chaos run: random orders and cancels on several contracts while the simulated front
// drops the trading and market-data connections, breaks query answers, refuses requests and
// answers, loses order requests, leaves orders unanswered by the exchange, sends fills before
// their order returns and floods quotes. Every run has fills made while the trading session
// was down, which only its recovery brings, and order requests lost with no answer, which only
// a recovery ends. At the end every order is finished (a lost one Rejected, and only a lost
// one), every fill was applied exactly once and the engine's positions are the account's. Last,
// the front comes back on a new trading day: the session ends there, nothing of the new day is
// applied, and Run says so.
//
// ORVALIS_CHAOS_SEED (default: from the clock) and ORVALIS_CHAOS_SECONDS (default 60) replay
// or lengthen a run; the seed is printed at the start and with every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "replay.h"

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
    // Lots of our orders filled at the exchange while the trading session was down, by Ref.
    std::map<std::int32_t, std::int32_t> FilledWhileAway;
    int LostRequests = 0;  // order requests the front was told to lose

    void OnTrade(const Trade& t, const Order& o) override { FillLots[o.Ref] += t.Size; }

    // Run after a reconnection: an order sent now goes out under the new session before the
    // recovery's end is applied.
    void OnStart() override {
        if (Injecting && Chance(300)) Send();
    }

    // One random step; schedules the next.
    void Step() {
        if (Injecting) Act();
        DelayTask(Pick(2, 12), [this] { Step(); });
    }

  private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance(int perMille) { return Pick(1, 1000) <= perMille; }

    void Act() {
        // The faults every run must have: an order request lost, then (repeatedly) a fill while
        // the session is down.
        if (LostRequests == 0) return LoseNextRequest();
        if (FilledWhileAway.empty() || away_ != nullptr) return FillWhileAway();
        const int roll = Pick(1, 1000);
        if (roll <= 3) return FillWhileAway();
        if (roll <= 6) return LoseNextRequest();
        if (roll <= 9) {
            ctpsim::StallNextOrder();
            return;
        }
        if (roll <= 600) {
            Send();
            return;
        }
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

    Order* Send() {
        const char* code = kTraded[Pick(0, 6)];
        const Contract c = C(code);
        const ctpsim::MarketState m = ctpsim::GetMarket(code);
        const bool buy = Chance(500);
        const double tick = c.PriceTick();
        const double base = buy ? m.AskPrice1 : m.BidPrice1;
        if (!(base > 0) || base > 1e300) return nullptr;  // a locked side
        const double price = base + tick * Pick(-3, 1) * (buy ? 1 : -1);
        NewOrder r;
        r.Instrument = c;
        r.Size = (buy ? 1 : -1) * Pick(1, 3);
        r.Price = price;
        r.Type = Chance(300) ? OrderType::FAK : OrderType::GFD;
        r.Flag = Chance(700) ? TradeFlag::Auto : TradeFlag::Open;
        Order* o = Insert(r);
        if (o != nullptr) Orders.push_back(o);
        return o;
    }

    void CancelOne() {
        if (Orders.empty()) return;
        Order* o = Orders[static_cast<std::size_t>(Pick(0, static_cast<int>(Orders.size()) - 1))];
        if (o != away_ && !o->Terminated() && !o->Canceling) Cancel(*o);
    }

    // The next order request that reaches the front is lost there: it is never answered.
    void LoseNextRequest() {
        ctpsim::IgnoreNextRequest(RequestKind::OrderInsert);
        ++LostRequests;
        Send();
    }

    // Rests a buy below the market; once it queues, drops the trading session and moves the
    // market onto it, so that it fills at the exchange while the engine is away.
    void FillWhileAway() {
        if (away_ == nullptr) {
            const char* code = kTraded[Pick(0, 6)];
            const ctpsim::MarketState m = ctpsim::GetMarket(code);
            if (!(m.BidPrice1 > 0) || m.BidPrice1 > 1e300) return;
            NewOrder r;
            r.Instrument = C(code);
            r.Size = Pick(1, 3);
            r.Price = m.BidPrice1 - 3 * r.Instrument.PriceTick();
            r.Flag = TradeFlag::Open;
            away_ = Insert(r);
            awaySteps_ = 0;
            if (away_ != nullptr) Orders.push_back(away_);
            return;
        }
        // Filled or ended meanwhile, or never queuing (its request lost, or the exchange
        // silent): another one.
        if (away_->Terminated() || away_->TradedSize != 0 || ++awaySteps_ > 300) {
            away_ = nullptr;
            return;
        }
        if (away_->Status != OrderStatus::Queuing || away_->Canceling ||
            !Gateway().TradingUp()) {
            return;
        }
        const std::string code(away_->Instrument.Code());
        const auto traded = [&] {
            for (const CThostFtdcOrderField& o : ctpsim::GetOrders()) {
                if (std::atoi(o.OrderRef) == away_->Ref) return o.VolumeTraded;
            }
            return -1;
        };
        if (traded() != 0 ||
            ctpsim::Disconnect(SessionKind::Trader, ctpsim::kReasonReadFailure) == 0) {
            return;
        }
        ++TradingDrops;
        ctpsim::QuoteUpdate q = QuoteOf(code.c_str());
        q.AskPrice1 = away_->Price;
        q.BidPrice1 = away_->Price - away_->Instrument.PriceTick();
        ctpsim::PushQuote(q);
        const int lots = traded();
        const std::vector<ctpsim::SessionInfo> sessions = ctpsim::Sessions();
        const bool down = std::none_of(sessions.begin(), sessions.end(), [](const auto& s) {
            return s.Kind == SessionKind::Trader && s.LoggedIn;
        });
        if (lots > 0 && down) FilledWhileAway[away_->Ref] += lots;
        away_ = nullptr;
    }

    Order* away_ = nullptr;  // the order FillWhileAway waits to queue
    int awaySteps_ = 0;      // steps it has waited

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

    // The end: no more faults; a last reconnection, whose recovery ends every order request
    // still unanswered; then cancel whatever still works until every order is finished and
    // the engine agrees with the account.
    chaos.Injecting = false;
    ctpsim::SetTradeBeforeOrder(false);
    ctpsim::SetAutoQuotes(false);
    ResetStopFlagForTest();
    ASSERT_TRUE(WaitUntil([] { return Gateway().TradingUp(); }, 120'000));
    ASSERT_EQ(ctpsim::Disconnect(SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
    ASSERT_TRUE(WaitUntil([] { return !Gateway().TradingUp(); }));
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

    int lost = 0;
    for (Order* o : chaos.Orders) lost += o->Error == -1;
    std::printf("%zu orders, %d trading drops, %d recoveries, %zu orders filled while away, "
                "%d lost requests, %d orders ended as lost\n",
                chaos.Orders.size(), chaos.TradingDrops,
                static_cast<int>(Select(log.Lines(), "INF", "CTPGateway recovered").size()),
                chaos.FilledWhileAway.size(), chaos.LostRequests, lost);
    EXPECT_TRUE(met);
    EXPECT_GE(chaos.TradingDrops, 1);
    // What only a recovery brings: fills made while the session was down, and the end of
    // order requests the front lost.
    EXPECT_FALSE(chaos.FilledWhileAway.empty()) << "no fill while the session was down";
    EXPECT_GE(lost, 1) << "no lost order request ended";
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
        // The front has every order it did not refuse or lose; a lost one ends Rejected, and
        // no order the front has is taken for lost.
        if (at == sim.end()) {
            EXPECT_EQ(o->Status, OrderStatus::Rejected) << fmt::format("{}", *o);
        } else {
            EXPECT_NE(o->Error, -1) << fmt::format("{}", *o);
        }
        filled += traded != 0;
    }
    for (const auto& [ref, lots] : chaos.FilledWhileAway) {
        const Order* o = OrderRecord(ref);
        ASSERT_NE(o, nullptr);
        EXPECT_GE(std::abs(o->TradedSize), lots) << "a fill made while away, not recovered: Ref "
                                                 << ref;
    }
    EXPECT_GT(filled, 0) << "no order ever filled: the run proved nothing";
    std::printf("%d orders filled\n", filled);
    EXPECT_EQ(Positions(), SimPositions());
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_TRUE(Select(lines, "WRN", "PositionCheck").empty())
        << "the engine and the broker disagreed after a recovery";
    EXPECT_TRUE(Select(lines, "ERR", "EventRing overrun").empty());
    EXPECT_FALSE(Select(lines, "INF", "CTPGateway recovered").empty());

    // Last, the front comes back on a new trading day, whose first fill repeats a number of the
    // old day: the session ends there, nothing of the new day is applied, and Run says so.
    const std::string oldDay = ctpsim::GetTradingDay();
    const std::string newDay = oldDay == "20991231" ? "20991230" : "20991231";
    const std::vector<CThostFtdcTradeField> oldTrades = ctpsim::GetTrades();
    ASSERT_FALSE(oldTrades.empty());
    const std::string positions = Positions();
    const std::map<std::int32_t, std::int32_t> lots = chaos.FillLots;
    const auto drops = [&] {
        return Select(log.Lines(), "ERR", "CTPGateway::OnFrontDisconnected").size();
    };
    const std::size_t dropsBefore = drops();
    ctpsim::StartTradingDay(newDay);
    ASSERT_TRUE(WaitUntil([] { return Gateway().SessionEnded(); }, 30'000));
    CThostFtdcTradeField repeat = oldTrades.front();
    std::snprintf(repeat.TradingDay, sizeof repeat.TradingDay, "%s", newDay.c_str());
    EXPECT_EQ(ctpsim::InjectTradeReturn(repeat), 1);
    // A drop is logged once the trading thread has handled everything before it.
    ASSERT_EQ(ctpsim::Disconnect(SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
    ASSERT_TRUE(WaitUntil([&] { return drops() == dropsBefore + 2; }));
    std::string error;
    try {
        orvalis::Run(chaos);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, fmt::format("Trading day changed at a reconnection: the session began on "
                                 "TradingDay:{}, the front is now on TradingDay:{}; nothing of {} "
                                 "is applied and Run ends: start a fresh process for the new "
                                 "trading day",
                                 oldDay, newDay, newDay));
    EXPECT_EQ(Gateway().Count(), Gateway().ReadIndex()) << "a new day's event was queued";
    EXPECT_EQ(Positions(), positions);
    EXPECT_EQ(chaos.FillLots, lots);
    if (HasFailure())
        std::printf("failed with ORVALIS_CHAOS_SEED=%llu\n", static_cast<unsigned long long>(seed));
}

}  // namespace
}  // namespace orvalis
