// The engine end to end: the main loop's order of work, reports that must be ignored, delay
// tasks, the idle rule, the ways Run ends, and start-up and shutdown (banners, log file,
// configuration errors). Scenarios that need a fresh process run in a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"

// While set, every allocation that may fail (new(std::nothrow)) fails: the EventRing's
// spill nodes are the engine's only such allocation after start-up.
static std::atomic<bool> gFailNothrowNew{false};

// Replaces the global nothrow form of operator new for the whole test binary. While
// gFailNothrowNew is clear, it forwards to the throwing form and turns any exception into nullptr.
// This keeps the noexcept promise, because an exception escaping here would end the process
// through std::terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // While the flag is set, the call returns nullptr without allocating, so every caller that
    // checks for null sees an allocation failure.
    if (gFailNothrowNew.load(std::memory_order_relaxed)) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;

// Voluntary context switches of the calling thread: one per sleep, none while it spins.
long VoluntarySwitches() {
    // Value-initialised so that the fields read below are zero even if getrusage fails, since its
    // result is not checked.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    // ru_nvcsw counts voluntary switches. RUSAGE_THREAD limits the count to the calling thread, so
    // sleeps on the engine's other threads do not add to it.
    return usage.ru_nvcsw;
}

// Builds an order return that the engine will take as one of its own. FrontID and SessionID are
// copied from the gateway's action request, and the numeric ref is written as decimal text, so a
// ref of -3 becomes the OrderRef "-3". The status character and traded volume come from the
// caller, against one lot ordered.
CThostFtdcOrderField OwnOrderReturn(const char* code, const char* exchange, int ref, char status,
                                    int traded) {
    CThostFtdcOrderField o{};
    Put(o.BrokerID, ctpsim::kDefaultBrokerID);
    Put(o.InvestorID, ctpsim::kDefaultUserID);
    Put(o.InstrumentID, code);
    Put(o.ExchangeID, exchange);
    Put(o.OrderRef, std::to_string(ref));
    o.Direction = '0';
    o.OrderStatus = status;
    o.VolumeTotalOriginal = 1;
    o.VolumeTraded = traded;
    o.FrontID = Gateway().ActionRequest().FrontID;
    o.SessionID = Gateway().ActionRequest().SessionID;
    return o;
}

// The ASSERT_EQ inside this void helper stops only the helper, not the calling test. The simulator
// must return 1 for the record injected on the order's own front and session.
void InjectOwn(const CThostFtdcOrderField& o) {
    ASSERT_EQ(ctpsim::InjectOrderReturn(o, o.FrontID, o.SessionID), 1);
}

// Adds nothing to EngineFixture; it only groups these tests under their own suite name.
class MainLoop : public EngineFixture {};

TEST_F(MainLoop, queued_work_comes_in_the_first_turn_quotes_then_events_then_tasks) {
    // With matching off, the order rests, so exactly one Queuing report is produced for it.
    ctpsim::SetAutoMatching(false);
    // The counts are taken before anything is queued, so the waits below look only at new quotes
    // and events.
    const std::uint64_t quotes = MarketSession().Count();
    const std::uint64_t events = Gateway().Count();
    // Between two runs, as between InitEngine and Run: a report and two snapshots queue up.
    Order* order = Insert(Request(kDce1, 1, Px(kDce1, -2)));
    ASSERT_NE(order, nullptr);
    ctpsim::PushQuote(QuoteOf(kDce1, 1000.0));
    ctpsim::PushQuote(QuoteOf(kDce1, 1001.0));
    // Waits until the work is counted as received before Run starts, so the report and a snapshot
    // are already waiting when the first turn begins. Only one extra quote is required.
    ASSERT_TRUE(WaitUntil(
        [&] { return MarketSession().Count() >= quotes + 1 && Gateway().Count() >= events + 1; }));
    ScriptedStrategy s;
    // A zero delay makes the task due at once, so it belongs to the first turn.
    DelayTask(0, [&] { s.Calls.push_back("task"); });
    ASSERT_TRUE(RunUntil(
        s, [&] { return s.Calls.size() >= 3 && s.Calls.back() == "task"; }, 2000));

    // At least OnStart, one quote, the order report and the task: four calls.
    ASSERT_GE(s.Calls.size(), 4u);
    EXPECT_EQ(s.Calls.front(), "OnStart");
    // The order report comes second to last, after every quote and just before the task, which
    // shows quotes are handled before events and events before tasks.
    EXPECT_EQ(s.Calls[s.Calls.size() - 2],
              fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:false", order->Ref));
    // Indices from 1 up to size-3 cover every call between OnStart and the order report. For five
    // calls, these are indices 1 and 2.
    for (std::size_t i = 1; i + 2 < s.Calls.size(); ++i) {
        EXPECT_TRUE(s.Calls[i].starts_with("OnQuote xc2601 ")) << s.Calls[i];
    }
    // The newest snapshot, at 1001, is the last quote delivered before the report.
    EXPECT_EQ(s.Calls[s.Calls.size() - 3], "OnQuote xc2601 1001");
}

TEST_F(MainLoop, report_after_cancel_is_ignored) {
    Order* order = nullptr;
    bool cancelSent = false;
    bool lateSent = false;
    std::uint64_t before = 0;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kShfe2, 2, Px(kShfe2, -4))); };
    s.OrderHook = [&](const Order& o) {
        // cancelSent keeps this to a single Cancel. Queuing arrives twice, the second time with
        // Canceling:true.
        if (o.Status == OrderStatus::Queuing && !cancelSent) cancelSent = Cancel(*order);
        if (o.Status == OrderStatus::Canceled && !lateSent) {
            // A late "queued" return for the canceled order, and a "filled" one.
            before = Gateway().Count();
            InjectOwn(OwnOrderReturn(kShfe2, "SHFE", o.Ref, '3', 0));
            InjectOwn(OwnOrderReturn(kShfe2, "SHFE", o.Ref, '0', 2));
            lateSent = true;
        }
    };
    // Requiring ReadIndex to pass before+2 proves the loop has consumed the late returns. Their
    // absence from Calls therefore means they were ignored, not still pending.
    ASSERT_TRUE(RunUntil(s, [&] { return lateSent && Gateway().ReadIndex() >= before + 2; }));
    const int r = order->Ref;
    EXPECT_EQ(s.Calls, (std::vector<std::string>{
                           "OnStart",
                           fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:false", r),
                           // the front's "cancel submitted" return
                           fmt::format("OnOrder Ref:{} Queuing Filled:+0 Canceling:true", r),
                           fmt::format("OnOrder Ref:{} Canceled Filled:+0 Canceling:false", r),
                       }));
    EXPECT_EQ(order->Status, OrderStatus::Canceled);
    EXPECT_EQ(order->FilledSize, 0);
    // One INF OrderUpdate line for each of the three applied reports. The two ignored returns add
    // none.
    EXPECT_EQ(Select(log.Lines(), "INF", "OrderUpdate, ").size(), 3u);
}

TEST_F(MainLoop, records_of_refs_outside_the_array_are_logged_and_dropped) {
    ctpsim::SetAutoMatching(false);
    Order* order = nullptr;
    ScriptedStrategy s;
    s.StartHook = [&] { order = Insert(Request(kShfe3, 1, Px(kShfe3, -1))); };
    ASSERT_TRUE(
        RunUntil(s, [&] { return order != nullptr && order->Status == OrderStatus::Queuing; }));
    // Looks up the exchange's OrderSysID for our order in the simulator. The forged trade below
    // carries it together with a false OrderRef.
    const std::string sysId = [&] {
        for (const CThostFtdcOrderField& o : ctpsim::GetOrders()) {
            if (std::string(o.OrderRef) == std::to_string(order->Ref))
                return std::string(o.OrderSysID);
        }
        return std::string();
    }();
    ASSERT_FALSE(sysId.empty());

    // s.Calls is cleared; the next RunUntil calls OnStart again, which is why "OnStart" is
    // expected once more.
    log.Mark();
    s.Calls.clear();
    s.StartHook = nullptr;
    const std::uint64_t before = Gateway().Count();
    // The four refs are one past the last handed-out order, a far one, zero and a negative one.
    const int beyond = OrderCount() + 1;
    for (const int ref : {beyond, 99'999, 0, -3})
        InjectOwn(OwnOrderReturn(kShfe3, "SHFE", ref, '0', 1));
    Order stranger;  // a record this engine never handed out: its cancel is never sent
    stranger.Instrument = C(kShfe3);
    stranger.Ref = 99'999;
    // This snapshot proves that neither refused Cancel reached the simulator as an OrderAction
    // request.
    const std::size_t cancels = RequestsOf(RequestKind::OrderAction).size();
    EXPECT_FALSE(Cancel(stranger));
    Order impostor = *order;  // the Ref of our order, on another contract
    impostor.Instrument = C(kShfe1);
    EXPECT_FALSE(Cancel(impostor));
    EXPECT_EQ(RequestsOf(RequestKind::OrderAction).size(), cancels);
    // A fill of our order whose reference text was tampered with.
    CThostFtdcTradeField t{};
    Put(t.BrokerID, ctpsim::kDefaultBrokerID);
    Put(t.InvestorID, ctpsim::kDefaultUserID);
    Put(t.InstrumentID, kShfe3);
    Put(t.ExchangeID, "SHFE");
    Put(t.OrderRef, "99999");
    Put(t.OrderSysID, sysId);
    t.Direction = '0';
    t.OffsetFlag = '0';
    t.Price = 999;
    t.Volume = 1;
    ASSERT_EQ(ctpsim::InjectTradeReturn(t, OwnFront(), OwnSession()), 1);

    // Five records were injected, four order returns and one trade, and the run ends only once the
    // loop has read all of them.
    ASSERT_TRUE(RunUntil(s, [&] { return Gateway().ReadIndex() >= before + 5; }));
    EXPECT_EQ(s.Calls, std::vector<std::string>{"OnStart"});
    EXPECT_EQ(order->TradedSize, 0);
    // The position follows the trade even though its ref matches no order, so no order's
    // TradedSize changes.
    EXPECT_EQ(PositionOf(C(kShfe3)), P(1, 1, 0, 0)) << "the fill still moves the position";
    // The ERR lines follow injection order: the four order returns, then the trade.
    std::vector<std::string> errors = Select(log.Lines(), "ERR");
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{
            fmt::format("OrderUpdate for unknown Ref:{}, Status:Filled, Error:0: ignored", beyond),
            "OrderUpdate for unknown Ref:99999, Status:Filled, Error:0: ignored",
            "OrderUpdate for unknown Ref:0, Status:Filled, Error:0: ignored",
            "OrderUpdate for unknown Ref:-3, Status:Filled, Error:0: ignored",
            "Trade for unknown Ref:99999: position moved, no order updated",
        }));
    EXPECT_EQ(Select(log.Lines(), "WRN", "Cancel refused"),
              (std::vector<std::string>{
                  fmt::format("Cancel refused, {}, Ref:99999: not an order this engine sent",
                              kShfe3),
                  fmt::format("Cancel refused, {}, Ref:{}: not an order this engine sent", kShfe1,
                              order->Ref),
              }));
    // Our order keeps its status, since none of the Filled returns carried its ref.
    EXPECT_EQ(order->Status, OrderStatus::Queuing);
}

TEST_F(MainLoop, delay_tasks_run_in_due_order_and_repeat) {
    std::vector<std::string> ran;
    DelayTask(30, [&] { ran.push_back("30"); });
    DelayTask(10, [&] { ran.push_back("10"); });
    DelayTask(20, [&] { ran.push_back("20"); });
    // Delays are measured on the steady clock: each run starts 20 ms or more after the
    // previous one scheduled it, exactly, on that clock.
    std::vector<std::int64_t> ticks;
    // periodic captures itself by reference and reschedules itself 20 ms ahead until five
    // timestamps are recorded. The variable must outlive Run, and it does as a local of this test.
    std::function<void()> periodic = [&] {
        ticks.push_back(MonotonicNanos());
        if (ticks.size() < 5) DelayTask(20, periodic);
    };
    DelayTask(0, periodic);
    ScriptedStrategy s;
    ASSERT_TRUE(RunUntil(s, [&] { return ran.size() == 3 && ticks.size() == 5; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"10", "20", "30"}));
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        // Each gap is measured on the same monotonic clock the delays use, so a run that came
        // early would show a gap under 20,000,000 ns.
        EXPECT_GE(ticks[i] - ticks[i - 1], 20'000'000) << "run " << i;
    }
}

TEST_F(MainLoop, busy_loop_never_sleeps_without_sleep_on_idle) {
    // Precondition: the fixture's configuration leaves SleepOnIdle off.
    ASSERT_FALSE(EngineConfig().SleepOnIdle);
    ScriptedStrategy s;
    long switches = 0;
    // The zero-delay task records a baseline in the first turn, and the task due at 200 ms takes
    // the difference and stops Run. Only the idle turns in between are measured.
    DelayTask(0, [&] { switches = VoluntarySwitches(); });
    DelayTask(200, [&] {
        switches = VoluntarySwitches() - switches;
        RequestStop();
    });
    // Clears the stop flag, so a stop requested earlier does not end this Run at once.
    ResetStopFlagForTest();
    orvalis::Run(s);
    // A few switches are allowed for reasons other than idling. A loop that slept on each idle
    // turn over 200 ms would show far more.
    EXPECT_LE(switches, 5) << "the idle loop spins";
}

// ---- Scenarios that need a process of their own ------------------------------------------------

// Run entered again, from a callback or from another thread while it runs, is refused:
// it would apply the event being applied a second time.
TEST_F(MainLoop, run_entered_again_is_refused_and_the_fill_counts_once) {
    // The exact message that each of the three refused calls must throw.
    const std::string text =
        "Run is already running: it cannot be entered again from a callback or another thread";
    std::vector<std::string> refusals;
    // Records either the exception text or "returned", so a nested Run that wrongly went ahead
    // shows up in the vector.
    const auto reenter = [&](Strategy& strategy) {
        try {
            orvalis::Run(strategy);
            refusals.push_back("returned");
        } catch (const std::runtime_error& e) {
            refusals.push_back(e.what());
        }
    };
    Order* order = nullptr;
    ScriptedStrategy s;
    s.StartHook = [&] {
        // First attempt: from inside OnStart.
        reenter(s);
        order = Insert(Request(kDce1, 1, Px(kDce1, 5)));  // crosses the market: fills
    };
    // Second attempt from the trade callback, third from another thread. join keeps the callback,
    // and so Run, busy while that thread tries.
    s.TradeHook = [&](const Trade&, const Order&) {
        reenter(s);
        std::thread other([&] { reenter(s); });
        other.join();
    };
    // All three attempts must be refused before the run ends.
    ASSERT_TRUE(RunUntil(s, [&] { return refusals.size() == 3; }));
    EXPECT_EQ(refusals, (std::vector<std::string>{text, text, text}));
    ASSERT_NE(order, nullptr);
    // A TradedSize of 1 and a single-lot position show the fill was applied once despite the
    // re-entries.
    EXPECT_EQ(order->TradedSize, 1);
    EXPECT_EQ(PositionOf(C(kDce1)), P(1, 1, 0, 0));
    // Refused calls leave Run usable once it has returned.
    Strategy idle;
    // With a condition that is never true, RunUntil runs the full 20 ms and returns false. A Run
    // still marked as running would throw here instead.
    EXPECT_FALSE(RunUntil(idle, [] { return false; }, 20));
}

// Losses are never silent: events the trading thread could not queue are reported at ERR
// by the loop.
TEST_F(MainLoop, events_lost_for_want_of_memory_are_reported) {
    // Matching is off so that the order rests and later returns for it change nothing.
    ctpsim::SetAutoMatching(false);
    Order* order = nullptr;
    Strategy idle;
    ScriptedStrategy starter;
    starter.StartHook = [&] { order = Insert(Request(kDce1, 1, Px(kDce1, -5))); };
    ASSERT_TRUE(RunUntil(starter, [&] { return order->Status == OrderStatus::Queuing; }));
    order->Status = OrderStatus::Canceled;  // further reports of it are ignored silently
    const std::uint64_t dropped = Gateway().Dropped();
    // The first kRingCapacity returns fit in the ring. The other 76 need spill nodes, and those
    // fail while the flag is set, so exactly 76 are lost.
    constexpr int kReturns = kRingCapacity + 76;
    // Only nothrow allocations fail, and only from here until the flag is cleared.
    gFailNothrowNew = true;
    for (int i = 0; i < kReturns; ++i) InjectOwn(OwnOrderReturn(kDce1, "DCE", order->Ref, '3', 0));
    const bool lost = WaitUntil([&] { return Gateway().Dropped() == dropped + 76; });
    // Cleared before the ASSERT, so a failed wait does not leave nothrow new failing for the tests
    // that follow.
    gFailNothrowNew = false;
    ASSERT_TRUE(lost) << Gateway().Dropped() - dropped;
    // A short idle run drains the ring and lets the loop log the loss once.
    RunFor(idle, 20);
    EXPECT_EQ(Select(log.Lines(), "ERR"),
              std::vector<std::string>{"EventRing overrun, 76 events lost: no memory to queue "
                                       "them, orders and positions may be wrong"});
}

// Quotes dropped in Run's last second are still reported when it returns; the newest one
// of each overrun still reaches OnQuote, and no quote goes back in time.
TEST_F(MainLoop, dropped_quotes_are_reported_by_the_time_run_returns) {
    // A contract's first snapshot is never announced: have it behind us.
    ctpsim::PushQuote(QuoteOf(kDce1, 990.0));
    // Waits until the first snapshot is visible, so the run below consumes it.
    ASSERT_TRUE(WaitUntil([&] { return GetQuote(C(kDce1)).Price == 990.0; }));
    Strategy idle;
    RunFor(idle, 20);
    log.Mark();
    ScriptedStrategy s;
    std::vector<double> prices;
    s.QuoteHook = [&](const Quote& q) { prices.push_back(q.Price); };
    std::uint64_t pushed = 0;
    for (int round = 0; round < 2; ++round) {
        // More snapshots than the ring holds while the loop is away.
        const int count = static_cast<int>(kRingCapacity) + 200;
        for (int i = 0; i < count; ++i) {
            // Round 1 is offset by 10,000, so all its prices, 11000 and up, lie above round 0's
            // (1000 to 1000+count-1). The whole sequence can then be checked for order.
            ctpsim::PushQuote(QuoteOf(kDce1, 1000.0 + i + round * 10'000));
            ++pushed;
        }
        // The newest price of this round, which must be the last one OnQuote sees.
        const double last = 1000.0 + (count - 1) + round * 10'000;
        ASSERT_TRUE(WaitUntil([&] { return GetQuote(C(kDce1)).Price == last; }));
        // The snapshot shows in GetQuote a moment before it is queued for OnQuote.
        RunUntil(s, [&] { return !prices.empty() && prices.back() == last; });
        ASSERT_FALSE(prices.empty());
        EXPECT_EQ(prices.back(), last) << "the newest quote reaches OnQuote";
    }
    // Sorted with no equal neighbours means strictly increasing: no snapshot twice and none older
    // after a newer one.
    EXPECT_TRUE(std::is_sorted(prices.begin(), prices.end()) &&
                std::adjacent_find(prices.begin(), prices.end()) == prices.end())
        << "each quote once, never back in time";
    std::uint64_t reported = 0;
    for (const std::string& line : Select(log.Lines(), "WRN", "QuoteRing overrun, ")) {
        // The count follows the prefix, and stoull stops at the first non-digit after it.
        reported += std::stoull(line.substr(std::string("QuoteRing overrun, ").size()));
    }
    // s.Calls holds two OnStart calls, one per RunUntil, plus one entry per OnQuote. Delivered
    // quotes plus the counted drops must then equal everything pushed.
    EXPECT_EQ(reported + s.Calls.size() - 2, pushed) << "every snapshot is seen or counted";
}

// The simulator configuration, with the log written to the path whose contents the parent reads
// back.
Config ChildConfig() {
    Config c = SimConfig();
    c.LogPath = ChildLogPath();
    return c;
}

// Reduces a child's log to the text of each parsed line.
std::vector<std::string> LinesOf(const ChildResult& r) {
    return Texts(ParseLog(r.Log));
}

constexpr const char* kBegin = "========================= begin ========================";
constexpr const char* kEnd = "========================= end ========================";

ORVALIS_CHILD_SCENARIO(sleep_on_idle) {
    ResetSimulator();
    Config c = ChildConfig();
    c.SleepOnIdle = true;
    InitEngine(c);
    ScriptedStrategy s;
    long idleSwitches = 0;
    long busySwitches = 0;
    int busyRuns = 0;
    std::int64_t busyUntil = 0;
    // Reschedules itself with zero delay until busyUntil, so every turn in that window has a task
    // to run. At the end it measures the switches and stops Run.
    std::function<void()> busy = [&] {
        ++busyRuns;
        if (MonotonicNanos() < busyUntil) {
            DelayTask(0, busy);
        } else {
            busySwitches = VoluntarySwitches() - busySwitches;
            RequestStop();
        }
    };
    // Baseline at the first turn; the task at 200 ms closes the idle window and opens the busy
    // one.
    DelayTask(0, [&] { idleSwitches = VoluntarySwitches(); });
    DelayTask(200, [&] {
        idleSwitches = VoluntarySwitches() - idleSwitches;
        // Then 100 ms in which every turn has a task to run.
        busySwitches = VoluntarySwitches();
        busyUntil = MonotonicNanos() + 100'000'000;
        DelayTask(0, busy);
    });
    orvalis::Run(s);
    // 200 ms of idle turns, each at least 1 ms long and each a sleep (fewer on a loaded
    // machine, where a sleep lasts longer).
    EXPECT_GE(idleSwitches, 10);
    // At most one sleep per idle turn of at least 1 ms over 200 ms, plus one for rounding.
    EXPECT_LE(idleSwitches, 201);
    // Turns that did work do not sleep.
    EXPECT_LE(busySwitches, 5);
    // Over 1000 runs in 100 ms means turns averaging under 100 µs, which cannot be the case if
    // each slept 1 ms.
    EXPECT_GE(busyRuns, 1000);
}

// Runs in a child process because it needs an InitEngine of its own with SleepOnIdle set.
TEST(EngineAlone, sleep_on_idle_sleeps_only_on_idle_turns) {
    const ChildResult r = RunChild("sleep_on_idle");
    EXPECT_TRUE(r.Passed()) << r.Output;
}

ORVALIS_CHILD_SCENARIO(trading_disconnect) {
    ResetSimulator();
    InitEngine(ChildConfig());
    ScriptedStrategy s;
    // The disconnect comes 50 ms into Run, from a task on the loop.
    DelayTask(50,
              [] { ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure); });
    orvalis::Run(s);  // returns once the disconnection has raised the stop flag
    EXPECT_TRUE(StopRequested());
    // Only a trader session exists, since the strategy subscribed to nothing.
    for (const ctpsim::SessionInfo& info : ctpsim::Sessions()) {
        EXPECT_EQ(info.Kind, ctpsim::SessionKind::Trader)
            << "nothing subscribed: no market-data session";
    }
    // Lets the parent tell a normal return from Run apart from a child that died or hung.
    std::printf("run returned\n");
}

TEST(EngineAlone, trading_front_disconnect_ends_run) {
    const ChildResult r = RunChild("trading_disconnect", 30'000);
    ASSERT_TRUE(r.Passed()) << r.Output;
    EXPECT_NE(r.Output.find("run returned"), std::string::npos);
    const std::vector<LogLine> lines = ParseLog(r.Log);
    // The disconnection's only trace at ERR is the gateway callback line with the reason passed to
    // Disconnect.
    EXPECT_EQ(Select(lines, "ERR"),
              std::vector<std::string>{"CTPGateway::OnFrontDisconnected, Reason:4097"});
}

ORVALIS_CHILD_SCENARIO(ctrl_c) {
    ResetSimulator();
    InitEngine(ChildConfig());
    ScriptedStrategy s;
    s.StartHook = [] {
        // The flush lets the parent see "running" through the pipe at once, instead of after the
        // child's buffer fills.
        std::printf("running\n");
        std::fflush(stdout);
    };
    orvalis::Run(s);
    // The second Ctrl+C comes once this line is out; it only sets the flag again.
    ResetStopFlagForTest();
    std::printf("run returned\n");
    std::fflush(stdout);
    // Polls the stop flag for up to 30 s. The second SIGINT sets it again and the child goes on to
    // exit normally.
    if (WaitUntil(StopRequested, 30'000)) std::printf("still here\n");
}

// The first SIGINT is sent once OnStart has run and must end Run. The second must only set the
// flag, so the child exits with status 0 and prints "still here".
TEST(EngineAlone, ctrl_c_twice_stops_run_and_never_kills) {
    ChildProcess child("ctrl_c");
    ASSERT_TRUE(
        WaitUntil([&] { return child.Output().find("running") != std::string::npos; }, 30'000))
        << child.Output();
    ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
    ASSERT_TRUE(
        WaitUntil([&] { return child.Output().find("run returned") != std::string::npos; }, 10'000))
        << child.Output();
    ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
    // A status of -1 is treated as the child not having ended within 30 s.
    const int status = child.Wait(30'000);
    const std::string output = child.Output();
    ASSERT_NE(status, -1) << output;
    EXPECT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("still here"), std::string::npos) << output;
}

ORVALIS_CHILD_SCENARIO(init_twice) {
    ResetSimulator();
    ctpsim::SetAutoMatching(false);
    InitEngine(ChildConfig());
    // With matching off, this order rests, so it can be canceled after the second InitEngine.
    Order* first = Insert(Request(kDce1, 1, 990));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Ref, 1);
    InitEngine(ChildConfig());
    Order* second = Insert(Request(kDce1, 1, 990));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Ref, 2) << "the order count survives a second InitEngine";
    EXPECT_EQ(first->Ref, 1) << "the first order's record carries over";
    // Reports for the earlier order still land on the record the caller holds.
    ASSERT_TRUE(Cancel(*first));
    ScriptedStrategy s;
    EXPECT_TRUE(RunUntil(s, [&] { return first->Status == OrderStatus::Canceled; }))
        << fmt::format("{}", *first);
    // A single login request means the second InitEngine reused the existing session.
    EXPECT_EQ(RequestsOf(RequestKind::UserLogin).size(), 1u) << "the session was kept";
}

TEST(EngineAlone, a_second_init_engine_writes_a_begin_banner_and_one_end_banner_at_exit) {
    const ChildResult r = RunChild("init_twice");
    ASSERT_TRUE(r.Passed()) << r.Output;
    const std::vector<std::string> lines = LinesOf(r);
    // One begin banner per InitEngine, but only one end banner, written at process exit.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kBegin), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kEnd), 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), kBegin);
    EXPECT_EQ(lines.back(), kEnd);
}

// The vendor's library writes to sockets without suppressing SIGPIPE: once the engine has
// started, a broken connection must not end a host that left SIGPIPE at its default.
ORVALIS_CHILD_SCENARIO(sigpipe_at_default) {
    // SIGPIPE is reset to its default before InitEngine, so the engine finds it at the default.
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    ResetSimulator();
    InitEngine(ChildConfig());
    int ends[2];
    // Closing one end of the pair and writing to the other raises SIGPIPE. Under the default
    // action this would kill the child, so EPIPE and "survived" show the signal is ignored.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    errno = 0;
    EXPECT_EQ(::write(ends[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[0]);
    std::printf("survived\n");
}

// A handler that does nothing, used only for its address.
void OwnSigpipeHandler(int) {}

// A handler of the host's own is left in place.
ORVALIS_CHILD_SCENARIO(sigpipe_own_handler) {
    // Installed before InitEngine; the check below requires it to still be there afterwards.
    ASSERT_NE(std::signal(SIGPIPE, OwnSigpipeHandler), SIG_ERR);
    ResetSimulator();
    InitEngine(ChildConfig());
    struct sigaction current {};
    // A null new action reads the current disposition without changing it.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, &OwnSigpipeHandler);
}

TEST(EngineAlone, sigpipe_is_ignored_once_the_engine_starts_unless_the_host_handles_it) {
    const ChildResult r = RunChild("sigpipe_at_default");
    EXPECT_TRUE(r.Passed()) << r.Output;
    EXPECT_NE(r.Output.find("survived"), std::string::npos) << r.Output;
    const ChildResult own = RunChild("sigpipe_own_handler");
    EXPECT_TRUE(own.Passed()) << own.Output;
}

// The child ends without calling Run; the parent checks that the end banner is still written at
// exit.
ORVALIS_CHILD_SCENARIO(init_without_run) {
    ResetSimulator();
    InitEngine(ChildConfig());
}

TEST(EngineAlone, script_without_run_still_ends_its_log) {
    const ChildResult r = RunChild("init_without_run");
    ASSERT_TRUE(r.Passed()) << r.Output;
    const std::vector<std::string> lines = LinesOf(r);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), kBegin);
    EXPECT_EQ(lines.back(), kEnd);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kEnd), 1);
    for (const LogLine& l : ParseLog(r.Log))
        EXPECT_NE(l.Level, "?") << l.Text;  // the engine's header
}

ORVALIS_CHILD_SCENARIO(bad_log_path) {
    ResetSimulator();
    Config c = ChildConfig();
    c.LogPath = "/nonexistent-orvalis-dir/engine.log";
    try {
        InitEngine(c);
        ADD_FAILURE() << "InitEngine succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  fmt::format("Unable to open file: {}: {}", c.LogPath, std::strerror(ENOENT)));
    }
    // No session and no request: the failure comes before any connection is made.
    EXPECT_TRUE(ctpsim::Sessions().empty());
    EXPECT_TRUE(ctpsim::Requests().empty());
    // The configuration is stored before the log file is opened, so it survives the failed
    // InitEngine.
    EXPECT_EQ(EngineConfig().LogPath, c.LogPath) << "the configuration was copied first";
}

TEST(EngineAlone, unopenable_log_path_fails_init_engine_before_the_session) {
    const ChildResult r = RunChild("bad_log_path");
    EXPECT_TRUE(r.Passed()) << r.Output;
}

ORVALIS_CHILD_SCENARIO(negative_order_limit) {
    ResetSimulator();
    Config c = ChildConfig();
    c.MaxOrderCount = -5;
    try {
        InitEngine(c);
        ADD_FAILURE() << "InitEngine succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "MaxOrderCount must not be negative: -5");
    }
    EXPECT_TRUE(ctpsim::Sessions().empty());
    EXPECT_TRUE(ctpsim::Requests().empty());
    NewOrder request;
    request.Size = 1;
    // After the refused InitEngine, Insert hands out no order.
    EXPECT_EQ(Insert(request), nullptr);
}

TEST(EngineAlone, negative_order_limit_fails_init_engine_before_anything_starts) {
    const ChildResult r = RunChild("negative_order_limit");
    EXPECT_TRUE(r.Passed()) << r.Output;
    // The empty log shows the limit is checked before the log file is opened.
    EXPECT_EQ(LinesOf(r), std::vector<std::string>{}) << "not even the log was opened";
}

ORVALIS_CHILD_SCENARIO(login_refused) {
    ResetSimulator();
    // The next login answer is rejected with error 3, and InitEngine must throw the gateway's text
    // for it.
    ctpsim::RejectNextAnswer(RequestKind::UserLogin, 3);
    try {
        InitEngine(ChildConfig());
        ADD_FAILURE() << "InitEngine succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "CTPGateway::OnRspUserLogin, ErrorID:3, ErrorMsg:" + SimErrorText(3));
    }
}

TEST(EngineAlone, refused_login_fails_init_engine_with_the_gateway_text) {
    const ChildResult r = RunChild("login_refused");
    EXPECT_TRUE(r.Passed()) << r.Output;
    const std::vector<std::string> lines = LinesOf(r);
    // The log still opens and closes with its banners even though InitEngine threw.
    EXPECT_EQ(lines.front(), kBegin);
    EXPECT_EQ(lines.back(), kEnd);
}

ORVALIS_CHILD_SCENARIO(run_before_init_engine) {
    ResetSimulator();
    ScriptedStrategy s;
    try {
        orvalis::Run(s);
        ADD_FAILURE() << "Run returned";
    } catch (const std::runtime_error& e) {
        // Run must throw before calling any strategy method, so OnStart never runs.
        EXPECT_STREQ(e.what(), "Run before InitEngine succeeded: no trading session to run with");
    }
    EXPECT_TRUE(s.Calls.empty()) << "OnStart never ran";
    Config c = ChildConfig();
    // MakeCache writes a cache to its own temporary path but leaves Run refused, as the next check
    // shows.
    c.CachePath = TempPath("run_before_init_engine.cache");
    MakeCache(c);
    EXPECT_THROW(orvalis::Run(s), std::runtime_error) << "MakeCache starts no engine to run";
    EXPECT_TRUE(s.Calls.empty());
}

TEST(EngineAlone, run_before_init_engine_is_refused) {
    const ChildResult r = RunChild("run_before_init_engine", 30'000);
    EXPECT_TRUE(r.Passed()) << r.Output;
}

}  // namespace
}  // namespace orvalis

ORVALIS_CHILD_SCENARIO_ENTRY()
