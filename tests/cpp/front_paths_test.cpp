// The engine on the paths real fronts take every day, through the simulated front: exchange
// refusals, funds and trading-hours refusals, fills that come before their order's report,
// orders sweeping several price levels, and empty book levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;

class FrontPaths : public EngineFixture {};

// Arrange configures the simulated front before the strategy starts. Price is called inside
// StartHook, after Arrange, and Error is the ErrorID the order must end with.
struct Refusal {
    const char* Name;
    std::function<void()> Arrange;
    std::function<double()> Price;
    std::int32_t Error;
};

class FrontRefusals : public FrontPaths, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FrontRefusals, end_the_order_rejected_with_an_error) {
    const Refusal& c = GetParam();
    c.Arrange();
    Order* order = nullptr;
    ScriptedStrategy s;
    // The order is inserted from OnStart, and RunUntil drives the engine until that order is
    // terminated.
    s.StartHook = [&] { order = Insert(Request(kShfe1, 2, c.Price())); };
    ASSERT_TRUE(RunUntil(s, [&] { return order != nullptr && order->Terminated(); }));
    EXPECT_EQ(order->Status, OrderStatus::Rejected);
    EXPECT_EQ(order->Error, c.Error);
    EXPECT_EQ(order->FilledSize, 0);
    EXPECT_EQ(PositionOf(C(kShfe1)), P(0, 0, 0, 0));
    // The refusal must reach the strategy as exactly one OnOrder, the one carrying the rejected
    // status.
    const std::vector<std::string> calls = s.Calls;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& x) { return x.starts_with("OnOrder"); }),
              1);
}

// One tick above the upper limit, read from the simulated market at the time of the call.
double BeyondUpperLimit() {
    return ctpsim::GetMarket(kShfe1).UpperLimitPrice + C(kShfe1).PriceTick();
}

INSTANTIATE_TEST_SUITE_P(ByExchangeAndBroker, FrontRefusals,
                         ::testing::Values(
                             // The exchange's refusals carry no ErrorID: the engine reports 91,
                             // "the exchange returned an error".
                             Refusal{"price_beyond_the_limits", [] {}, BeyondUpperLimit, 91},
                             Refusal{"market_closed",
                                     [] {
                                         // Trading hours are enforced and the clock is moved to a
                                         // time that falls outside the session.
                                         ctpsim::SetTradingHours(true);
                                         ctpsim::SetSimulatedClock("20261214 16:00:00");
                                     },
                                     [] { return Px(kShfe1, 0); }, 91},
                             Refusal{"in_a_break",
                                     [] {
                                         // Same enforcement, with the clock at a time the case
                                         // name calls a break.
                                         ctpsim::SetTradingHours(true);
                                         ctpsim::SetSimulatedClock("20261214 10:20:00");
                                     },
                                     [] { return Px(kShfe1, 0); }, 91},
                             Refusal{"insufficient_funds", [] { ctpsim::SetFunds("", "", 100); },
                                     [] { return Px(kShfe1, 0); }, ctpsim::kErrInsufficientMoney}),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // The case name becomes the test name's suffix.
                             return std::string(info.param.Name);
                         });

TEST_F(FrontPaths, an_exchange_refusal_is_logged_with_its_reason) {
    Order* order = nullptr;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kShfe1, 1, BeyondUpperLimit())); };
    ASSERT_TRUE(RunUntil(s, [&] { return order != nullptr && order->Terminated(); }));
    // Only the gateway's error lines count; the expected text carries the front's own reason
    // unchanged.
    const std::vector<std::string> errors = Select(log.Lines(), "ERR", "CTPGateway::OnRtnOrder");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], fmt::format("CTPGateway::OnRtnOrder, {}, OrderRef:{}, refused by the "
                                     "exchange: 已撤单报单被拒绝SHFE:报单价格超出涨跌停板",
                                     kShfe1, order->Ref));
}

// A fill whose trade return comes before any report of its order ends the order and the
// position exactly as when the report comes first.
class FillOrder : public FrontPaths, public ::testing::WithParamInterface<bool> {};

TEST_P(FillOrder, ends_the_same_whichever_return_comes_first) {
    // When true, the trade return is sent before any order report.
    ctpsim::SetTradeBeforeOrder(GetParam());
    ctpsim::SetShownSize(100);
    ctpsim::PushQuote(QuoteOf(kShfe1));
    Order* order = nullptr;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kShfe1, 3, Px(kShfe1, 1))); };
    // Both conditions are needed, because either return can arrive first and leave the other still
    // pending.
    ASSERT_TRUE(RunUntil(
        s, [&] { return order != nullptr && order->Terminated() && order->TradedSize == 3; }));
    Strategy idle;
    // An extra idle run so that any late or duplicate return would show up in the checks below.
    RunFor(idle, 30);  // nothing more may come
    const int r = order->Ref;
    EXPECT_EQ(order->Status, OrderStatus::Filled);
    EXPECT_EQ(order->FilledSize, 3);
    EXPECT_EQ(order->TradedSize, 3);
    EXPECT_EQ(order->TradedValue, 3 * 10 * 1001.0);
    EXPECT_EQ(PositionOf(C(kShfe1)), P(3, 3, 0, 0));
    // The engine's position must match the one the simulated front holds.
    EXPECT_EQ(PositionOf(C(kShfe1)), SimPosition(kShfe1));
    // The order's own callbacks: the quote pushed first reaches OnQuote whenever its
    // market-data thread hands it over, before or between them.
    std::vector<std::string> own;
    for (const std::string& c : s.Calls) {
        if (!c.starts_with("OnQuote")) own.push_back(c);
    }
    ASSERT_GE(own.size(), 2u);
    // Whatever the arrival order, the last two own callbacks are OnOrder Filled and then OnTrade.
    std::vector<std::string> tail(own.end() - 2, own.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        fmt::format("OnOrder Ref:{} Filled Filled:+3 Canceling:false", r),
                        fmt::format("OnTrade Ref:{} Size:+3 Price:1001 Traded:+3", r),
                    }));
    EXPECT_EQ(Select(log.Lines(), "INF", "Trade, ").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TradeFirstOrNot, FillOrder, ::testing::Bool());

TEST_F(FrontPaths, an_order_sweeping_levels_gets_a_trade_per_level) {
    // Every level shows two lots, so the order has to walk the asks.
    ctpsim::SetShownSize(2);
    ctpsim::PushQuote(QuoteOf(kShfe1));  // bid 1000, asks 1001 ... 1005, two lots each
    Order* order = nullptr;
    ScriptedStrategy s;
    // A FAK for 5 lots takes 2 at 1001, 2 at 1002 and 1 at 1003, then stops.
    s.StartHook = [&] { order = Insert(Request(kShfe1, 5, Px(kShfe1, 3), OrderType::FAK)); };
    ASSERT_TRUE(RunUntil(s, [&] { return order != nullptr && order->TradedSize == 5; }));
    std::vector<std::string> trades;
    for (const std::string& c : s.Calls) {
        if (c.starts_with("OnTrade")) trades.push_back(c);
    }
    const int r = order->Ref;
    EXPECT_EQ(trades, (std::vector<std::string>{
                          fmt::format("OnTrade Ref:{} Size:+2 Price:1001 Traded:+2", r),
                          fmt::format("OnTrade Ref:{} Size:+2 Price:1002 Traded:+4", r),
                          fmt::format("OnTrade Ref:{} Size:+1 Price:1003 Traded:+5", r),
                      }));
    // (2002 + 2004 + 1003) / 5 = 5009 / 5 = 1001.8.
    EXPECT_DOUBLE_EQ(order->AveragePrice(), (2 * 1001 + 2 * 1002 + 1003) / 5.0);
    EXPECT_EQ(PositionOf(C(kShfe1)), P(5, 5, 0, 0));
}

TEST_F(FrontPaths, empty_levels_reach_on_quote_as_the_front_sends_them) {
    // With the book locked at the limit, the ask side is empty and the bid sits at the upper
    // limit.
    ctpsim::LockLimit(kShfe1, true);
    bool seen = false;
    Quote locked;
    ScriptedStrategy s;
    s.QuoteHook = [&](const Quote& q) {
        if (q.Instrument == C(kShfe1)) {
            locked = q;
            seen = true;
        }
    };
    // Two: a contract's first snapshot reaches no OnQuote.
    ctpsim::PushQuote(QuoteOf(kShfe1));
    ctpsim::PushQuote(QuoteOf(kShfe1));
    ASSERT_TRUE(RunUntil(s, [&] { return seen; }));
    // The empty ask level reaches the strategy as the front sends it: price DBL_MAX and size 0.
    EXPECT_EQ(locked.AskPrice1, DBL_MAX);
    EXPECT_EQ(locked.AskSize1, 0);
    EXPECT_EQ(locked.BidPrice1, locked.UpperLimitPrice);
}

}  // namespace
}  // namespace orvalis
