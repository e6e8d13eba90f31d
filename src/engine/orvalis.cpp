// The engine: start-up and shutdown, the main loop, orders, fills and positions.
//
// Ownership. Everything lives in statics from module load to process exit: the contract
// table, StopFlag, the logger, and the Engine below (configuration, order array, the two
// vendor sessions). Exit runs ShutdownAtExit (end banner, final log drain), then the
// statics are destroyed in reverse order: the Engine first, whose sessions release their
// vendor API objects (joining the vendor threads, so no callback reaches freed memory),
// then the contract table's indexes, then the logger.
//
// Thread rights. The main thread (the Python thread that calls InitEngine and Run) owns
// the order array, the order count and, once start-up is over, the positions; it is the
// only consumer of both rings. The vendor threads reach the engine only through the
// rings, the quote buffers, the waiters and StopFlag.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "config_check.h"
#include "contract_table.h"
#include "ctp_gateway.h"
#include "ctp_market.h"
#include "delay_tasks.h"
#include "engine.h"
#include "event.h"
#include "log.h"
#include "lots.h"
#include "order_store.h"
#include "orvalis.h"
#include "position_check.h"
#include "record_format.h"
#include "replay_feed.h"
#include "risk.h"
#include "stop_flag.h"

namespace orvalis {

namespace {

struct Engine {
    Engine() {
        log::Poll(false);  // the logger is built first, so it outlives the engine
        Gateway.TimeOrders(&Market.Record.Orders);
    }

    Config Configuration;
    bool Started = false;  // an InitEngine has succeeded: Run has a session to run with
    // Run is on the stack; atomic because a wrong call may come from another thread.
    std::atomic<bool> Running{false};
    // The orders sent in this process, kept across every later InitEngine.
    OrderStore Orders;
    CTPGateway Gateway;
    CTPMarket Market;
    RiskControls Risk;    // main thread only; its counts outlive a session
    PositionCheck Check;  // the broker's figures after a reconnection
    // Unanswered orders the recovery under way found at the broker (Reports of status Sent),
    // and the lowest Ref that may still have had no answer.
    std::vector<std::int32_t> HeldUnanswered;
    std::int32_t FirstUnanswered = 1;
    // Snapshots that never reached OnQuote since the last report (ring overrun), and when
    // it was logged. Signed: a catch-up may deliver a quote before its older queued entries
    // are counted as skipped.
    std::int64_t QuotesDropped = 0;
    TimePoint DropReportTime = 0;
};

Engine engine;

// The order a report, rejection or fill names, or nullptr for a reference this engine
// never handed out (it must not reach memory outside the array).
Order* FindOrder(std::int32_t ref) noexcept {
    return engine.Orders.Find(ref);
}

void ApplyReport(const Report& r, Strategy& strategy) {
    // A refusal's text was pushed before its report: OnOrder may read it.
    if (r.Error != 0) engine.Gateway.Refusals().Collect();
    Order* o = FindOrder(r.OrderRef);
    if (o == nullptr) {
        loge("OrderUpdate for unknown Ref:{}, Status:{}, Error:{}: ignored", r.OrderRef, r.Status,
             r.Error);
        return;
    }
    if (o->Terminated()) return;
    if (r.Status == OrderStatus::Sent) {
        if (o->Status == OrderStatus::Sent) engine.HeldUnanswered.push_back(r.OrderRef);
        return;
    }
    // The order query after a reconnection restates every own order: only changes are news.
    if (r.Recovered && o->Status == r.Status && o->FilledSize == r.FilledSize) return;
    o->Status = r.Status;
    if (r.Status == OrderStatus::Canceled) o->Canceling = false;
    o->Error = r.Error;
    o->FilledSize = r.FilledSize;
    engine.Risk.Changed(*o);
    logi("OrderUpdate, {}", *o);
    strategy.OnOrder(*o);
}

// The Error of an order whose request was lost with the connection: the vendor's code for a
// request that never reached the front.
constexpr std::int32_t kErrorLostRequest = -1;

// A recovery is complete (session `session` has logged in, and every own order the broker
// holds was reported). An order still unanswered that went out under an earlier login and
// that the broker does not hold never reached it: its request was lost with the connection,
// and no answer will ever come. It ends Rejected, which frees its risk counts. Orders sent
// under the recovering session (after its login) may still be on their way: left alone.
void EndLostOrders(std::int32_t session, Strategy& strategy) {
    std::vector<std::int32_t>& held = engine.HeldUnanswered;
    const std::int32_t count = engine.Orders.Count();
    std::int32_t& from = engine.FirstUnanswered;
    while (from <= count && engine.Orders.Find(from)->Status != OrderStatus::Sent) ++from;
    for (std::int32_t ref = from; ref <= count; ++ref) {
        Order& o = *engine.Orders.Find(ref);
        const std::int32_t sentUnder = engine.Gateway.SessionIndexOf(ref);
        if (o.Status != OrderStatus::Sent || sentUnder < 0 || sentUnder >= session ||
            std::find(held.begin(), held.end(), ref) != held.end()) {
            continue;
        }
        logw(
            "Order lost, {}, Ref:{}, Size:{:+}, Price:{}: no answer before the connection "
            "dropped and the broker does not have it after the reconnection; ended Rejected, "
            "Error:{}",
            o.Instrument, o.Ref, o.Size, o.Price, kErrorLostRequest);
        o.Status = OrderStatus::Rejected;
        o.Error = kErrorLostRequest;
        o.Canceling = false;
        engine.Risk.Changed(o);
        logi("OrderUpdate, {}", o);
        strategy.OnOrder(o);
    }
    held.clear();
}

void ApplyCancelReject(const CancelReject& c) {
    Order* o = FindOrder(c.OrderRef);
    if (o == nullptr) {
        loge("CancelReject for unknown Ref:{}: ignored", c.OrderRef);
        return;
    }
    o->Canceling = false;
    if (c.ByFront) engine.Risk.CancelRefusedByFront(*o);
    logi("CancelReject, {}", *o);
}

// `flush`: report whatever is counted, as Run returns.
void ReportDroppedQuotes(std::int64_t fresh, bool flush = false) {
    engine.QuotesDropped += fresh;
    if (engine.QuotesDropped <= 0) return;
    // At most one line a second, however hard the feed floods.
    const TimePoint now = BeijingNow();
    if (!flush && now - engine.DropReportTime < kSecond) return;
    logw("QuoteRing overrun, {} quotes dropped", engine.QuotesDropped);
    engine.QuotesDropped = 0;
    engine.DropReportTime = now;
}

// Hands `q`, snapshot number `sequence` of its contract, to OnQuote unless that contract
// has had this one or a newer one already. False when skipped.
bool DeliverQuote(const Quote& q, std::uint32_t sequence, Strategy& strategy) {
    std::uint32_t& delivered = DeliveredSequence(q.Instrument);
    // Wrap-safe "newer than".
    if (static_cast<std::int32_t>(sequence - delivered) <= 0) return false;
    delivered = sequence;
    strategy.OnQuote(q);
    return true;
}

// After an overrun the newest snapshot of a contract may be among the dropped entries: each
// subscribed contract's (and the null contract's) latest is handed over from its slot.
// Returns how many were; the older entries still queued are then skipped.
std::size_t CatchUpQuotes(Strategy& strategy) {
    std::size_t delivered = 0;
    const auto catchUp = [&](Contract c) {
        Quote q;
        const std::uint32_t sequence = LatestQuote(c, q);
        // A contract's first snapshot is kept for GetQuote only.
        if (sequence <= 1) return;
        engine.Risk.QuoteArrived(q);
        if (DeliverQuote(q, sequence, strategy)) ++delivered;
    };
    catchUp(Contract{});
    for (const std::string& code : engine.Market.SubscribedCodes()) {
        catchUp(LookupContract(code));
    }
    return delivered;
}

// Calls OnQuote for every quote queued; returns how many quotes it handled.
std::size_t DrainQuotes(Strategy& strategy) {
    std::int64_t skipped = 0;
    // OnQuote reads the ring entry itself: it stays unchanged until its visit has ended.
    std::size_t handled = engine.Market.Drain([&](const QuoteEntry& entry) {
        // The quote's price limits for the risk checks; while OnQuote runs, fetch what an
        // Insert for its contract checks.
        engine.Risk.QuoteArrived(entry.Snapshot);
        if (!DeliverQuote(entry.Snapshot, entry.Sequence, strategy)) ++skipped;
    });
    const auto dropped = static_cast<std::int64_t>(engine.Market.NewDrops());
    std::size_t caughtUp = 0;
    if (dropped != 0) {
        caughtUp = CatchUpQuotes(strategy);
        handled += caughtUp;
    }
    ReportDroppedQuotes(dropped + skipped - static_cast<std::int64_t>(caughtUp));
    return handled;
}

// Events the trading thread could not queue (no memory for the overflow): orders or
// positions may now be wrong, so every loss is told at once.
void ReportLostEvents() {
    if (const std::uint64_t lost = engine.Gateway.NewDrops(); lost != 0) {
        loge(
            "EventRing overrun, {} events lost: no memory to queue them, orders and positions "
            "may be wrong",
            lost);
    }
}

// Clears Running and reports the losses counted so far, however Run ends.
struct RunEnd {
    ~RunEnd() {
        ReportDroppedQuotes(static_cast<std::int64_t>(engine.Market.NewDrops()), true);
        ReportLostEvents();
        engine.Running.store(false, std::memory_order_release);
    }
};

void HandleSigint(int signal) {
    RequestStop(StopCause::Interrupt);
    std::signal(signal, HandleSigint);
}

// The vendor's libraries write to sockets without suppressing SIGPIPE, whose default action
// ends the process without a word. A handler the host installed itself is left alone.
void IgnoreSigpipe() noexcept {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
        std::signal(SIGPIPE, SIG_IGN);
    }
}

// A second start in one process keeps the running trading session, so it must be for the
// same account, front and mode; anything else is refused before anything changes.
void RefuseAnotherSession(const Config& config, bool makeCache) {
    const CTPGateway& gateway = engine.Gateway;
    if (!gateway.Running()) return;
    const Config& running = gateway.SessionConfig();
    std::string refusal;
    if (makeCache) {
        refusal = fmt::format(
            "MakeCache refused: InitEngine has started the trading session of UserID:{} in this "
            "process; make the cache before InitEngine or in another process",
            running.UserID);
    } else if (config.BrokerID != running.BrokerID || config.UserID != running.UserID ||
               config.TradeFront != running.TradeFront) {
        refusal = fmt::format(
            "InitEngine refused: the trading session of BrokerID:{}, UserID:{} at {} is running "
            "in this process; BrokerID:{}, UserID:{} at {} needs a process of its own",
            running.BrokerID, running.UserID, running.TradeFront, config.BrokerID, config.UserID,
            config.TradeFront);
    } else {
        return;
    }
    loge("{}", refusal);
    throw std::runtime_error(refusal);
}

void ShutdownAtExit() {
    ORVALIS_LOG_AT(log::INF, "src/orvalis", 749,
                   "========================= end ========================");
    log::StopPollingThread();
    log::Poll(true);
}

void StartEngine(const Config& config, bool makeCache) {
    // A Config the engine cannot use as given changes nothing.
    CheckConfig(config);
    RiskControls::LimitsOf(config);  // throws on a negative limit
    std::signal(SIGINT, HandleSigint);
    RefuseAnotherSession(config, makeCache);
    IgnoreSigpipe();
    // Once, however many starts: the end banner closes the log once.
    [[maybe_unused]] static const int atExit = std::atexit(ShutdownAtExit);
    engine.Configuration = config;
    log::Level level = log::INF;
    log::ParseLevel(config.LogLevel, level);  // checked above
    log::SetThreshold(level);
    if (!engine.Configuration.LogPath.empty()) log::SetLogFile(engine.Configuration.LogPath);
    log::SetHeaderPattern("{HMSf}, {l}[{t:>6}], ");
    log::StopPollingThread();
    log::StartPollingThread(50'000'000);
    ORVALIS_LOG_AT(log::INF, "src/orvalis", 759,
                   "========================= begin ========================");
    // Orders already sent keep their records; the store only grows.
    engine.Orders.Reserve(engine.Configuration.MaxOrderCount);
    if (!engine.Configuration.RecordPath.empty()) {
        engine.Market.Record.Orders.Reserve(engine.Configuration.MaxOrderCount);
    }
    engine.Risk.Start(engine.Configuration, engine.Orders);
    // A start is a request to run: a stop request from before it is done with.
    ClearStopFlag();
    // A new session starts afresh: no contract or position of an earlier, failed start-up
    // remains. A running session keeps its contracts and the positions the main thread
    // maintains: a second start never touches them.
    const bool fresh = !engine.Gateway.Running();
    if (fresh) ClearContractTable();
    try {
        engine.Gateway.Start(engine.Configuration, makeCache);
    } catch (...) {
        if (fresh) ClearContractTable();
        throw;
    }
    // A running session's market-data thread reads the sessions: they stay as they are.
    if (fresh) {
        engine.Market.Sessions.Configure(engine.Configuration.Holidays,
                                         engine.Configuration.DropOffSessionQuotes);
        engine.Market.Sessions.Prepare();
    }
}

// Whether `c` is a contract of the table: the null contract's slot, and every slot the table
// has not filled, read "NULL". The slot's first line is the one the risk checks read anyway.
bool Listed(Contract c) noexcept {
    return static_cast<std::uint32_t>(c.Index) < static_cast<std::uint32_t>(kContractSlots) &&
           std::memcmp(Slot(c).Entry.Code, "NULL", 5) != 0;
}

// An order no front would take (a size of 0 would even go out as a sell): refused before a
// reference is taken, with a WRN line as the risk rules write.
[[gnu::cold, gnu::noinline]] Order* RefuseMalformed(const NewOrder& r) {
    const char* cause = "not a contract of the table";
    if (r.Size == 0) {
        cause = "Size 0";
    } else if (r.Size == INT32_MIN) {
        cause = "Size out of range";  // no number of lots: |Size| is no int32
    } else if (r.Instrument.Index == 0) {
        cause = "the null contract";
    }
    logw("Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: {}", r.Instrument, r.Size,
         r.Price, r.Type, r.Flag, cause);
    return nullptr;
}

// Auto: close what the position allows, all of the size or nothing; otherwise open. (A size
// of 0 never gets here: Insert refuses it.)
TradeFlag ResolveAuto(const NewOrder& request) noexcept {
    const std::int64_t n = request.Size < 0 ? -std::int64_t{request.Size} : request.Size;
    const Position& p = Slot(request.Instrument).Entry;
    const bool buy = request.Size > 0;
    const std::int64_t total = buy ? p.Short : p.Long;
    const std::int64_t today = buy ? p.ShortToday : p.LongToday;
    const Market x = request.Instrument.Exchange();
    if (x == Market::SHFE || x == Market::INE) {
        if (today >= n) return TradeFlag::CloseToday;
        if (total - today >= n) return TradeFlag::CloseYesterday;
        return TradeFlag::Open;
    }
    return total >= n ? TradeFlag::Close : TradeFlag::Open;
}

}  // namespace

// ---- Engine entry points -----------------------------------------------------------------

void InitEngine(const Config& config) {
    StartEngine(config, false);
    engine.Started = true;
}
void MakeCache(const Config& config) {
    StartEngine(config, true);
}

void ApplyTrade(const Trade& t, Strategy& strategy) {
    const std::int64_t n = t.Size < 0 ? -std::int64_t{t.Size} : t.Size;
    Position& p = MutablePosition(t.Instrument);
    if (t.Flag == TradeFlag::Open) {
        if (t.Size > 0) {
            AddLots(p.Long, n);
            AddLots(p.LongToday, n);
        } else {
            AddLots(p.Short, n);
            AddLots(p.ShortToday, n);
        }
    } else {
        std::int32_t& total = t.Size > 0 ? p.Short : p.Long;
        std::int32_t& today = t.Size > 0 ? p.ShortToday : p.LongToday;
        AddLots(total, -n);
        if (t.Flag == TradeFlag::Close) {
            if (total < today) today = total;  // older lots go first
        } else if (t.Flag == TradeFlag::CloseToday) {
            AddLots(today, -n);
        }
    }
    logi("Trade, {}, {}", t, static_cast<const Position&>(p));
    if (t.OrderRef <= 0) return;
    ApplyLateFill(t, strategy);
}

void ApplyLateFill(const Trade& t, Strategy& strategy) {
    // Unsigned, so a hostile INT32_MIN wraps instead of overflowing.
    const std::uint32_t size = static_cast<std::uint32_t>(t.Size);
    const std::uint32_t n = t.Size < 0 ? 0u - size : size;
    Order* o = FindOrder(t.OrderRef);
    if (o == nullptr) {
        loge("Trade for unknown Ref:{}: position moved, no order updated", t.OrderRef);
        return;
    }
    AddLots(o->TradedSize, t.Size);
    const std::int32_t lots =
        static_cast<std::int32_t>(n * static_cast<std::uint32_t>(t.Instrument.Multiplier()));
    o->TradedValue += lots * t.Price;
    engine.Risk.Changed(*o);
    logi("TradeUpdate, {}", *o);
    strategy.OnTrade(t, *o);
}

// The trading session ended for good (a new trading day at a reconnection): this process
// cannot trade any more, and says why.
void RefuseEndedSession() {
    if (engine.Gateway.SessionEnded()) throw std::runtime_error(engine.Gateway.EndReason());
}

// Run after the trading front was lost: waits until the session has recovered, then lifts
// that stop. A Ctrl+C meanwhile ends the wait, and the loop then ends before its first turn.
void AwaitTradingSession() {
    // A session that can never come back ends every Run with its cause.
    RefuseEndedSession();
    if (!StopRequested() || StopReason() != StopCause::FrontLost) return;
    if (!engine.Gateway.TradingUp()) logi("Run: waiting for the trading session to come back");
    const std::int64_t start = MonotonicNanos();
    while (!engine.Gateway.TradingUp()) {
        RefuseEndedSession();
        if (StopReason() != StopCause::FrontLost) return;
        if (MonotonicNanos() - start > kWaitTimeoutNanos) {
            const std::string text = "Run: the trading session is not back after 90 s";
            loge("{}", text);
            throw std::runtime_error(text);
        }
        SleepMillis(kWaitPollMillis);
    }
    ResumeAfterFrontLost();
}

// Applies every trading event queued; returns how many it applied.
std::size_t DrainEvents(Strategy& strategy) {
    const std::size_t handled = engine.Gateway.Drain([&](const Event& event) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, Report>) {
                    ApplyReport(e, strategy);
                } else if constexpr (std::is_same_v<T, Trade>) {
                    ApplyTrade(e, strategy);
                } else if constexpr (std::is_same_v<T, LateFill>) {
                    ApplyLateFill(e.Fill, strategy);
                } else if constexpr (std::is_same_v<T, BrokerPosition>) {
                    engine.Check.Take(e);
                } else if constexpr (std::is_same_v<T, BrokerPositionsEnd>) {
                    engine.Check.Finish(e.SessionID);
                    EndLostOrders(e.Session, strategy);
                } else {
                    ApplyCancelReject(e);
                }
            },
            event);
    });
    ReportLostEvents();
    return handled;
}

// A replay's share of a loop turn (replay_feed.h), after the quotes and events queued were
// handled: while the feed's front still owes trading answers, or some wait in the ring,
// nothing else happens, so answers, delay tasks and snapshots come in one order run after
// run; then the delay tasks due by the replay's time; then, with nothing left, the feed's
// next snapshot. Returns how much it did (0: idle).
std::size_t TurnReplay(ReplayFeed& feed) {
    // Pending first: an answer delivered before it reads 0 is in the ring's count after.
    if (feed.Pending.load(std::memory_order_acquire) != 0) {
        if (feed.Deliver != nullptr && feed.Deliver()) return 1;
        // The answers are on the front's callback thread: where cores are fewer than busy
        // threads, a spin here would hold off the very thread it waits for.
        std::this_thread::yield();
        return 0;
    }
    if (engine.Gateway.ReadIndex() != engine.Gateway.Count()) return 1;
    if (const std::size_t ran = RunDueDelayTasks(); ran != 0) return ran;
    return feed.Step() == ReplayStep::Stepped ? 1 : 0;
}

void Run(Strategy& strategy) {
    if (!engine.Started) {
        throw std::runtime_error("Run before InitEngine succeeded: no trading session to run with");
    }
    // Entered again (from a callback or another thread), Run would apply the events being
    // applied a second time.
    if (engine.Running.exchange(true, std::memory_order_acq_rel)) {
        throw std::runtime_error(
            "Run is already running: it cannot be entered again from a callback or another thread");
    }
    const RunEnd end;
    RefuseEndedSession();
    AwaitTradingSession();
    // Before OnStart, whose orders are journaled too.
    if (!engine.Configuration.RecordPath.empty()) {
        engine.Market.Record.Start(engine.Configuration.RecordPath);
    }
    strategy.OnStart();
    if (!Subscriptions().empty()) {
        engine.Market.Start(engine.Configuration.MarketFront, Subscriptions(),
                            engine.Configuration.FlowPath, engine.Configuration.RecordPath);
    }
    ReplayFeed* const replay = TheReplayFeed();
    while (!StopRequested()) {
        std::size_t handled = DrainQuotes(strategy) + DrainEvents(strategy);
        if (replay != nullptr && replay->Now.load(std::memory_order_relaxed) != 0) {
            handled += TurnReplay(*replay);
        } else {
            handled += RunDueDelayTasks();
        }
        if (handled == 0) {
            if (engine.Configuration.SleepOnIdle) {
                SleepNanos(50'000);
            } else {
                // A spinning reader keeps taking the ring's count line from the writer, and
                // leaves the spin through a pipeline flush; a pause per idle turn spares both.
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#elif defined(__aarch64__)
                asm volatile("yield");
#endif
            }
        }
    }
    // The stop may be the end of the session (at a new trading day): Run then fails with it.
    RefuseEndedSession();
}

namespace {

// Why orders are refused while the trading session is not up (a static text for the log).
const char* SessionDownCause() noexcept {
    return engine.Gateway.SessionEnded() ? "over for good (see the ERR line why; Run ends)"
                                         : "down (reconnecting)";
}

}  // namespace

Order* Insert(const NewOrder& request) {
    if (!engine.Gateway.Running()) {
        loge("Insert before InitEngine: {}, Size:{:+}, Price:{} not sent", request.Instrument,
             request.Size, request.Price);
        return nullptr;
    }
    if (!engine.Gateway.TradingUp()) {
        loge("Insert refused, the trading session is {}: {}, Size:{:+}, Price:{} not sent",
             SessionDownCause(), request.Instrument, request.Size, request.Price);
        return nullptr;
    }
    if (request.Size == 0 || request.Size == INT32_MIN || !Listed(request.Instrument))
        [[unlikely]] {
        return RefuseMalformed(request);
    }
    const std::int32_t count = engine.Orders.Count();
    // The store may hold fewer records than MaxOrderCount after a failed Reserve.
    if (count >= engine.Configuration.MaxOrderCount || count >= engine.Orders.Capacity()) {
        loge("exceed MaxOrderCount {}", engine.Configuration.MaxOrderCount);
        return nullptr;
    }
    const TradeFlag flag = request.Flag == TradeFlag::Auto ? ResolveAuto(request) : request.Flag;
    // Checked before the record is taken: a refusal changes nothing.
    if (!engine.Risk.AllowInsert(request, flag)) return nullptr;
    Order* next = engine.Orders.Next();  // not nullptr: Count() < Capacity()
    const std::int32_t ref = count + 1;
    // Stamped before the request exists: its answers may come before SendOrder returns.
    const TimePoint sendTime = BeijingNow();
    if (engine.Market.Record.Running() && !ReplayingHistory()) {
        engine.Market.Record.Orders.Sent(ref, sendTime);
    }
    const int err = engine.Gateway.SendOrder(request, flag, ref);
    logi("Insert, {}, Ref:{}, Size:{:+}, Price:{}, Type:{}, Flag:{}, Error:{}", request.Instrument,
         ref, request.Size, request.Price, request.Type, flag, err);
    if (err != 0) return nullptr;
    Order& o = *next;
    o.Instrument = request.Instrument;
    o.Size = request.Size;
    o.Price = request.Price;
    o.Type = request.Type;
    o.Flag = flag;
    o.Status = OrderStatus::Sent;
    o.Ref = ref;
    o.SendTime = sendTime;
    engine.Orders.Commit();
    engine.Risk.Inserted(o);
    return &o;
}

bool Cancel(Order& order) {
    if (!engine.Gateway.Running()) {
        loge("Cancel before InitEngine: {}, Ref:{} not sent", order.Instrument, order.Ref);
        return false;
    }
    // Only an order this engine sent can be named to the front: any other (an Order made in
    // Python has Ref 0) would go out as the cancel of another order, or of none.
    if (const Order* own = engine.Orders.Find(order.Ref);
        own == nullptr || !(own->Instrument == order.Instrument)) [[unlikely]] {
        logw("Cancel refused, {}, Ref:{}: not an order this engine sent", order.Instrument,
             order.Ref);
        return false;
    }
    if (!engine.Gateway.TradingUp()) {
        loge("Cancel refused, the trading session is {}: {}, Ref:{} not sent", SessionDownCause(),
             order.Instrument, order.Ref);
        return false;
    }
    if (!engine.Risk.AllowCancel(order)) return false;
    const int err = engine.Gateway.SendCancel(order);
    logi("Cancel, {}, Ref:{}, Err:{}", order.Instrument, order.Ref, err);
    if (err != 0) return false;
    engine.Risk.Canceled(order);
    order.Canceling = true;
    return true;
}

bool InSession(Contract contract, TimePoint t) {
    return engine.Market.Sessions.InSession(contract, t);
}

RiskCounters GetRiskCounters(Contract contract) {
    return engine.Risk.Counters(contract);
}

std::string_view Order::ErrorText() const noexcept {
    return Error == 0 ? std::string_view() : engine.Gateway.Refusals().Of(Ref);
}

// ---- Internal access for tests and benchmarks ------------------------------------------

CTPGateway& Gateway() noexcept {
    return engine.Gateway;
}
CTPMarket& MarketSession() noexcept {
    return engine.Market;
}
const Config& EngineConfig() noexcept {
    return engine.Configuration;
}
std::int32_t OrderCount() noexcept {
    return engine.Orders.Count();
}
Order* OrderRecord(std::int32_t ref) noexcept {
    return FindOrder(ref);
}
RiskControls& Risk() noexcept {
    return engine.Risk;
}

}  // namespace orvalis
