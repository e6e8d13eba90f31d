// Surviving a reconnection of the trading front, against the simulator's own reconnection (a new
// SessionID at every login, the vendor's automatic reconnect, query flow control on): what
// happened while the engine was away is recovered once, orders of earlier sessions stay ours,
// positions are compared with the broker's, Run carries on, and orders wait for the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "replay.h"
#include "risk.h"

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;
using ctpsim::SessionKind;

class Reconnection : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ctpsim::SetReconnectDelay(kReconnectMs);
        ResetStopFlagForTest();  // the fixture's last run ended on a stop request
        ASSERT_TRUE(WaitUntil([] { return Gateway().TradingUp(); })) << "the session is down";
    }

    static constexpr int kReconnectMs = 200;

    // Drops the trading front; returns once the engine has seen it.
    static void DropTradingFront() {
        ResetStopFlagForTest();  // the stop request of the last RunUntil is done with
        ASSERT_EQ(ctpsim::Disconnect(SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
        ASSERT_TRUE(WaitUntil([] { return StopRequested() && !Gateway().TradingUp(); }));
        ASSERT_EQ(StopReason(), StopCause::FrontLost);
    }

    static bool TraderLoggedIn() {
        for (const ctpsim::SessionInfo& s : ctpsim::Sessions()) {
            if (s.Kind == SessionKind::Trader) return s.LoggedIn;
        }
        return false;
    }

    // Run called again after the front was lost: it waits for the recovered session itself.
    static bool RunAgainUntil(Strategy& strategy, const std::function<bool()>& done,
                              int timeoutMs = 20'000) {
        return RunUntil(strategy, done, timeoutMs, true);
    }

    // Sends a resting buy of `lots` below the market and waits until it queues.
    static Order* RestingBuy(ScriptedStrategy& s, const char* code, int lots) {
        Order* o = Insert(Request(code, lots, Px(code, -5)));
        EXPECT_NE(o, nullptr);
        if (o == nullptr) return nullptr;
        EXPECT_TRUE(RunUntil(s, [&] { return o->Status == OrderStatus::Queuing; }));
        return o;
    }

    // A quote whose best ask reaches the resting buy's price: it fills there.
    static void AskDownTo(const char* code, int ticks) {
        ctpsim::QuoteUpdate q = QuoteOf(code);
        q.AskPrice1 = Px(code, ticks);
        q.BidPrice1 = Px(code, ticks - 1);
        ctpsim::PushQuote(q);
    }

    std::vector<std::string> Warnings(const std::string& prefix) {
        return Select(log.Lines(), "WRN", prefix);
    }

    static int Count(const std::vector<std::string>& calls, const std::string& prefix) {
        int n = 0;
        for (const std::string& c : calls) n += c.starts_with(prefix) ? 1 : 0;
        return n;
    }
};

TEST_F(Reconnection, fill_while_away_is_recovered_once_and_run_carries_on) {
    ScriptedStrategy s;
    Order* o = RestingBuy(s, kDce1, 2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(GetRiskCounters(C(kDce1)).ActiveOrders, 1);
    const int sessionBefore = Gateway().CurrentSessionId().SessionID;

    DropTradingFront();
    AskDownTo(kDce1, -5);  // fills at the exchange while the engine is away
    ASSERT_FALSE(TraderLoggedIn()) << "the fill must happen while disconnected";
    EXPECT_EQ(SimPosition(kDce1), P(2, 2, 0, 0));
    EXPECT_EQ(Insert(Request(kDce1, 1, Px(kDce1, -5))), nullptr);

    // Run called again waits for the new session and its recovery, then carries on.
    s.Calls.clear();
    ASSERT_TRUE(RunAgainUntil(s, [&] { return o->Status == OrderStatus::Filled; }));
    EXPECT_NE(Gateway().CurrentSessionId().SessionID, sessionBefore);
    EXPECT_EQ(o->TradedSize, 2);
    EXPECT_EQ(o->FilledSize, 2);
    EXPECT_EQ(Count(s.Calls, "OnTrade"), 1);
    EXPECT_EQ(PositionOf(C(kDce1)), P(2, 2, 0, 0));
    EXPECT_EQ(GetRiskCounters(C(kDce1)).ActiveOrders, 0) << "risk counts follow the recovery";
    EXPECT_EQ(GetRiskCounters(C(kDce1)).Orders, 1);
    EXPECT_TRUE(log.Has("ERR", "CTPGateway::OnFrontDisconnected, Reason:4097"));
    EXPECT_EQ(Select(log.Lines(), "ERR", "Insert refused, the trading session is down").size(), 1u);

    // A second drop with nothing new: the same fill comes back in the trade answer and is
    // not applied again; the positions agree.
    s.Calls.clear();
    log.Mark();
    DropTradingFront();
    ASSERT_TRUE(RunAgainUntil(
        s, [&] { return !Select(log.Lines(), "INF", "PositionCheck, SessionID:").empty(); }));
    EXPECT_EQ(Count(s.Calls, "OnTrade"), 0);
    EXPECT_EQ(Count(s.Calls, "OnOrder"), 0) << "a restated final state is no news";
    EXPECT_EQ(o->TradedSize, 2);
    EXPECT_EQ(PositionOf(C(kDce1)), P(2, 2, 0, 0));
    EXPECT_TRUE(Warnings("PositionCheck").empty());
    EXPECT_FALSE(Select(log.Lines(), "INF", "OnRspQryTrade, xc2601").empty());
}

TEST_F(Reconnection, partial_fill_before_the_drop_and_the_rest_while_away) {
    ctpsim::SetShownSize(1);
    ScriptedStrategy s;
    Order* o = RestingBuy(s, kShfe1, 3);
    ASSERT_NE(o, nullptr);
    AskDownTo(kShfe1, -5);  // one lot shown: one lot fills
    ASSERT_TRUE(RunUntil(s, [&] { return o->TradedSize == 1; }));
    EXPECT_EQ(o->Status, OrderStatus::Queuing);

    DropTradingFront();
    ctpsim::SetShownSize(2);
    AskDownTo(kShfe1, -5);
    ASSERT_FALSE(TraderLoggedIn());
    s.Calls.clear();
    ASSERT_TRUE(RunAgainUntil(s, [&] { return o->Status == OrderStatus::Filled; }));
    EXPECT_EQ(o->TradedSize, 3);
    EXPECT_EQ(o->TradedValue, 3 * 10 * Px(kShfe1, -5));
    EXPECT_EQ(Count(s.Calls, "OnTrade Ref:" + std::to_string(o->Ref) + " Size:+2"), 1);
    EXPECT_EQ(PositionOf(C(kShfe1)), SimPosition(kShfe1));
    EXPECT_EQ(PositionOf(C(kShfe1)), P(3, 3, 0, 0));
}

TEST_F(Reconnection, cancel_after_the_reconnection_names_the_session_the_order_went_out_under) {
    ScriptedStrategy s;
    Order* o = RestingBuy(s, kCzce, 1);
    ASSERT_NE(o, nullptr);
    const CTPGateway::SessionId sent = Gateway().CurrentSessionId();
    DropTradingFront();
    ASSERT_TRUE(RunAgainUntil(s, [] { return Gateway().TradingUp(); }));
    ASSERT_NE(Gateway().CurrentSessionId().SessionID, sent.SessionID);

    ctpsim::ClearRequests();
    s.Calls.clear();
    ASSERT_TRUE(Cancel(*o));
    ASSERT_TRUE(RunUntil(s, [&] { return o->Status == OrderStatus::Canceled; }));
    const std::vector<ctpsim::RequestRecord> actions = RequestsOf(RequestKind::OrderAction);
    ASSERT_EQ(actions.size(), 1u);
    const auto& action = std::get<CThostFtdcInputOrderActionField>(actions[0].Body);
    EXPECT_EQ(action.FrontID, sent.FrontID);
    EXPECT_EQ(action.SessionID, sent.SessionID);
    EXPECT_FALSE(o->Canceling);
    EXPECT_EQ(GetRiskCounters(C(kCzce)).ActiveOrders, 0);

    // A new order goes out under the new session, and its cancel names that one.
    Order* fresh = RestingBuy(s, kCzce, 1);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(Cancel(*fresh));
    ASSERT_TRUE(RunUntil(s, [&] { return fresh->Status == OrderStatus::Canceled; }));
    const std::vector<ctpsim::RequestRecord> both = RequestsOf(RequestKind::OrderAction);
    ASSERT_EQ(both.size(), 2u);
    const auto& second = std::get<CThostFtdcInputOrderActionField>(both[1].Body);
    EXPECT_EQ(second.SessionID, Gateway().CurrentSessionId().SessionID);
}

TEST_F(Reconnection, orders_and_cancels_are_refused_while_the_session_is_down) {
    ctpsim::SetReconnectDelay(0);  // stays down until told
    ScriptedStrategy s;
    Order* o = RestingBuy(s, kDce2, 1);
    ASSERT_NE(o, nullptr);
    DropTradingFront();
    ctpsim::ClearRequests();
    EXPECT_EQ(Insert(Request(kDce2, 1, Px(kDce2, -5))), nullptr);
    EXPECT_FALSE(Cancel(*o));
    EXPECT_FALSE(o->Canceling);
    EXPECT_TRUE(ctpsim::Requests().empty()) << "nothing reaches the front";
    const std::vector<std::string> errors = Select(log.Lines(), "ERR", "");
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Insert refused, the trading session is down (reconnecting): xc2602, "
                        "Size:+1, Price:995 not sent"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        fmt::format("Cancel refused, the trading session is down (reconnecting): "
                                    "xc2602, Ref:{} not sent",
                                    o->Ref)),
              errors.end());
    // A Ctrl+C while Run waits for the session ends Run before its first turn.
    std::thread interrupt([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RequestStop(StopCause::Interrupt);
    });
    s.Calls.clear();
    orvalis::Run(s);
    interrupt.join();
    EXPECT_EQ(s.Calls, std::vector<std::string>{"OnStart"});
    EXPECT_EQ(StopReason(), StopCause::Interrupt);
    ResetStopFlagForTest();
    ASSERT_EQ(ctpsim::Reconnect(SessionKind::Trader), 1);
    ASSERT_TRUE(WaitUntil([] { return Gateway().TradingUp(); }));
    ASSERT_TRUE(Cancel(*o));
    EXPECT_TRUE(RunUntil(s, [&] { return o->Status == OrderStatus::Canceled; }));
}

// A recovery step the front refuses outright (not a retry-later) leaves trading refused with
// a line saying so; the next reconnection recovers. A retry-later answer is asked again.
TEST_F(Reconnection, refused_recovery_keeps_orders_refused_until_the_next_reconnection) {
    ctpsim::RejectNextAnswer(RequestKind::QryTrade, ctpsim::kErrNeedRetry);
    ctpsim::RejectNextAnswer(RequestKind::QryOrder, 7);
    DropTradingFront();
    ASSERT_TRUE(WaitUntil(
        [&] { return !Select(log.Lines(), "ERR", "CTPGateway recovery failed").empty(); }));
    EXPECT_EQ(Select(log.Lines(), "ERR", "CTPGateway recovery failed"),
              std::vector<std::string>{"CTPGateway recovery failed: CTPGateway::OnRspQryOrder, "
                                       "ErrorID:7, ErrorMsg:" +
                                       SimErrorText(7) +
                                       "; orders stay refused until the next reconnection"});
    EXPECT_FALSE(Gateway().TradingUp());
    EXPECT_EQ(Insert(Request(kDce1, 1, Px(kDce1, -5))), nullptr);
    EXPECT_TRUE(RequestsOf(RequestKind::QryTrade).empty()) << "the recovery went no further";

    DropTradingFront();
    ScriptedStrategy s;
    ASSERT_TRUE(RunAgainUntil(s, [] { return Gateway().TradingUp(); }));
    EXPECT_TRUE(log.Has("WRN", "CTPGateway::OnRspQryTrade, ErrorID:90, ErrorMsg:" +
                                   SimErrorText(90) + ", query sent again shortly"));
    EXPECT_NE(Insert(Request(kDce1, 1, Px(kDce1, -5))), nullptr);
}

TEST_F(Reconnection, position_answer_cut_short_never_adds_to_the_next) {
    ctpsim::SetPosition("", "", {kShfe2, 3, 1, 2, 0});
    ctpsim::SetPosition("", "", {kDce1, 4, 0, 0, 0});
    SetEnginePosition(C(kShfe2), 3, 1, 2, 0);
    SetEnginePosition(C(kDce1), 4, 0, 0, 0);
    // The first recovery's position answer breaks after two records; the line comes back
    // and the next recovery's answer is whole.
    ctpsim::DropDuringNextAnswer(RequestKind::QryInvestorPosition, 2);
    ScriptedStrategy s;
    DropTradingFront();
    ASSERT_TRUE(RunAgainUntil(
        s, [&] { return !Select(log.Lines(), "INF", "PositionCheck, SessionID:").empty(); }));
    const std::vector<ctpsim::RequestRecord> queries = RequestsOf(RequestKind::QryInvestorPosition);
    EXPECT_EQ(std::count_if(queries.begin(), queries.end(),
                            [](const ctpsim::RequestRecord& r) { return r.Result == 0; }),
              2)
        << "one answer cut short, one whole (the rest were paced by flow control)";
    EXPECT_EQ(Select(log.Lines(), "ERR", "CTPGateway::OnFrontDisconnected").size(), 2u);
    EXPECT_TRUE(Warnings("PositionCheck").empty());
    EXPECT_EQ(PositionOf(C(kShfe2)), P(3, 1, 2, 0));
    EXPECT_EQ(PositionOf(C(kDce1)), P(4, 0, 0, 0));
}

// Where the broker's figure differs from the engine's: its today split wins when the totals
// agree; a total stays the engine's (a fill on its way would otherwise count twice).
TEST_F(Reconnection, differences_with_the_broker_are_logged_with_both_figures) {
    SetEnginePosition(C(kShfe3), 4, 1, 0, 0);
    ctpsim::SetPosition("", "", {kShfe3, 4, 3, 0, 0});  // same total, another today split
    SetEnginePosition(C(kGfex), 2, 2, 0, 0);
    ctpsim::SetPosition("", "", {kGfex, 5, 5, 1, 1});  // more lots than the engine knows
    SetEnginePosition(C(kIne), 0, 0, 1, 1);            // a position the broker does not name
    ScriptedStrategy s;
    DropTradingFront();
    ASSERT_TRUE(RunAgainUntil(s, [&] { return Warnings("PositionCheck").size() == 3; }));
    EXPECT_EQ(Warnings("PositionCheck"),
              (std::vector<std::string>{
                  "PositionCheck, xa2603, engine " + P(4, 1, 0, 0) + ", broker " + P(4, 3, 0, 0) +
                      ": broker's today lots taken",
                  "PositionCheck, xb2601, engine " + P(0, 0, 1, 1) + ", broker " + P(0, 0, 0, 0) +
                      ": engine's totals kept: the difference may be fills still on their way",
                  "PositionCheck, xg2601, engine " + P(2, 2, 0, 0) + ", broker " + P(5, 5, 1, 1) +
                      ": engine's totals kept: the difference may be fills still on their way",
              }));
    EXPECT_EQ(PositionOf(C(kShfe3)), P(4, 3, 0, 0));
    EXPECT_EQ(PositionOf(C(kGfex)), P(2, 2, 0, 0));
    EXPECT_EQ(PositionOf(C(kIne)), P(0, 0, 1, 1));
}

// An insert whose request was lost with the connection (nothing came back, and the broker
// never had it) ends Rejected once the recovery shows that, and frees what it held of the
// risk limits. An order the broker holds without the exchange's answer yet, and one sent
// under the new session before the recovery's end was applied, are not lost.
TEST_F(Reconnection, insert_never_answered_ends_rejected_after_the_recovery) {
    struct KeepLimits {
        RiskLimits Kept = Risk().Limits();
        ~KeepLimits() { Risk().SetLimits(Kept); }
    } keep;
    // Earlier tests may leave orders working: the limits count from them.
    const std::int32_t working = Risk().ActiveOrders();
    RiskLimits tight = keep.Kept;
    tight.MaxActiveOrders = working + 3;
    tight.MaxPosition = 3;
    Risk().SetLimits(tight);
    ScriptedStrategy s;
    ctpsim::IgnoreNextRequest(RequestKind::OrderInsert);
    Order* lost = Insert(Request(kGfex, 2, Px(kGfex, -5)));
    ctpsim::StallNextOrder();
    Order* held = Insert(Request(kIne, 1, Px(kIne, -5)));
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(WaitUntil([] { return ctpsim::GetOrders().size() == 1; }));
    // The cancel of the lost order is refused by the front (no such order).
    ASSERT_TRUE(Cancel(*lost));
    ASSERT_TRUE(RunUntil(s, [&] { return !lost->Canceling; }));
    EXPECT_EQ(lost->Status, OrderStatus::Sent);
    EXPECT_EQ(held->Status, OrderStatus::Sent);
    EXPECT_EQ(GetRiskCounters(C(kGfex)).ActiveOrders, 1);
    EXPECT_EQ(Insert(Request(kGfex, 2, Px(kGfex, -6))), nullptr) << "MaxPosition counts it";

    DropTradingFront();
    Order* fresh = nullptr;
    s.Calls.clear();
    s.StartHook = [&] {
        // Runs once the session is back, before the recovery's end is applied.
        ctpsim::IgnoreNextRequest(RequestKind::OrderInsert);
        fresh = Insert(Request(kCzce, 1, Px(kCzce, -5)));
    };
    ASSERT_TRUE(RunAgainUntil(s, [&] { return lost->Status == OrderStatus::Rejected; }));
    s.StartHook = nullptr;
    EXPECT_EQ(lost->Error, -1);
    EXPECT_FALSE(lost->Canceling);
    EXPECT_EQ(s.Calls, (std::vector<std::string>{
                           "OnStart",
                           fmt::format("OnOrder Ref:{} Rejected Filled:+0 Canceling:false",
                                       lost->Ref),
                       }));
    EXPECT_EQ(Warnings("Order lost"),
              std::vector<std::string>{fmt::format(
                  "Order lost, xg2601, Ref:{}, Size:+2, Price:4975: no answer before the "
                  "connection dropped and the broker does not have it after the reconnection; "
                  "ended Rejected, Error:-1",
                  lost->Ref)});
    EXPECT_EQ(GetRiskCounters(C(kGfex)).ActiveOrders, 0);
    Order* after = Insert(Request(kGfex, 2, Px(kGfex, -6)));
    EXPECT_NE(after, nullptr) << "the lost order's lots no longer count";
    EXPECT_EQ(held->Status, OrderStatus::Sent) << "the broker holds it";
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Status, OrderStatus::Sent) << "sent under the new session";

    for (Order* o : {held, after}) {
        ASSERT_TRUE(o != nullptr && Cancel(*o));
    }
    ASSERT_TRUE(RunUntil(s, [&] {
        return held->Status == OrderStatus::Canceled && after->Status == OrderStatus::Canceled;
    }));
    // The next recovery finds the fresh order missing too; the lost one hears nothing more.
    DropTradingFront();
    s.Calls.clear();
    ASSERT_TRUE(RunAgainUntil(s, [&] { return fresh->Status == OrderStatus::Rejected; }));
    EXPECT_EQ(Count(s.Calls, fmt::format("OnOrder Ref:{} ", lost->Ref)), 0);
    EXPECT_EQ(Count(s.Calls, fmt::format("OnOrder Ref:{} ", fresh->Ref)), 1);
    EXPECT_EQ(Risk().ActiveOrders(), working);
}

TEST_F(Reconnection, market_data_subscribes_again_after_its_own_reconnection) {
    ScriptedStrategy s;
    ASSERT_EQ(ctpsim::Disconnect(SessionKind::Md, ctpsim::kReasonHeartbeatTimeout), 1);
    ASSERT_TRUE(
        WaitUntil([] { return RequestsOf(RequestKind::SubscribeMarketData).size() == 1; }, 10'000));
    const auto subscribed =
        std::get<std::vector<std::string>>(RequestsOf(RequestKind::SubscribeMarketData)[0].Body);
    EXPECT_EQ(subscribed.size(), TestInstruments().size());
    EXPECT_FALSE(StopRequested()) << "a market-data drop does not end Run";
    ASSERT_TRUE(RunUntil(s, [&] {
        ctpsim::PushQuote(QuoteOf(kCffex, Px(kCffex, 3)));
        return Count(s.Calls, "OnQuote XF2601") > 0;
    }));
    EXPECT_TRUE(log.Has("ERR", "CTPMarket::OnFrontDisconnected, Reason:8193"));
}

// The front comes back on a new trading day, whose exchange numbers start again: the
// session ends before anything of the new day is asked for or applied, and Run (and a new
// InitEngine) fail naming both days, so that a fresh process serves the new day.
ORVALIS_CHILD_SCENARIO(new_trading_day) {
    ResetSimulator();
    ctpsim::SetReconnectDelay(0);  // the scenario reconnects by hand
    ctpsim::SetTradingDay("20300102");
    Config config = SimConfig();
    config.LogPath = ChildLogPath();
    InitEngine(config);
    LogReader log(config.LogPath);
    Subscribe(C(kDce1));
    ScriptedStrategy s;
    Order* filled = Insert(Request(kDce1, 1, Px(kDce1, 1)));
    Order* resting = Insert(Request(kShfe1, 1, Px(kShfe1, -5)));
    ASSERT_TRUE(filled != nullptr && resting != nullptr);
    ASSERT_TRUE(RunUntil(s, [&] {
        return filled->TradedSize == 1 && resting->Status == OrderStatus::Queuing;
    }));
    const std::vector<CThostFtdcTradeField> oldDay = ctpsim::GetTrades();
    ASSERT_EQ(oldDay.size(), 1u);
    // The old day's resting order, as the new day would report it ended.
    CThostFtdcOrderField report = ctpsim::GetOrders().at(1);
    ASSERT_EQ(std::atoi(report.OrderRef), resting->Ref);
    report.OrderStatus = THOST_FTDC_OST_Canceled;

    ctpsim::ClearRequests();
    ctpsim::StartTradingDay("20300103");
    ASSERT_TRUE(WaitUntil([] { return !Gateway().TradingUp(); }));
    ASSERT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Any), 2);
    ASSERT_TRUE(WaitUntil([] { return Gateway().SessionEnded(); }));
    // The new day's returns: a fill that repeats the old day's numbers, one that does not, and
    // the report of the old day's order.
    CThostFtdcTradeField repeat = oldDay[0];
    Put(repeat.TradingDay, "20300103");
    CThostFtdcTradeField other = repeat;
    Put(other.InstrumentID, kDce2);
    Put(other.TradeID, "2");
    Put(other.OrderSysID, "2");
    Put(other.OrderRef, "1");
    Put(report.TradingDay, "20300103");
    EXPECT_EQ(ctpsim::InjectOrderReturn(report), 1);
    EXPECT_EQ(ctpsim::InjectTradeReturn(repeat), 1);
    EXPECT_EQ(ctpsim::InjectTradeReturn(other), 1);
    // Then the line drops and comes back: no further login. A drop is logged, so once the
    // second one is seen, everything before it was handled.
    const auto drops = [&] {
        return Select(log.Lines(), "ERR", "CTPGateway::OnFrontDisconnected").size();
    };
    for (std::size_t n : {2u, 3u}) {
        ASSERT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
        ASSERT_TRUE(WaitUntil([&] { return drops() == n; }));
        EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    }

    s.Calls.clear();
    std::string error;
    try {
        orvalis::Run(s);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    const std::string ended =
        "Trading day changed at a reconnection: the session began on TradingDay:20300102, the "
        "front is now on TradingDay:20300103; nothing of 20300103 is applied and Run ends: start "
        "a fresh process for the new trading day";
    EXPECT_EQ(error, ended);
    EXPECT_TRUE(s.Calls.empty());
    EXPECT_EQ(Gateway().Count(), Gateway().ReadIndex()) << "nothing was queued for the main loop";
    EXPECT_EQ(filled->TradedSize, 1);
    EXPECT_EQ(filled->Status, OrderStatus::Filled);
    EXPECT_EQ(resting->Status, OrderStatus::Queuing);
    EXPECT_EQ(PositionOf(C(kDce1)), P(1, 1, 0, 0));
    EXPECT_EQ(PositionOf(C(kDce2)), P(0, 0, 0, 0));
    EXPECT_EQ(Insert(Request(kDce1, 1, Px(kDce1, 1))), nullptr);
    for (const RequestKind kind : RequestKinds()) {
        EXPECT_TRUE(kind == RequestKind::Authenticate || kind == RequestKind::UserLogin ||
                    kind == RequestKind::MdUserLogin || kind == RequestKind::SubscribeMarketData)
            << "sent after the new day's login: " << static_cast<int>(kind);
    }
    EXPECT_EQ(RequestsOf(RequestKind::UserLogin).size(), 1u) << "one login into the new day";
    error.clear();
    try {
        InitEngine(config);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, ended);
}

TEST(ReconnectionAlone, new_trading_day_at_a_reconnection_ends_run_with_both_days) {
    const ChildResult r = RunChild("new_trading_day");
    ASSERT_TRUE(r.Passed()) << r.Output;
    const std::vector<LogLine> lines = ParseLog(r.Log);
    const std::vector<std::string> texts = Texts(lines);
    const auto at = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Trading day changed at a reconnection");
    });
    ASSERT_NE(at, texts.end());
    EXPECT_EQ(Select(lines, "ERR", "Trading day changed").size(), 1u);
    // Nothing of the new day after it: no return, fill, order update or recovery.
    for (auto line = at + 1; line != texts.end(); ++line) {
        for (const char* prefix : {"OnRtn", "OnRspQry", "Trade,", "TradeUpdate", "OrderUpdate",
                                   "PositionCheck", "CTPGateway recovered", "Authenticate"}) {
            EXPECT_FALSE(line->starts_with(prefix)) << *line;
        }
    }
}

}  // namespace
}  // namespace orvalis

ORVALIS_CHILD_SCENARIO_ENTRY()
