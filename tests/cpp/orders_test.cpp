// Order management end to end against the simulated front: Insert and its flag choice, the
// order limit, failed submissions, Cancel, and the reports that move an order through its
// statuses, with the strategy callbacks, log lines and positions each one produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;

// Keeps only the OnOrder and OnTrade entries, in their original order, so the expectations below
// ignore every other strategy callback that the run records.
std::vector<std::string> OrderCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        if (c.starts_with("OnOrder") || c.starts_with("OnTrade")) out.push_back(c);
    }
    return out;
}

// Reads the OrderRef text of an insert request; std::get throws std::bad_variant_access if the
// record's Body holds any other request type.
std::string OrderRefText(const ctpsim::RequestRecord& r) {
    return std::get<CThostFtdcInputOrderField>(r.Body).OrderRef;
}

class Orders : public EngineFixture {};

TEST_F(Orders, buy_filled_in_two_parts) {
    // With two lots shown, a 3-lot buy takes only two on arrival and the third waits for a later
    // quote, which OrderHook pushes.
    ctpsim::SetShownSize(2);
    ctpsim::PushQuote(QuoteOf(kShfe1));  // renews the lots shown at the best levels
    Order* order = nullptr;
    bool pushed = false;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kShfe1, 3, Px(kShfe1, 1))); };
    s.OrderHook = [&](const Order& o) {
        // Two of three lots filled at the shown ask; the next market update fills the rest.
        if (o.FilledSize == 2 && !pushed) {
            // The flag makes sure the extra quote is pushed once, even if the hook sees FilledSize
            // 2 again.
            pushed = true;
            ctpsim::PushQuote(QuoteOf(kShfe1));
        }
    };
    // The wait is on TradedSize, not Status, because the Filled order return comes before the last
    // OnTrade, as the expected sequence shows.
    ASSERT_TRUE(RunUntil(s, [&] { return order != nullptr && order->TradedSize == 3; }));
    const int r = order->Ref;
    // Each order return comes before its trade, so FilledSize (from order returns) reaches +2 and
    // +3 one call before Traded (from trades) does.
    EXPECT_EQ(OrderCalls(s.Calls),
              (std::vector<std::string>{
                  fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:false", r),
                  fmt::format("OnOrder Ref:{} Queuing Filled:+2 Canceling:false", r),
                  fmt::format("OnTrade Ref:{} Size:+2 Price:1001 Traded:+2", r),
                  fmt::format("OnOrder Ref:{} Filled Filled:+3 Canceling:false", r),
                  fmt::format("OnTrade Ref:{} Size:+1 Price:1001 Traded:+3", r),
              }));
    EXPECT_EQ(order->Status, OrderStatus::Filled);
    EXPECT_EQ(order->FilledSize, 3);
    // 3 * 10 * 1001 = 30030, and an AveragePrice of 1001 shows that it takes both the 3 lots and
    // the factor 10 back out of that value.
    EXPECT_EQ(order->TradedValue, 3 * 10 * 1001.0);
    EXPECT_EQ(order->AveragePrice(), 1001.0);
    EXPECT_EQ(order->Flag, TradeFlag::Open);
    EXPECT_EQ(PositionOf(C(kShfe1)), P(3, 3, 0, 0));
    // The engine's own bookkeeping must equal the simulated account, which shows that each of the
    // two fills was applied once.
    EXPECT_EQ(PositionOf(C(kShfe1)), SimPosition(kShfe1));

    const std::vector<LogLine> lines = log.Lines();
    EXPECT_EQ(Select(lines, "INF", "Insert, "),
              std::vector<std::string>{fmt::format(
                  "Insert, xa2601, Ref:{}, Size:+3, Price:1001, Type:GFD, Flag:Open, Error:0", r)});
    // One OrderUpdate log line for each of the three OnOrder calls above.
    EXPECT_EQ(Select(lines, "INF", "OrderUpdate, ").size(), 3u);
    EXPECT_EQ(Select(lines, "INF", "Trade, "),
              (std::vector<std::string>{
                  fmt::format("Trade, xa2601, Size:+2, Price:1001, Flag:Open, OrderRef:{}, {}", r,
                              P(2, 2, 0, 0)),
                  fmt::format("Trade, xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:{}, {}", r,
                              P(3, 3, 0, 0)),
              }));
    // Only the last TradeUpdate line is checked: it must print the order as it stands after the
    // final fill.
    EXPECT_EQ(Select(lines, "INF", "TradeUpdate, ").back(), fmt::format("TradeUpdate, {}", *order));
}

TEST_F(Orders, resting_order_cancelled) {
    Order* order = nullptr;
    bool cancelSent = false;
    bool markedAtOnce = false;
    ScriptedStrategy s;
    // Priced away from the best ask so that the buy rests as Queuing and stays open for the
    // cancel.
    s.StartHook = [&] { order = Insert(Request(kShfe1, 1, Px(kShfe1, -5))); };
    s.OrderHook = [&](const Order& o) {
        if (o.Status == OrderStatus::Queuing && !cancelSent) {
            // The hook sees Queuing a second time (with Canceling true), so without cancelSent a
            // second OrderAction would go out, and the check below expects exactly one.
            // markedAtOnce shows that Canceling is set synchronously, before any answer.
            cancelSent = Cancel(*order);
            markedAtOnce = order->Canceling;
        }
    };
    ASSERT_TRUE(RunUntil(s, [&] { return order != nullptr && order->Terminated(); }));
    EXPECT_TRUE(cancelSent);
    EXPECT_TRUE(markedAtOnce);
    const int r = order->Ref;
    EXPECT_EQ(OrderCalls(s.Calls),
              (std::vector<std::string>{
                  fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:false", r),
                  // the front's "cancel submitted" return: still queuing, cancel on its way
                  fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:true", r),
                  fmt::format("OnOrder Ref:{} Canceled Filled:+0 Canceling:false", r),
              }));
    // Once the order reaches Canceled, the Canceling mark is cleared.
    EXPECT_FALSE(order->Canceling);
    EXPECT_TRUE(log.Has("INF", fmt::format("Cancel, xa2601, Ref:{}, Err:0", r)));
    const std::vector<ctpsim::RequestRecord> cancels = RequestsOf(RequestKind::OrderAction);
    ASSERT_EQ(cancels.size(), 1u);
    // The action names the order by its OrderRef together with the engine's own FrontID and
    // SessionID, which are checked below.
    const auto& action = std::get<CThostFtdcInputOrderActionField>(cancels[0].Body);
    EXPECT_EQ(std::string(action.OrderRef), std::to_string(r));
    EXPECT_EQ(std::string(action.InstrumentID), kShfe1);
    EXPECT_EQ(action.FrontID, OwnFront());
    EXPECT_EQ(action.SessionID, OwnSession());
}

TEST_F(Orders, cancel_of_a_filled_order_is_refused_and_clears_the_mark) {
    Order* order = nullptr;
    bool cancelSent = false;
    std::size_t callsAtCancel = 0;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kDce1, -1, Px(kDce1, 0))); };  // sells at the bid
    s.OrderHook = [&](const Order& o) {
        // The cancel is sent only after the order is already Filled, so the front has to refuse
        // it.
        if (o.Status == OrderStatus::Filled && !cancelSent) {
            cancelSent = Cancel(*order);  // Cancel does not look at the status
            EXPECT_TRUE(order->Canceling);
            // Records where the calls stood at the cancel, so the check further down sees only
            // what arrived afterwards.
            callsAtCancel = s.Calls.size();
        }
    };
    // The refusal comes twice (the sender's answer and the account's error return).
    ASSERT_TRUE(RunUntil(s, [&] {
        // Also waits until the gateway queue is drained and both CancelReject lines are logged, so
        // no late event can arrive after the assertions.
        return cancelSent && !order->Canceling && order->TradedSize == -1 &&
               Gateway().ReadIndex() == Gateway().Count() &&
               Select(log.Lines(), "INF", "CancelReject, ").size() == 2;
    }));
    const int r = order->Ref;
    EXPECT_EQ(OrderCalls(s.Calls),
              (std::vector<std::string>{
                  fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:false", r),
                  fmt::format("OnOrder Ref:{} Filled Filled:-1 Canceling:false", r),
                  fmt::format("OnTrade Ref:{} Size:-1 Price:1000 Traded:-1", r),
              }));
    // After the cancel, the only callback is the OnTrade that follows the Filled order return;
    // neither refusal produces an OnOrder.
    EXPECT_EQ(
        OrderCalls({s.Calls.begin() + static_cast<std::ptrdiff_t>(callsAtCancel), s.Calls.end()}),
        std::vector<std::string>{fmt::format("OnTrade Ref:{} Size:-1 Price:1000 Traded:-1", r)})
        << "no OnOrder for a cancel rejection";
    EXPECT_EQ(order->Status, OrderStatus::Filled);
    EXPECT_FALSE(order->Canceling);
    const std::vector<std::string> rejects = Select(log.Lines(), "INF", "CancelReject, ");
    // Both refusals log the same order text, and the first one already shows Canceling:false, so
    // the mark is cleared at the first refusal.
    EXPECT_EQ(rejects, std::vector<std::string>(2, fmt::format("CancelReject, {}", *order)));
    EXPECT_TRUE(rejects[0].ends_with("Canceling:false"));
}

TEST_F(Orders, failed_submission_returns_null_and_keeps_the_ref) {
    const std::int32_t count = OrderCount();
    // The next insert submission returns -2, so Insert must give back nullptr and create no
    // record.
    ctpsim::FailNextRequest(RequestKind::OrderInsert, -2);
    EXPECT_EQ(Insert(Request(kShfe1, 1, Px(kShfe1, -10))), nullptr);
    // The order count stays the same and no record exists under count + 1.
    EXPECT_EQ(OrderCount(), count);
    EXPECT_EQ(OrderRecord(count + 1), nullptr);
    // The retry gets the ref that the failed request used, so a failed submission does not use up
    // a ref.
    Order* sent = Insert(Request(kShfe1, 1, Px(kShfe1, -10)));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->Ref, count + 1);
    EXPECT_EQ(sent->Status, OrderStatus::Sent);
    EXPECT_EQ(OrderRecord(count + 1), sent);
    EXPECT_EQ(OrderCount(), count + 1);

    const std::vector<ctpsim::RequestRecord> inserts = RequestsOf(RequestKind::OrderInsert);
    ASSERT_EQ(inserts.size(), 2u);
    // The front did see the failed request, with its result -2, and both requests carry the same
    // OrderRef text.
    EXPECT_EQ(inserts[0].Result, -2);
    EXPECT_EQ(OrderRefText(inserts[0]), std::to_string(count + 1));
    EXPECT_EQ(OrderRefText(inserts[1]), std::to_string(count + 1));
    // Each attempt logs its own Insert line, and the Error field shows the submission result.
    EXPECT_EQ(
        Select(log.Lines(), "INF", "Insert, "),
        (std::vector<std::string>{
            fmt::format("Insert, xa2601, Ref:{}, Size:+1, Price:990, Type:GFD, Flag:Open, Error:-2",
                        count + 1),
            fmt::format("Insert, xa2601, Ref:{}, Size:+1, Price:990, Type:GFD, Flag:Open, Error:0",
                        count + 1),
        }));

    // A cancel whose submission fails leaves the record as it was.
    ctpsim::FailNextRequest(RequestKind::OrderAction, -3);
    // The cancel submission fails with -3, so Cancel returns false, Canceling stays false, and the
    // log records Err:-3.
    EXPECT_FALSE(Cancel(*sent));
    EXPECT_FALSE(sent->Canceling);
    EXPECT_TRUE(log.Has("INF", fmt::format("Cancel, xa2601, Ref:{}, Err:-3", count + 1)));
}

TEST_F(Orders, record_starts_from_the_request) {
    // The two readings bracket the call, so SendTime must fall between them.
    const TimePoint before = BeijingNow();
    // FAK with an explicit Open flag: the record must keep both exactly as requested.
    Order* o = Insert(Request(kCffex, -2, 200.2, OrderType::FAK, TradeFlag::Open));
    const TimePoint after = BeijingNow();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Instrument, C(kCffex));
    EXPECT_EQ(o->Size, -2);
    EXPECT_EQ(o->Price, 200.2);
    EXPECT_EQ(o->Type, OrderType::FAK);
    EXPECT_EQ(o->Flag, TradeFlag::Open);
    EXPECT_EQ(o->Status, OrderStatus::Sent);
    EXPECT_FALSE(o->Canceling);
    EXPECT_EQ(o->Error, 0);
    EXPECT_EQ(o->FilledSize, 0);
    EXPECT_EQ(o->TradedSize, 0);
    EXPECT_EQ(o->TradedValue, 0.0);
    EXPECT_GE(o->SendTime, before);
    EXPECT_LE(o->SendTime, after);
}

TEST_F(Orders, engine_positions_follow_the_account) {
    std::vector<Order*> orders;
    std::size_t step = 0;
    // Each order is sent once the previous one is done, so each Auto choice sees its fills.
    const std::vector<NewOrder> plan = {
        Request(kShfe1, 3, Px(kShfe1, 1)),                                     // open long 3
        Request(kShfe1, -1, Px(kShfe1, 0), OrderType::GFD, TradeFlag::Auto),   // close today
        Request(kShfe1, -2, Px(kShfe1, -1), OrderType::FAK, TradeFlag::Auto),  // close today
        Request(kShfe1, -2, Px(kShfe1, 0), OrderType::GFD, TradeFlag::Auto),   // open short
        Request(kDce1, 2, Px(kDce1, 1)),                                       // open long 2
        Request(kDce1, -1, Px(kDce1, 0), OrderType::FOK, TradeFlag::Auto),     // close
        Request(kDce1, -4, Px(kDce1, 0), OrderType::GFD, TradeFlag::Auto),     // open short 4
    };
    ScriptedStrategy s;
    // Inserts the next planned request; once step reaches the plan's end it does nothing.
    const auto next = [&] {
        if (step < plan.size()) orders.push_back(Insert(plan[step++]));
    };
    s.StartHook = next;
    s.TradeHook = [&](const Trade&, const Order& o) {
        // The next order goes out only when the latest order's trades cover its full size, so its
        // Auto flag is decided against positions that include every earlier fill.
        if (&o == orders.back() && o.TradedSize == o.Size) next();
    };
    // Done once the last planned order has traded its full size.
    ASSERT_TRUE(RunUntil(s, [&] {
        return orders.size() == plan.size() && orders.back() != nullptr &&
               orders.back()->TradedSize == plan.back().Size;
    }));
    std::vector<TradeFlag> flags;
    for (const Order* o : orders) flags.push_back(o->Flag);
    // On SHFE: open long 3; selling 1 and then 2 closes today's longs; selling 2 more with no long
    // left opens a short. On DCE: long 2; selling 1 gets a plain Close; selling 4 against 1 long
    // opens.
    EXPECT_EQ(flags, (std::vector<TradeFlag>{TradeFlag::Open, TradeFlag::CloseToday,
                                             TradeFlag::CloseToday, TradeFlag::Open,
                                             TradeFlag::Open, TradeFlag::Close, TradeFlag::Open}));
    // What remains: the SHFE short of 2, and on DCE the long 1 and short 4.
    EXPECT_EQ(PositionOf(C(kShfe1)), P(0, 0, 2, 2));
    EXPECT_EQ(PositionOf(C(kDce1)), P(1, 1, 4, 4));
    for (const char* code : {kShfe1, kDce1})
        EXPECT_EQ(PositionOf(C(code)), SimPosition(code)) << code;
}

// ---- Scenarios that need a process of their own ------------------------------------------------

Config ChildConfig() {
    // The child writes its log to its own path, which the parent reads back through
    // ParseLog(r.Log).
    Config c = SimConfig();
    c.LogPath = ChildLogPath();
    return c;
}

ORVALIS_CHILD_SCENARIO(auto_flags) {
    ResetSimulator();
    // With no matching, orders stay queued and positions do not move between inserts, so each Auto
    // choice sees only the loaded positions.
    ctpsim::SetAutoMatching(false);
    ctpsim::SetPosition("", "", {kShfe1, 0, 0, 5, 2});
    ctpsim::SetPosition("", "", {kShfe2, 0, 0, 5, 3});
    ctpsim::SetPosition("", "", {kShfe3, 0, 0, 4, 2});
    ctpsim::SetPosition("", "", {kIne, 2, 2, 0, 0});
    ctpsim::SetPosition("", "", {kDce1, 2, 0, 0, 0});
    ctpsim::SetPosition("", "", {kDce2, 1, 0, 0, 0});
    Config config = ChildConfig();
    config.PreventSelfTrade = false;  // the two orders of xc2602 cross; only flags matter here
    InitEngine(config);
    // Clears earlier requests so that sent[i] lines up with cases[i].
    ctpsim::ClearRequests();

    struct Case {
        const char* Code;
        std::int32_t Size;
        TradeFlag Flag;
        TradeFlag Sent;
        char Offset;
    };
    const Case cases[] = {
        {kShfe1, 3, TradeFlag::Auto, TradeFlag::CloseYesterday, '4'},  // today 2 < 3 <= older 3
        {kShfe2, 3, TradeFlag::Auto, TradeFlag::CloseToday, '3'},      // today 3
        {kShfe3, 3, TradeFlag::Auto, TradeFlag::Open, '0'},            // today 2, older 2
        {kIne, -2, TradeFlag::Auto, TradeFlag::CloseToday, '3'},
        {kDce1, -2, TradeFlag::Auto, TradeFlag::Close, '1'},
        {kDce2, -2, TradeFlag::Auto, TradeFlag::Open, '0'},             // long 1 < 2
        {kDce2, 1, TradeFlag::CloseToday, TradeFlag::CloseToday, '3'},  // explicit: unchecked
    };
    std::vector<Order*> orders;
    for (const Case& c : cases) {
        // The price is 1000 ticks of the contract, so it always sits on the tick grid.
        Order* o =
            Insert(Request(c.Code, c.Size, 1000 * C(c.Code).PriceTick(), OrderType::GFD, c.Flag));
        ASSERT_NE(o, nullptr) << c.Code;
        EXPECT_EQ(o->Flag, c.Sent) << c.Code;
        orders.push_back(o);
    }
    const std::vector<ctpsim::RequestRecord> sent = RequestsOf(RequestKind::OrderInsert);
    ASSERT_EQ(sent.size(), std::size(cases));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // These are the CTP offset flags: '0' open, '1' close, '3' close today, '4' close
        // yesterday.
        EXPECT_EQ(std::get<CThostFtdcInputOrderField>(sent[i].Body).CombOffsetFlag[0],
                  cases[i].Offset)
            << cases[i].Code;
    }

    // The broker agrees with every choice: those orders are queued, not refused. The explicit
    // close-today on DCE (nothing short) is refused by the broker.
    ScriptedStrategy s;
    // Waits until every order has its first answer, that is, until none is still Sent.
    ASSERT_TRUE(RunUntil(s, [&] {
        return std::all_of(orders.begin(), orders.end(),
                           [](const Order* o) { return o->Status != OrderStatus::Sent; });
    }));
    // The first six cases are queued; the seventh, an explicit flag that the engine did not check,
    // is refused.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(orders[i]->Status, OrderStatus::Queuing) << cases[i].Code;
    EXPECT_EQ(orders[6]->Status, OrderStatus::Rejected);
    EXPECT_EQ(orders[6]->Error, ctpsim::kErrCloseExceedsPosition);
}

TEST(OrdersAlone, auto_resolves_against_the_loaded_positions) {
    const ChildResult r = RunChild("auto_flags");
    EXPECT_TRUE(r.Passed()) << r.Output;
    // One PositionEntry log line for each of the six SetPosition calls.
    EXPECT_EQ(Select(ParseLog(r.Log), "INF", "PositionEntry: ").size(), 6u);
}

ORVALIS_CHILD_SCENARIO(order_limit) {
    ResetSimulator();
    ctpsim::SetAutoMatching(false);
    Config c = ChildConfig();
    // With a limit of two, the first two inserts get refs 1 and 2 in this fresh process.
    c.MaxOrderCount = 2;
    InitEngine(c);
    Order* first = Insert(Request(kDce1, 1, 990));
    Order* second = Insert(Request(kDce1, 1, 990));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Ref, 1);
    EXPECT_EQ(second->Ref, 2);
    // The third insert returns nullptr, sends no request, and leaves the count at 2.
    EXPECT_EQ(Insert(Request(kDce1, 1, 990)), nullptr);
    EXPECT_EQ(OrderCount(), 2);
    EXPECT_EQ(RequestsOf(RequestKind::OrderInsert).size(), 2u);
}

TEST(OrdersAlone, order_limit_refuses_the_third_order) {
    const ChildResult r = RunChild("order_limit");
    EXPECT_TRUE(r.Passed()) << r.Output;
    const std::vector<LogLine> lines = ParseLog(r.Log);
    // The refusal is the only ERR line in the child's log.
    EXPECT_EQ(Select(lines, "ERR"), std::vector<std::string>{"exceed MaxOrderCount 2"});
    EXPECT_EQ(Select(lines, "INF", "Insert, ").size(), 2u);
}

ORVALIS_CHILD_SCENARIO(before_init) {
    NewOrder request;
    request.Size = 1;
    // Without InitEngine, Insert returns nullptr and creates no API or request.
    EXPECT_EQ(Insert(request), nullptr);
    Order order;
    order.Ref = 3;
    // Cancel also refuses and leaves the Canceling mark untouched.
    EXPECT_FALSE(Cancel(order));
    EXPECT_FALSE(order.Canceling);
    EXPECT_TRUE(ctpsim::Sessions().empty()) << "no API was created";
    EXPECT_TRUE(ctpsim::Requests().empty());
    // The parent looks for the ERR lines in the child's output, so the log is polled before the
    // scenario ends.
    log::Poll(true);
}

TEST(OrdersAlone, insert_and_cancel_before_init_engine_are_refused) {
    const ChildResult r = RunChild("before_init");
    EXPECT_TRUE(r.Passed()) << r.Output;
    // Without InitEngine the log writes to standard output.
    EXPECT_NE(r.Output.find("ERR"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("Insert before InitEngine: NULL, Size:+1, Price:0 not sent"),
              std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("Cancel before InitEngine: NULL, Ref:3 not sent"), std::string::npos)
        << r.Output;
}

}  // namespace
}  // namespace orvalis

ORVALIS_CHILD_SCENARIO_ENTRY()
