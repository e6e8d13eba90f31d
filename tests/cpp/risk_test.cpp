// Pre-trade risk controls on their own: each rule at, below and above its limit, the
// working-order bookkeeping behind MaxPosition and the self-trade check, the cancel limit
// with its warning, the day counters across trading days, and a restart of the controls.
//
// The controls run here as Insert and Cancel drive them: a check, then (when allowed) the
// bookkeeping of the order that was sent, against an order array and a contract table of the
// test's own and a clock the test moves.
#include "risk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;

TimePoint fakeNow = 0;
TimePoint FakeClock() noexcept {
    return fakeNow;
}

// Beijing wall-clock time on a calendar day.
TimePoint At(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0) {
    const auto days = std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} /
                                            std::chrono::day{day}}
                          .time_since_epoch()
                          .count();
    return ((std::int64_t{days} * 24 + hour) * 60 + minute) * 60 * kSecond + second * kSecond;
}

const TimePoint kMonday = At(2026, 12, 14, 10);  // a Monday morning

constexpr const char* kRb = "xa2601";  // SHFE, tick 1
constexpr const char* kIf = "XF2601";  // CFFEX, tick 0.2

class RiskTest : public ::testing::Test {
  public:
    void SetUp() override {
        ResetContractTableForTest();
        AddContract(kRb, Market::SHFE, 1.0, 10);
        AddContract(kIf, Market::CFFEX, 0.2, 300);
        AddContract("xa2602", Market::SHFE, 1.0, 10);
        fakeNow = kMonday;
        risk->Now = FakeClock;
        config.MaxCancelsPerContract = 0;
        config.PreventSelfTrade = false;
        Start();
    }

    void Start() { risk->Start(config, orders); }

    static Contract C(const char* code) { return LookupContract(code); }

    static NewOrder Request(const char* code, std::int32_t size, double price) {
        NewOrder r;
        r.Instrument = C(code);
        r.Size = size;
        r.Price = price;
        return r;
    }

    // What Insert does around the controls: the check, then the record of a sent order.
    Order* Send(const NewOrder& r, TradeFlag flag = TradeFlag::Open) {
        if (!risk->AllowInsert(r, flag)) return nullptr;
        Order& o = *orders.Next();
        ++count;
        o.Instrument = r.Instrument;
        o.Size = r.Size;
        o.Price = r.Price;
        o.Type = r.Type;
        o.Flag = flag;
        o.Status = OrderStatus::Sent;
        o.Ref = count;
        o.SendTime = fakeNow;
        orders.Commit();
        risk->Inserted(o);
        return &o;
    }
    Order* Send(const char* code, std::int32_t size, double price,
                TradeFlag flag = TradeFlag::Open) {
        return Send(Request(code, size, price), flag);
    }

    bool CancelOf(const Order& o) {
        if (!risk->AllowCancel(o)) return false;
        risk->Canceled(o);
        return true;
    }

    void Report(Order& o, OrderStatus status, std::int32_t filled) {
        o.Status = status;
        o.FilledSize = filled;
        risk->Changed(o);
    }

    // A fill as ApplyTrade applies it (opening and closing by the order's flag).
    void Fill(Order& o, std::int32_t size) {
        Position& p = MutablePosition(o.Instrument);
        const std::int32_t n = std::abs(size);
        if (o.Flag == TradeFlag::Open) {
            (size > 0 ? p.Long : p.Short) += n;
        } else {
            (size > 0 ? p.Short : p.Long) -= n;
        }
        o.TradedSize += size;
        risk->Changed(o);
    }

    void QuoteLimits(const char* code, double lower, double upper) {
        Quote q;
        q.Price = (lower + upper) / 2;
        q.LowerLimitPrice = lower;
        q.UpperLimitPrice = upper;
        WriteQuote(C(code), q);
    }

    std::vector<std::string> Warnings() { return Select(log.Lines(), "WRN"); }

    static constexpr std::int32_t kCapacity = 1000;
    OrderStore orders = [] {
        OrderStore store;
        store.Reserve(kCapacity);
        return store;
    }();
    std::int32_t count = 0;
    Config config;
    std::unique_ptr<RiskControls> risk = std::make_unique<RiskControls>();
    LogReader log = UseFreshLogFile("risk.log");
};

// ---- Each insert rule at, below and above its limit ----------------------------------------

struct InsertCase {
    const char* Name;
    std::function<void(Config&)> Limits;
    std::function<void(RiskTest&)> Before;  // orders, fills, quotes, clock moves
    NewOrder (*Request)();
    TradeFlag Flag;
    const char* Refusal;  // the WRN text after "Insert refused, ", or nullptr when allowed
};

NewOrder Rb(std::int32_t size, double price) {
    NewOrder r;
    r.Instrument = LookupContract(kRb);
    r.Size = size;
    r.Price = price;
    return r;
}
NewOrder If(std::int32_t size, double price) {
    NewOrder r;
    r.Instrument = LookupContract(kIf);
    r.Size = size;
    r.Price = price;
    return r;
}

void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.Name;
}

class InsertRules : public RiskTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertRules, allows_or_refuses_with_the_figures) {
    const InsertCase& c = GetParam();
    if (c.Limits) c.Limits(config);
    Start();
    if (c.Before) c.Before(*this);
    log.Mark();
    const std::int32_t before = count;
    const Order* o = Send(c.Request(), c.Flag);
    if (c.Refusal == nullptr) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Ref, before + 1);
        EXPECT_EQ(Warnings(), std::vector<std::string>{});
    } else {
        EXPECT_EQ(o, nullptr);
        EXPECT_EQ(count, before);
        EXPECT_EQ(Warnings(),
                  std::vector<std::string>{std::string("Insert refused, ") + c.Refusal});
    }
}

void MaxSize5(Config& c) {
    c.MaxOrderSize = 5;
}
void MaxActive3(Config& c) {
    c.MaxActiveOrders = 3;
}
void MaxRate3(Config& c) {
    c.MaxOrdersPerSecond = 3;
}
void MaxPosition10(Config& c) {
    c.MaxPosition = 10;
}
void NoSelfTrade(Config& c) {
    c.PreventSelfTrade = true;
}

// Three sends 0, 0.5 and `last` seconds after the start, the clock then at `now`.
std::function<void(RiskTest&)> ThreeSends(double last, double now) {
    return [=](RiskTest& t) {
        for (double at : {0.0, 0.5, last}) {
            fakeNow = kMonday + static_cast<TimePoint>(at * kSecond);
            t.Send(kRb, 1, 1000);
        }
        fakeNow = kMonday + static_cast<TimePoint>(now * kSecond);
    };
}

// Long 6 filled, 2 more in a working buy.
void LongSixPlusTwoWorking(RiskTest& t) {
    Order* o = t.Send(kRb, 8, 1000);
    t.Fill(*o, 6);
}

// A resting sell of 3 at 1001, as reported.
void RestingSell(RiskTest& t) {
    Order* o = t.Send(kRb, -3, 1001);
    t.Report(*o, OrderStatus::Queuing, 0);
}

const InsertCase kInsertCases[] = {
    {"size_below", MaxSize5, nullptr, [] { return Rb(4, 1000); }, TradeFlag::Open, nullptr},
    {"size_at", MaxSize5, nullptr, [] { return Rb(-5, 1000); }, TradeFlag::Open, nullptr},
    {"size_above", MaxSize5, nullptr, [] { return Rb(-6, 1000); }, TradeFlag::Close,
     "xa2601, Size:-6, Price:1000, Type:GFD, Flag:Close: MaxOrderSize 5, order of 6 lots"},
    {"size_unlimited", nullptr, nullptr, [] { return Rb(100000, 1000); }, TradeFlag::Open, nullptr},

    {"active_below", MaxActive3,
     [](RiskTest& t) {
         t.Send(kRb, 1, 1000);
         t.Send(kIf, 1, 1000);
     },
     [] { return Rb(1, 1000); }, TradeFlag::Open, nullptr},
    {"active_at", MaxActive3,
     [](RiskTest& t) {
         t.Send(kRb, 1, 1000);
         t.Send(kIf, 1, 1000);
         t.Send(kRb, 1, 999);
     },
     [] { return Rb(1, 1000); }, TradeFlag::Open,
     "xa2601, Size:+1, Price:1000, Type:GFD, Flag:Open: MaxActiveOrders 3, 3 working"},
    {"active_after_one_finished", MaxActive3,
     [](RiskTest& t) {
         t.Send(kRb, 1, 1000);
         t.Send(kIf, 1, 1000);
         t.Report(*t.Send(kRb, 1, 999), OrderStatus::Canceled, 0);
     },
     [] { return Rb(1, 1000); }, TradeFlag::Open, nullptr},

    {"rate_below", MaxRate3,
     [](RiskTest& t) {
         t.Send(kRb, 1, 1000);
         t.Send(kRb, 1, 1000);
     },
     [] { return Rb(1, 1000); }, TradeFlag::Open, nullptr},
    {"rate_at", MaxRate3, ThreeSends(0.9, 0.9995), [] { return Rb(1, 1000); }, TradeFlag::Open,
     "xa2601, Size:+1, Price:1000, Type:GFD, Flag:Open: MaxOrdersPerSecond 3, 3 sent in the last "
     "999.500 ms"},
    {"rate_window_passed", MaxRate3, ThreeSends(0.9, 1.0), [] { return Rb(1, 1000); },
     TradeFlag::Open, nullptr},
    // The send times alone show the window has passed: the clock (here stepped back, where
    // it would refuse) is not read.
    {"rate_spread_over_more_than_a_second", MaxRate3, ThreeSends(1.2, 0.3),
     [] { return Rb(1, 1000); }, TradeFlag::Open, nullptr},

    {"position_at", MaxPosition10, LongSixPlusTwoWorking, [] { return Rb(2, 1000); },
     TradeFlag::Open, nullptr},
    {"position_above", MaxPosition10, LongSixPlusTwoWorking, [] { return Rb(3, 1000); },
     TradeFlag::Open,
     "xa2601, Size:+3, Price:1000, Type:GFD, Flag:Open: MaxPosition 10, would hold 11 long"},
    {"position_close_never_refused", MaxPosition10,
     [](RiskTest&) { MutablePosition(LookupContract(kRb)).Long = 50; },
     [] { return Rb(-20, 1000); }, TradeFlag::Close, nullptr},
    {"position_other_side_apart", MaxPosition10, LongSixPlusTwoWorking,
     [] { return Rb(-10, 1000); }, TradeFlag::Open, nullptr},
    {"position_short_above", MaxPosition10, LongSixPlusTwoWorking, [] { return Rb(-11, 1000); },
     TradeFlag::Open,
     "xa2601, Size:-11, Price:1000, Type:GFD, Flag:Open: MaxPosition 10, would hold 11 short"},
    {"position_other_contract_apart", MaxPosition10, LongSixPlusTwoWorking,
     [] { return If(10, 1000); }, TradeFlag::Open, nullptr},

    {"tick_on", nullptr, nullptr, [] { return If(1, 3500.2); }, TradeFlag::Open, nullptr},
    {"tick_off", nullptr, nullptr, [] { return If(1, 3500.1); }, TradeFlag::Open,
     "XF2601, Size:+1, Price:3500.1, Type:GFD, Flag:Open: PriceTick 0.2, Price off the tick"},
    {"price_not_finite", nullptr, nullptr,
     [] { return If(1, std::numeric_limits<double>::quiet_NaN()); }, TradeFlag::Open,
     "XF2601, Size:+1, Price:nan, Type:GFD, Flag:Open: Price not a finite number"},
    {"no_quote_no_limits", nullptr, nullptr, [] { return If(1, 99999.8); }, TradeFlag::Open,
     nullptr},
    {"upper_at", nullptr, [](RiskTest& t) { t.QuoteLimits(kIf, 3400, 3600); },
     [] { return If(1, 3600); }, TradeFlag::Open, nullptr},
    {"upper_above", nullptr, [](RiskTest& t) { t.QuoteLimits(kIf, 3400, 3600); },
     [] { return If(1, 3600.2); }, TradeFlag::Open,
     "XF2601, Size:+1, Price:3600.2, Type:GFD, Flag:Open: UpperLimitPrice 3600, Price above it"},
    {"lower_at", nullptr, [](RiskTest& t) { t.QuoteLimits(kIf, 3400, 3600); },
     [] { return If(-1, 3400); }, TradeFlag::Open, nullptr},
    {"lower_below", nullptr, [](RiskTest& t) { t.QuoteLimits(kIf, 3400, 3600); },
     [] { return If(-1, 3399.8); }, TradeFlag::Open,
     "XF2601, Size:-1, Price:3399.8, Type:GFD, Flag:Open: LowerLimitPrice 3400, Price below it"},

    {"self_trade_below", NoSelfTrade, RestingSell, [] { return Rb(1, 1000); }, TradeFlag::Open,
     nullptr},
    {"self_trade_at", NoSelfTrade, RestingSell, [] { return Rb(1, 1001); }, TradeFlag::Open,
     "xa2601, Size:+1, Price:1001, Type:GFD, Flag:Open: PreventSelfTrade, would trade with own "
     "Ref:1 at 1001"},
    {"self_trade_above", NoSelfTrade, RestingSell, [] { return Rb(2, 1005); }, TradeFlag::Close,
     "xa2601, Size:+2, Price:1005, Type:GFD, Flag:Close: PreventSelfTrade, would trade with own "
     "Ref:1 at 1001"},
    {"self_trade_same_side", NoSelfTrade, RestingSell, [] { return Rb(-1, 990); }, TradeFlag::Open,
     nullptr},
    {"self_trade_partly_filled", NoSelfTrade,
     [](RiskTest& t) {
         Order* o = t.Send(kRb, -3, 1001);
         t.Report(*o, OrderStatus::Queuing, -1);
         t.Fill(*o, -1);
     },
     [] { return Rb(1, 1001); }, TradeFlag::Open,
     "xa2601, Size:+1, Price:1001, Type:GFD, Flag:Open: PreventSelfTrade, would trade with own "
     "Ref:1 at 1001"},
    // Fully traded, the final report still on its way: nothing left to trade with.
    {"self_trade_all_traded", NoSelfTrade, [](RiskTest& t) { t.Fill(*t.Send(kRb, -3, 1001), -3); },
     [] { return Rb(1, 1001); }, TradeFlag::Open, nullptr},
    {"self_trade_canceled", NoSelfTrade,
     [](RiskTest& t) { t.Report(*t.Send(kRb, -3, 1001), OrderStatus::Canceled, 0); },
     [] { return Rb(1, 1001); }, TradeFlag::Open, nullptr},
    {"self_trade_other_contract", NoSelfTrade, RestingSell, [] { return If(1, 1001); },
     TradeFlag::Open, nullptr},
    {"self_trade_allowed_when_off", nullptr, RestingSell, [] { return Rb(1, 1001); },
     TradeFlag::Open, nullptr},
    // The newest of several sells on the list is not the only one looked at.
    {"self_trade_deeper_in_the_list", NoSelfTrade,
     [](RiskTest& t) {
         t.Send(kRb, -1, 1001);
         t.Send(kRb, -1, 1010);
         t.Send(kRb, 1, 990);
     },
     [] { return Rb(1, 1005); }, TradeFlag::Open,
     "xa2601, Size:+1, Price:1005, Type:GFD, Flag:Open: PreventSelfTrade, would trade with own "
     "Ref:1 at 1001"},
};

INSTANTIATE_TEST_SUITE_P(Risk, InsertRules, ::testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Self-trade: the price bound of each side follows the working orders -------------------

// Which of the probes `risk` allows: buys (size +1) and sells (size -1) of xa2601.
std::vector<bool> Allowed(RiskControls& risk, std::vector<std::pair<int, double>> probes) {
    std::vector<bool> allowed;
    for (const auto& [size, price] : probes) {
        allowed.push_back(risk.AllowInsert(Rb(size, price), TradeFlag::Open));
    }
    return allowed;
}

TEST_F(RiskTest, self_trade_bound_follows_orders_starting_and_stopping) {
    config.PreventSelfTrade = true;
    Start();
    Order* a = Send(kRb, -1, 1001);
    Order* b = Send(kRb, -2, 1003);
    Send(kRb, 1, 995);
    Order* d = Send(kRb, 1, 997);
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(Allowed(*risk, {{1, 1000}, {1, 1001}, {-1, 998}, {-1, 997}}),
              (std::vector<bool>{true, false, true, false}));

    Report(*a, OrderStatus::Canceled, 0);  // the best sell goes: the next one bounds
    EXPECT_EQ(Allowed(*risk, {{1, 1002}, {1, 1003}}), (std::vector<bool>{true, false}));
    Fill(*b, -1);  // partly traded: still there
    EXPECT_EQ(Allowed(*risk, {{1, 1003}}), (std::vector<bool>{false}));
    Fill(*b, -1);  // all traded, its report still to come: nothing left on the sell side
    EXPECT_EQ(Allowed(*risk, {{1, 1003}, {1, 1100}}), (std::vector<bool>{true, true}));

    Report(*d, OrderStatus::Filled, 1);  // the best buy is done: the one at 995 bounds
    EXPECT_EQ(Allowed(*risk, {{-1, 996}, {-1, 995}}), (std::vector<bool>{true, false}));
    Start();  // a new session over the same records finds the same bounds
    EXPECT_EQ(Allowed(*risk, {{-1, 996}, {-1, 995}, {1, 1100}}),
              (std::vector<bool>{true, false, true}));
    ASSERT_NE(Send(kRb, -1, 1010), nullptr);  // a new sell bounds again
    EXPECT_EQ(Allowed(*risk, {{1, 1009}, {1, 1010}}), (std::vector<bool>{true, false}));
    EXPECT_EQ(risk->Counters(C(kRb)).SelfTradeRefusals, 7);
}

// Negative prices (they happen) and a side emptied and filled again.
TEST_F(RiskTest, self_trade_bound_with_negative_prices) {
    config.PreventSelfTrade = true;
    Start();
    Order* sell = Send(kRb, -1, -5);
    ASSERT_NE(sell, nullptr);
    EXPECT_EQ(Allowed(*risk, {{1, -6}, {1, -5}}), (std::vector<bool>{true, false}));
    Report(*sell, OrderStatus::Canceled, 0);
    EXPECT_EQ(Allowed(*risk, {{1, -5}, {1, 0}}), (std::vector<bool>{true, true}));
    ASSERT_NE(Send(kRb, 1, -20), nullptr);
    EXPECT_EQ(Allowed(*risk, {{-1, -19}, {-1, -20}}), (std::vector<bool>{true, false}));
}

// A lower rate limit set between sessions applies to the sends already made.
TEST_F(RiskTest, rate_limit_lowered_by_set_limits_counts_the_sends_made) {
    config.MaxOrdersPerSecond = 5;
    Start();
    for (int i = 0; i < 3; ++i) ASSERT_NE(Send(kRb, 1, 1000), nullptr);
    RiskLimits limits = risk->Limits();
    limits.MaxOrdersPerSecond = 3;
    risk->SetLimits(limits);
    EXPECT_EQ(Send(kRb, 1, 1000), nullptr);
    limits.MaxOrdersPerSecond = 4;
    risk->SetLimits(limits);
    EXPECT_NE(Send(kRb, 1, 1000), nullptr);
}

// ---- Positions: the worst case, whichever stream arrives first -----------------------------

TEST_F(RiskTest, position_counts_reported_fills_before_the_fills_arrive) {
    config.MaxPosition = 5;
    Start();
    Order* first = Send(kRb, 3, 1000);
    ASSERT_NE(first, nullptr);
    // The report says filled, the fills have not come: the 3 lots still count.
    Report(*first, OrderStatus::Filled, 3);
    EXPECT_EQ(Send(kRb, 3, 1000), nullptr);
    Fill(*first, 2);
    EXPECT_EQ(Send(kRb, 3, 1000), nullptr);
    Fill(*first, 1);
    EXPECT_EQ(Send(kRb, 3, 1000), nullptr);
    EXPECT_NE(Send(kRb, 2, 1000), nullptr);  // 3 held + 2 = 5
    EXPECT_EQ(Warnings(), std::vector<std::string>(
                              3,
                              "Insert refused, xa2601, Size:+3, Price:1000, Type:GFD, Flag:Open: "
                              "MaxPosition 5, would hold 6 long"));
}

TEST_F(RiskTest, position_frees_the_rest_of_a_cancelled_order_and_not_a_working_close) {
    config.MaxPosition = 5;
    Start();
    Order* open = Send(kRb, 5, 1000);
    ASSERT_NE(open, nullptr);
    Fill(*open, 2);
    Report(*open, OrderStatus::Canceled, 2);  // 2 filled, the other 3 never will
    Order* close = Send(kRb, -2, 1000, TradeFlag::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_NE(Send(kRb, 3, 999), nullptr);  // 2 held + 3; the working close frees nothing
    EXPECT_EQ(Send(kRb, 1, 999), nullptr);
    Fill(*close, -2);  // now the close has freed its 2 lots
    EXPECT_NE(Send(kRb, 2, 999), nullptr);
}

// ---- Cancels --------------------------------------------------------------------------------

TEST_F(RiskTest, cancel_limit_warns_at_eighty_percent_and_refuses_beyond) {
    config.MaxCancelsPerContract = 5;
    Start();
    Order* o = Send(kRb, 1, 1000);
    Order* other = Send(kIf, 1, 1000);
    std::vector<bool> sent;
    std::vector<std::size_t> warnings;
    for (int i = 0; i < 7; ++i) {
        sent.push_back(CancelOf(*o));
        warnings.push_back(Warnings().size());
    }
    EXPECT_EQ(sent, (std::vector<bool>{true, true, true, true, true, false, false}));
    EXPECT_EQ(warnings, (std::vector<std::size_t>{0, 0, 0, 1, 1, 2, 3}));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "MaxCancelsPerContract 5: 4 cancels of xa2601 today",
                              "Cancel refused, xa2601, Ref:1: MaxCancelsPerContract 5, 5 cancels "
                              "of xa2601 today",
                              "Cancel refused, xa2601, Ref:1: MaxCancelsPerContract 5, 5 cancels "
                              "of xa2601 today",
                          }));
    EXPECT_TRUE(CancelOf(*other));  // per contract
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 5);
    EXPECT_EQ(risk->Counters(C(kIf)).Cancels, 1);
}

TEST_F(RiskTest, cancel_limit_zero_means_none) {
    config.MaxCancelsPerContract = 0;
    Start();
    Order* o = Send(kRb, 1, 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(CancelOf(*o));
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 1000);
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

TEST_F(RiskTest, cancel_warning_of_a_limit_of_one_comes_with_the_first_cancel) {
    config.MaxCancelsPerContract = 1;
    Start();
    Order* o = Send(kRb, 1, 1000);
    EXPECT_TRUE(CancelOf(*o));
    EXPECT_FALSE(CancelOf(*o));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "MaxCancelsPerContract 1: 1 cancels of xa2601 today",
                              "Cancel refused, xa2601, Ref:1: MaxCancelsPerContract 1, 1 cancels "
                              "of xa2601 today",
                          }));
}

// A cancel the front refuses never reached the exchange: it is given back, never more than
// were counted for the order, and only on the trading day it was counted.
TEST_F(RiskTest, cancel_refused_by_the_front_is_given_back_on_its_day) {
    config.MaxCancelsPerContract = 2;
    Start();
    Order* o = Send(kRb, 1, 1000);
    Order* never = Send(kRb, 1, 999);  // never cancelled
    EXPECT_TRUE(CancelOf(*o));
    EXPECT_TRUE(CancelOf(*o));
    EXPECT_FALSE(CancelOf(*o));
    risk->CancelRefusedByFront(*o);
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 1);
    EXPECT_TRUE(CancelOf(*o));  // room again
    for (int i = 0; i < 3; ++i) risk->CancelRefusedByFront(*o);
    risk->CancelRefusedByFront(*never);
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 0) << "two counted for o, two given back";

    EXPECT_TRUE(CancelOf(*o));
    fakeNow = At(2026, 12, 14, 18);  // its refusal comes on Tuesday's trading day
    Order* tuesday = Send(kRb, 1, 998);
    EXPECT_TRUE(CancelOf(*tuesday));
    risk->CancelRefusedByFront(*o);  // counted on Monday: Tuesday's count stays
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 1);
    EXPECT_TRUE(CancelOf(*o));  // Monday's order cancelled on Tuesday: stays counted too
    risk->CancelRefusedByFront(*o);
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 2);
    risk->CancelRefusedByFront(*tuesday);
    EXPECT_EQ(risk->Counters(C(kRb)).Cancels, 1);
}

// ---- Counters and trading days --------------------------------------------------------------

std::vector<std::int32_t> Fields(const RiskCounters& c) {
    return {c.Orders, c.Cancels, c.ActiveOrders, c.SelfTradeRefusals};
}

TEST_F(RiskTest, counters_follow_the_trading_day) {
    config.MaxCancelsPerContract = 2;
    config.PreventSelfTrade = true;
    Start();
    Order* sell = Send(kRb, -1, 1001);
    Order* buy = Send(kRb, 1, 1000);
    EXPECT_EQ(Send(kRb, 1, 1001), nullptr);  // self-trade
    EXPECT_TRUE(CancelOf(*buy));
    EXPECT_TRUE(CancelOf(*buy));
    EXPECT_FALSE(CancelOf(*buy));
    Report(*buy, OrderStatus::Canceled, 0);
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{2, 2, 1, 1}));
    EXPECT_EQ(Fields(risk->Counters(C(kIf))), (std::vector<std::int32_t>{0, 0, 0, 0}));

    fakeNow = At(2026, 12, 14, 17, 59, 59);  // still Monday's trading day
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{2, 2, 1, 1}));
    EXPECT_FALSE(CancelOf(*sell));

    fakeNow = At(2026, 12, 14, 18);  // Tuesday's trading day: the day counts start again,
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{0, 0, 1, 0}));
    EXPECT_TRUE(CancelOf(*sell));  // the cancel limit too; the sell is still working
    ASSERT_NE(Send(kRb, -1, 1002), nullptr);
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{1, 1, 2, 0}));

    // Friday night trades for Monday, and so does the whole weekend.
    fakeNow = At(2026, 12, 18, 21);
    EXPECT_TRUE(CancelOf(*sell));
    fakeNow = At(2026, 12, 20, 20);
    EXPECT_TRUE(CancelOf(*sell));
    EXPECT_FALSE(CancelOf(*sell));
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{0, 2, 2, 0}));
    fakeNow = At(2026, 12, 21, 18);
    EXPECT_TRUE(CancelOf(*sell));
}

TEST_F(RiskTest, orders_count_on_the_trading_day_of_their_send_time) {
    Send(kRb, 1, 1000);
    fakeNow = At(2026, 12, 14, 18, 0, 1);
    Send(kRb, 1, 1000);  // Tuesday's first order
    EXPECT_EQ(risk->Counters(C(kRb)).Orders, 1);
    fakeNow = At(2026, 12, 15, 9);
    EXPECT_EQ(risk->Counters(C(kRb)).Orders, 1);
}

TEST_F(RiskTest, cancel_warning_comes_again_on_a_new_trading_day) {
    config.MaxCancelsPerContract = 5;
    Start();
    Order* o = Send(kRb, 1, 1000);
    for (int i = 0; i < 4; ++i) CancelOf(*o);
    fakeNow = At(2026, 12, 15, 9);
    for (int i = 0; i < 4; ++i) CancelOf(*o);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>(2, "MaxCancelsPerContract 5: 4 cancels of xa2601 today"));
}

TEST_F(RiskTest, restart_keeps_the_day_counts_and_tracks_the_orders_it_is_given) {
    config.MaxCancelsPerContract = 3;
    config.MaxActiveOrders = 2;
    config.MaxOrdersPerSecond = 2;
    Start();
    Order* a = Send(kRb, 1, 1000);
    Order* b = Send(kIf, 1, 1000);
    EXPECT_EQ(Send(kRb, 1, 999), nullptr);  // two working
    CancelOf(*a);
    CancelOf(*a);
    Report(*b, OrderStatus::Filled, 1);

    Start();  // a new session over the same records
    EXPECT_EQ(Fields(risk->Counters(C(kRb))), (std::vector<std::int32_t>{1, 2, 1, 0}));
    EXPECT_EQ(Fields(risk->Counters(C(kIf))), (std::vector<std::int32_t>{1, 0, 0, 0}));
    EXPECT_TRUE(CancelOf(*a));
    EXPECT_FALSE(CancelOf(*a));
    // The send times carried over: the rate window still holds both sends.
    EXPECT_EQ(Send(kRb, 1, 999), nullptr);
    fakeNow += kSecond;
    EXPECT_NE(Send(kRb, 1, 999), nullptr);  // one working now, the window passed
    EXPECT_EQ(risk->ActiveOrders(), 2);

    // Over a fresh store (what a new start over new order records sees): nothing is working.
    OrderStore fresh;
    fresh.Reserve(kCapacity);
    risk->Start(config, fresh);
    EXPECT_EQ(risk->ActiveOrders(), 0);
    EXPECT_EQ(risk->Counters(C(kRb)).Orders, 2);
}

TEST_F(RiskTest, negative_limits_are_refused_naming_the_limit) {
    config.MaxOrderSize = 7;
    Start();
    const std::pair<std::int32_t Config::*, const char*> fields[] = {
        {&Config::MaxOrderSize, "MaxOrderSize must not be negative: -1"},
        {&Config::MaxPosition, "MaxPosition must not be negative: -1"},
        {&Config::MaxActiveOrders, "MaxActiveOrders must not be negative: -1"},
        {&Config::MaxOrdersPerSecond, "MaxOrdersPerSecond must not be negative: -1"},
        {&Config::MaxCancelsPerContract, "MaxCancelsPerContract must not be negative: -1"},
    };
    for (const auto& [field, text] : fields) {
        Config bad = config;
        bad.*field = -1;
        try {
            risk->Start(bad, orders);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    EXPECT_EQ(risk->Limits().MaxOrderSize, 7);  // the limits in force stay
}

TEST_F(RiskTest, a_rate_limit_above_the_order_capacity_can_never_bind) {
    config.MaxOrdersPerSecond = std::numeric_limits<std::int32_t>::max();
    Start();  // no window of two billion entries
    EXPECT_EQ(risk->Limits().MaxOrdersPerSecond, 0);
    for (int i = 0; i < 100; ++i) ASSERT_NE(Send(kRb, 1, 1000), nullptr);
}

TEST_F(RiskTest, unknown_contract_handles_count_on_the_null_contract) {
    Order stray;
    stray.Instrument = Contract(kContractSlots + 5);
    EXPECT_TRUE(CancelOf(stray));
    EXPECT_EQ(risk->Counters(Contract(kContractSlots + 5)).Cancels, 1);
    EXPECT_EQ(risk->Counters(Contract(-3)).Cancels, 1);
    EXPECT_EQ(risk->Counters(Contract{}).Cancels, 1);
}

// The tick check keeps the reciprocal of the contract's tick; a contract registered again
// with another tick is checked against the new one.
TEST_F(RiskTest, tick_check_follows_a_changed_tick) {
    ASSERT_NE(Send(kIf, 1, 3500.2), nullptr);  // on the 0.2 tick
    ResetContractTableForTest();
    AddContract(kRb, Market::SHFE, 1.0, 10);
    AddContract(kIf, Market::CFFEX, 0.5, 300);
    log.Mark();
    EXPECT_EQ(Send(kIf, 1, 3500.2), nullptr);
    EXPECT_NE(Send(kIf, 1, 3500.5), nullptr);
    EXPECT_EQ(Warnings(), std::vector<std::string>{
                              "Insert refused, XF2601, Size:+1, Price:3500.2, Type:GFD, Flag:Open: "
                              "PriceTick 0.5, Price off the tick"});
}

}  // namespace
}  // namespace orvalis
