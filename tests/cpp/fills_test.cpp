// Fills: ApplyTrade's position rules, the order bookkeeping of the engine's own orders, and
// fills that belong to no order of this session.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;

// Builds a trade from explicit fields only. The tests pass ref -1 for a fill that belongs to no
// order of this session; a ref of 0 or below gives only the trade line, while an unknown positive
// ref also logs an error (see unknown_refs_move_the_position_only).
Trade MakeTrade(Contract c, std::int32_t size, double price, TradeFlag flag, std::int32_t ref) {
    Trade t;
    t.Instrument = c;
    t.Size = size;
    t.Price = price;
    t.Flag = flag;
    t.OrderRef = ref;
    return t;
}

// One row of the position table: the starting Long, LongToday, Short and ShortToday, a signed
// trade size (positive buys, negative sells), the flag, and the expected position text.
struct PositionRule {
    int Long, LongToday, Short, ShortToday;
    std::int32_t Size;
    TradeFlag Flag;
    std::string After;
};

class Fills : public EngineFixture {};

// Worked case: from long 5 with 2 today, a Close of -4 takes the 3 older lots first and then 1 of
// today's, which leaves long 1 with 1 today. A Close of -2 is covered by the 3 older lots, so
// today stays at 2.
TEST_F(Fills, move_the_position_by_flag_and_side) {
    const PositionRule rules[] = {
        {0, 0, 0, 0, 2, TradeFlag::Open, P(2, 2, 0, 0)},
        {0, 0, 0, 0, -2, TradeFlag::Open, P(0, 0, 2, 2)},
        {5, 2, 0, 0, -4, TradeFlag::Close, P(1, 1, 0, 0)},  // today down to the new total
        {5, 2, 0, 0, -2, TradeFlag::Close, P(3, 2, 0, 0)},  // older lots go first
        {0, 0, 3, 3, 2, TradeFlag::CloseToday, P(0, 0, 1, 1)},
        {0, 0, 3, 1, 2, TradeFlag::CloseYesterday, P(0, 0, 1, 1)},
        {1, 0, 0, 0, -3, TradeFlag::Close, P(-2, -2, 0, 0)},  // not clamped
        {4, 3, 0, 0, -1, TradeFlag::CloseToday, P(3, 2, 0, 0)},
        {0, 0, 2, 2, 1, TradeFlag::Close, P(0, 0, 1, 1)},
        {3, 1, 0, 0, -1, TradeFlag::Auto, P(2, 1, 0, 0)},  // any other flag: today stays
        {3, 1, 0, 0, -1, static_cast<TradeFlag>(7), P(2, 1, 0, 0)},
        {2, 2, 5, 1, 1, TradeFlag::Open, P(3, 3, 5, 1)},  // the other side is untouched
    };
    const Contract c = C(kShfe1);
    for (const PositionRule& r : rules) {
        // Each rule starts from its own position, so the rows do not depend on each other's
        // results.
        SetEnginePosition(c, r.Long, r.LongToday, r.Short, r.ShortToday);
        // Marks the log so the line check below sees only this trade's lines.
        log.Mark();
        ScriptedStrategy s;
        const Trade t = MakeTrade(c, r.Size, 1000, r.Flag, -1);
        // Ref -1 matches no order, so the strategy must get no callback at all.
        ApplyTrade(t, s);
        const std::string trace =
            fmt::format("{} from {}", t, P(r.Long, r.LongToday, r.Short, r.ShortToday));
        EXPECT_EQ(PositionOf(c), r.After) << trace;
        EXPECT_TRUE(s.Calls.empty()) << trace;
        // A fill of no order of ours: the trade line only.
        EXPECT_EQ(Texts(log.Lines()),
                  std::vector<std::string>{fmt::format("Trade, {}, {}", t, r.After)})
            << trace;
    }
    // Checks the full trade line, with its level, once outside the table.
    SetEnginePosition(c, 0, 0, 0, 0);
    log.Mark();
    ScriptedStrategy s;
    ApplyTrade(MakeTrade(c, 2, 1000, TradeFlag::Open, -1), s);
    EXPECT_TRUE(log.Has("INF",
                        "Trade, xa2601, Size:+2, Price:1000, Flag:Open, OrderRef:-1, "
                        "Long:2, LongToday:2, Short:0, ShortToday:0"));
}

TEST_F(Fills, partial_fills_add_up_on_the_order) {
    // Matching is off, so the only fills in this test are the ApplyTrade calls below.
    ctpsim::SetAutoMatching(false);
    Order* o = Insert(Request(kShfe1, 3, Px(kShfe1, 0)));  // multiplier 10
    ASSERT_NE(o, nullptr);
    o->Canceling = true;  // fills leave the cancel mark and the status alone
    log.Mark();
    ScriptedStrategy s;
    std::vector<const Order*> seen;
    s.TradeHook = [&](const Trade&, const Order& order) { seen.push_back(&order); };
    ApplyTrade(MakeTrade(o->Instrument, 1, 10, TradeFlag::Open, o->Ref), s);
    ApplyTrade(MakeTrade(o->Instrument, 2, 13, TradeFlag::Open, o->Ref), s);

    EXPECT_EQ(o->TradedSize, 3);
    // TradedValue counts the multiplier: (1 * 10 + 2 * 13) * 10 = 360. AveragePrice divides it
    // back out: 360 / (3 * 10) = 12.
    EXPECT_EQ(o->TradedValue, 360.0);
    EXPECT_EQ(o->AveragePrice(), 12.0);
    // The fills change neither the status nor the cancel mark set above.
    EXPECT_EQ(o->Status, OrderStatus::Sent);
    EXPECT_TRUE(o->Canceling);
    EXPECT_EQ(s.Calls, (std::vector<std::string>{
                           fmt::format("OnTrade Ref:{} Size:+1 Price:10 Traded:+1", o->Ref),
                           fmt::format("OnTrade Ref:{} Size:+2 Price:13 Traded:+3", o->Ref),
                       }));
    EXPECT_EQ(seen, (std::vector<const Order*>{o, o})) << "OnTrade gets the engine's own record";
    EXPECT_EQ(PositionOf(o->Instrument), P(3, 3, 0, 0));
    // The trading thread logs the order's own returns meanwhile: look at the fill lines.
    std::vector<std::string> lines = Select(log.Lines(), "INF", "Trade");
    // Each fill writes a Trade line and a TradeUpdate line, so two fills give four lines. Size:+3
    // is the order's size; TradedSize is the running total.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Trade, xa2601, Size:+1, Price:10, Flag:Open"));
    EXPECT_TRUE(lines[1].starts_with(fmt::format("TradeUpdate, xa2601, Ref:{}, Size:+3", o->Ref)));
    EXPECT_TRUE(lines[1].find("TradedSize:+1, TradedValue:100, Canceling:true") !=
                std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[3], fmt::format("TradeUpdate, {}", *o));
    EXPECT_TRUE(lines[3].find("TradedSize:+3, TradedValue:360") != std::string::npos) << lines[3];

    // A terminal order still takes fills.
    o->Status = OrderStatus::Filled;
    // TradedSize adds the signed size, but TradedValue adds the magnitude: 3 - 1 = 2, and 360 + 1
    // * 20 * 10 = 560.
    ApplyTrade(MakeTrade(o->Instrument, -1, 20, TradeFlag::CloseToday, o->Ref), s);
    EXPECT_EQ(o->TradedSize, 2);
    EXPECT_EQ(o->TradedValue, 560.0);
}

TEST_F(Fills, unknown_refs_move_the_position_only) {
    ctpsim::SetAutoMatching(false);
    ASSERT_NE(Insert(Request(kDce1, 1, Px(kDce1, -3))), nullptr);
    const Contract c = C(kDce1);
    ScriptedStrategy s;
    // Positive refs that no order got: each one moves the position and logs one error, but no
    // TradeUpdate.
    for (const std::int32_t ref : {OrderCount() + 1, 99'999, 100'000, 2'000'000'000}) {
        log.Mark();
        const Position before = GetPosition(c);
        ApplyTrade(MakeTrade(c, 1, 999, TradeFlag::Open, ref), s);
        EXPECT_EQ(GetPosition(c).Long, before.Long + 1) << ref;
        const std::vector<LogLine> lines = log.Lines();
        EXPECT_EQ(Select(lines, "ERR"),
                  std::vector<std::string>{fmt::format(
                      "Trade for unknown Ref:{}: position moved, no order updated", ref)});
        EXPECT_TRUE(Select(lines, "INF", "TradeUpdate").empty());
    }
    // Refs of zero or below belong to no order by design: only the INF trade line, with no error.
    for (const std::int32_t ref : {0, -1, -7}) {
        log.Mark();
        ApplyTrade(MakeTrade(c, -1, 999, TradeFlag::Close, ref), s);
        EXPECT_EQ(Select(log.Lines(), "INF").size(), 1u) << "trade line only, for ref " << ref;
        EXPECT_TRUE(Select(log.Lines(), "ERR").empty());
    }
    EXPECT_TRUE(s.Calls.empty());
}

// The order and the position are updated before OnTrade runs, so they stay updated when the
// strategy throws.
TEST_F(Fills, exception_from_on_trade_leaves_after_the_updates) {
    ctpsim::SetAutoMatching(false);
    Order* o = Insert(Request(kDce2, -2, Px(kDce2, 3)));
    ASSERT_NE(o, nullptr);
    ScriptedStrategy s;
    s.TradeHook = [](const Trade&, const Order&) { throw std::runtime_error("strategy failed"); };
    EXPECT_THROW(ApplyTrade(MakeTrade(o->Instrument, -2, 1003, TradeFlag::Open, o->Ref), s),
                 std::runtime_error);
    EXPECT_EQ(o->TradedSize, -2);
    EXPECT_EQ(o->TradedValue, 2 * 10 * 1003.0);
    EXPECT_EQ(PositionOf(o->Instrument), P(0, 0, 2, 2));
}

// Sums over absurd volumes stop at the int32 limits instead of overflowing.
TEST_F(Fills, position_and_traded_lots_saturate) {
    ctpsim::SetAutoMatching(false);
    Order* o = Insert(Request(kDce2, 1, Px(kDce2, -3)));
    ASSERT_NE(o, nullptr);
    const Contract c = o->Instrument;
    ScriptedStrategy s;
    // The second INT32_MAX buy would overflow Long and TradedSize; both stay at INT32_MAX.
    for (int i = 0; i < 2; ++i) ApplyTrade(MakeTrade(c, INT32_MAX, 1, TradeFlag::Open, o->Ref), s);
    EXPECT_EQ(PositionOf(c), P(INT32_MAX, INT32_MAX, 0, 0));
    EXPECT_EQ(o->TradedSize, INT32_MAX);
    // Short grows by the magnitude of INT32_MIN and stops at INT32_MAX. TradedSize goes INT32_MAX,
    // -1, and then stops at INT32_MIN.
    for (int i = 0; i < 3; ++i) ApplyTrade(MakeTrade(c, INT32_MIN, 1, TradeFlag::Open, o->Ref), s);
    EXPECT_EQ(PositionOf(c), P(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_EQ(o->TradedSize, INT32_MIN);
    // Closing 2^31 lots from INT32_MIN + 1 would go below the int32 range, so the result stops at
    // INT32_MIN.
    SetEnginePosition(c, INT32_MIN + 1, INT32_MIN + 1, 0, 0);
    ApplyTrade(MakeTrade(c, INT32_MIN, 1, TradeFlag::CloseToday, -1), s);
    EXPECT_EQ(PositionOf(c), P(INT32_MIN, INT32_MIN, 0, 0));
}

}  // namespace
}  // namespace orvalis
