// The simulated world's lifetime, defaults, ticker and small shared helpers.
//
// The world is one object constructed when the library loads, before any module that links
// the library, so it is destroyed after them: an engine object released from a static
// destructor still finds it. Its destructor stops the ticker and, for API objects never
// released, stops their threads and deletes them, so nothing runs into freed memory at exit.
#include "world.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "clock.h"
#include "default_instruments.h"
#include "exchange_model.h"
#include "market.h"
#include "matching.h"
#include "session.h"
#include "text.h"

namespace ctpsim::detail {

// Process-wide pointers to the quote and order stamp logs, written with release stores;
// LoadDefaults and the destructor both reset them to null.
std::atomic<StampLog*> g_quoteStamps{nullptr};
std::atomic<StampLog*> g_orderStamps{nullptr};

namespace {

// The seed every reset gives the random generator, so each run after a reset draws the same random
// sequence.
constexpr std::uint64_t kDefaultSeed = 20240601;

// Becomes true in the constructor and false in the destructor before the ticker is joined;
// WorldAlive reads it with acquire ordering.
std::atomic<bool> g_alive{false};

// Read without the lock by GetApiVersion; written by SetApiVersion and Reset.
char g_apiVersion[64] = "ctpsim 2.0";  // kDefaultApiVersion

// Runs on the ticker thread and holds w.Mutex except while waiting on TickerWake. Each turn it
// restarts the quote schedule if the settings changed, runs due reconnects and phase
// announcements, and releases due live answers. It then emits one automatic quote or sleeps until
// the next quote, the earliest answer or a 100 ms check, whichever comes first. It returns once
// Closing is set.
void TickerLoop(World& w) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(w.Mutex);
    auto interval = std::chrono::milliseconds(w.QuoteIntervalMs);
    auto next = Clock::now() + interval;
    int seenInterval = w.QuoteIntervalMs;
    bool seenOn = w.AutoQuotes;
    while (!w.Closing) {
        // A new interval or an on/off switch restarts the schedule from now, so a shorter interval
        // takes effect at once instead of after the old deadline.
        if (w.QuoteIntervalMs != seenInterval || w.AutoQuotes != seenOn) {
            seenInterval = w.QuoteIntervalMs;
            seenOn = w.AutoQuotes;
            interval = std::chrono::milliseconds(seenInterval);
            next = Clock::now() + interval;
        }
        // Reconnections and phase changes are looked at every turn, at least every 100 ms
        // while any is pending.
        const bool timers = RunReconnects(w) || w.Calendar.On;
        if (w.Calendar.On) AnnouncePhases(w);
        auto wake = Clock::now() + std::chrono::milliseconds(100);
        // Live answers held for the response latency go out when due (a replay's Step
        // releases its own).
        const bool answers = !w.Replaying && !w.Answers.empty();
        if (answers) {
            const orvalis::TimePoint now = orvalis::BeijingNow();
            ReleaseAnswers(w, now);
            if (!w.Answers.empty()) {
                // Due and now count in 100 ns units. An answer due 25,000 units ahead wakes the
                // loop after 2.5 ms, unless the 100 ms bound comes sooner.
                wake = std::min(wake, Clock::now() + std::chrono::nanoseconds(
                                                         (w.Answers.front().Due - now) * 100));
            }
        }
        if (!w.AutoQuotes) {
            if (timers || answers) {
                w.TickerWake.wait_until(lock, wake);
            } else {
                // With quotes off and nothing timed pending, the thread sleeps until TickerWake is
                // notified.
                w.TickerWake.wait(lock);
            }
            continue;
        }
        const auto now = Clock::now();
        if (now >= next) {
            AutoQuoteStep(w);
            // Stepping from the previous deadline keeps quotes on a fixed grid. If the step ran so
            // late that the next deadline has already passed, the grid restarts from now instead
            // of firing catch-up quotes: with a 500 ms interval, deadline 1000 and now 1700, next
            // becomes 1500, which is behind, so it becomes 2200.
            next += interval;
            if (next < now) next = now + interval;
            continue;
        }
        // An early or spurious wake does no harm, because every condition is checked again on the
        // next turn.
        w.TickerWake.wait_until(lock, timers || answers ? std::min(next, wake) : next);
    }
}

}  // namespace

World::World() {
    g_alive.store(true, std::memory_order_release);
}

// Sets Closing and takes the sessions under the lock, then wakes and joins the ticker outside it,
// because the ticker needs the mutex to see Closing. Leftover sessions are destroyed only after
// the join, so the ticker cannot touch one being destroyed.
World::~World() {
    std::vector<SessionBase*> left;
    {
        std::lock_guard lock(Mutex);
        Closing = true;
        left.insert(left.end(), Traders.begin(), Traders.end());
        left.insert(left.end(), Mds.begin(), Mds.end());
        Traders.clear();
        Mds.clear();
    }
    g_alive.store(false, std::memory_order_release);
    TickerWake.notify_all();
    if (Ticker.joinable()) Ticker.join();
    for (SessionBase* s : left) s->DestroyAtExit();
    g_quoteStamps.store(nullptr, std::memory_order_release);
    g_orderStamps.store(nullptr, std::memory_order_release);
}

// The first locked access loads the defaults lazily; once the world is closing it no longer loads
// them.
std::unique_lock<std::mutex> World::Lock() {
    std::unique_lock lock(Mutex);
    if (!Loaded && !Closing) LoadDefaults(*this);
    return lock;
}

namespace {
World g_world;
}  // namespace

World& TheWorld() {
    return g_world;
}

bool WorldAlive() noexcept {
    return g_alive.load(std::memory_order_acquire);
}

const char* ApiVersionText() noexcept {
    return g_apiVersion;
}

void SetApiVersionText(const std::string& text) {
    CopyText(g_apiVersion, text);
}

// Restores every setting, account, order and instrument to its starting state; the caller must
// hold w.Mutex, as Lock does.
void LoadDefaults(World& w) {
    w.TradingDay = orvalis::FormatDate(orvalis::TradingDayOf(orvalis::BeijingNow()));
    SetApiVersionText(kDefaultApiVersion);
    w.Rng.seed(kDefaultSeed);
    w.AutoQuotes = true;
    w.QuoteIntervalMs = 500;
    w.AutoMatching = true;
    w.ShownSize = 0;
    w.OnTheWay.clear();
    w.Answers.clear();
    w.LiveModel = FillModel{};
    w.LiveModel.Queue = QueueModel::None_;
    w.LiveLatency = nullptr;
    UseModel(w, w.LiveModel, nullptr);
    w.ReconnectDelayMs = 3000;
    w.FlowControl = true;
    w.QueriesPerSecond = 1;
    w.TradeBeforeOrder = false;
    w.CancelSubmittedReturn = true;
    w.ExchangeIDRequired = true;
    w.StaleFirstSnapshot = false;
    w.Calendar = CalendarState{};
    w.Fees.clear();
    w.Trades.clear();
    w.MaxOrderRefs.clear();
    for (TraderSession* t : w.Traders) t->ReconnectAt = 0;
    for (MdSession* m : w.Mds) m->ReconnectAt = 0;

    ForgetOrders(w);
    w.Accounts.clear();
    for (TraderSession* t : w.Traders) {
        // Accounts was just cleared, so a logged-in trader's Acct would dangle; AccountFor creates
        // a fresh account for its broker and user.
        if (t->LoggedIn) t->Acct = &AccountFor(w, t->BrokerID, t->UserID);
    }

    w.Instruments.clear();
    w.InstrumentIndex.clear();
    for (const DefaultInstrument& d : BuildDefaultInstruments(w.TradingDay)) {
        Instrument& ins = w.Instruments.emplace_back();
        ins.Info = d.Info;
        ins.LimitRatio = d.LimitRatio;
        const std::string_view exchange = Text(d.Info.ExchangeID);
        ins.SplitsToday = exchange == "SHFE" || exchange == "INE";
        InitMarket(w, ins, NearestTicks(ins, d.PreSettlementPrice));
        // The index holds positions in Instruments rather than pointers, so it stays valid as
        // emplace_back grows the vector.
        w.InstrumentIndex.emplace(ins.Info.InstrumentID, w.Instruments.size() - 1);
    }

    for (auto& q : w.FailNext) q.clear();
    for (auto& q : w.RejectNext) q.clear();
    for (auto& q : w.RspErrorNext) q.clear();
    for (auto& q : w.IgnoreNext) q.clear();
    for (auto& q : w.DropDuringNext) q.clear();
    w.StalledOrders = 0;
    w.UnreachableFronts.clear();
    w.Requests.clear();
    w.RequestCapacity = 65536;
    w.RequestsDropped = 0;
    g_quoteStamps.store(nullptr, std::memory_order_release);
    g_orderStamps.store(nullptr, std::memory_order_release);
    // The logs themselves are kept; only their counts go back to zero, after the global pointers
    // are cleared.
    for (StampLog* log : {w.QuoteLog, w.OrderLog}) {
        if (log) log->Count.store(0, std::memory_order_relaxed);
    }
    w.Loaded = true;
    // Runs after Loaded is set and the front list is emptied, so sessions whose fronts were
    // unreachable can connect again.
    ApplyReachability(w);
    w.TickerWake.notify_all();
}

void StartTicker(World& w) {
    // A second call, or a call during shutdown, starts nothing.
    if (w.Ticker.joinable() || w.Closing) return;
    w.Ticker = std::thread([&w] { TickerLoop(w); });
}

Account& AccountFor(World& w, const std::string& brokerID, const std::string& userID) {
    // The defaults replace the IDs only when both are empty; a single empty ID is used as is. A
    // repeated pair returns the existing account, and its IDs are filled only when it is first
    // created.
    const bool fallback = brokerID.empty() && userID.empty();
    const std::string broker = fallback ? kDefaultBrokerID : brokerID;
    const std::string user = fallback ? kDefaultUserID : userID;
    auto [it, fresh] = w.Accounts.try_emplace({broker, user});
    if (fresh) {
        it->second.BrokerID = broker;
        it->second.UserID = user;
    }
    return it->second;
}

// Returns the instrument's position in Instruments, or -1 for an unknown code.
std::ptrdiff_t FindInstrument(const World& w, std::string_view code) {
    const auto it = w.InstrumentIndex.find(std::string(code));
    return it == w.InstrumentIndex.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

// Each request kind has its own first-in-first-out queue of injected codes; one call takes at most
// one code, and 0 means no fault.
int TakeFault(std::array<std::deque<int>, kRequestKindCount>& faults, RequestKind kind) {
    auto& q = faults[static_cast<std::size_t>(kind)];
    if (q.empty()) return 0;
    const int code = q.front();
    q.pop_front();
    return code;
}

void RecordRequest(World& w, RequestKind kind, int requestID, int frontID, int sessionID,
                   std::int64_t entered, int result, RequestBody body) {
    // Once RequestCapacity records are held, later requests are only counted in RequestsDropped;
    // with the default of 65536, the 65537th request is the first one dropped.
    if (w.Requests.size() >= w.RequestCapacity) {
        ++w.RequestsDropped;
        return;
    }
    w.Requests.push_back(
        RequestRecord{kind, requestID, frontID, sessionID, entered, result, std::move(body)});
}

void ScheduleReconnect(World& w, SessionBase& s) {
    // A delay of zero or less leaves ReconnectAt at 0, which RunReconnects treats as nothing
    // scheduled; 3000 ms gives now plus 3,000,000,000 ns.
    s.ReconnectAt = w.ReconnectDelayMs > 0
                        ? orvalis::MonotonicNanos() + std::int64_t{w.ReconnectDelayMs} * 1'000'000
                        : 0;
    w.TickerWake.notify_all();
}

// Returns true while any disconnected session with a scheduled reconnect is still waiting, either
// not yet due or with an unreachable front.
bool RunReconnects(World& w) {
    const std::int64_t now = orvalis::MonotonicNanos();
    bool pending = false;
    auto run = [&](SessionBase& s) {
        if (s.ReconnectAt == 0 || s.Connected) return;
        const bool reachable = !s.Front.empty() && w.UnreachableFronts.count(s.Front) == 0;
        if (now < s.ReconnectAt || !reachable) {
            // An unreachable front is tried again at every turn until it is back.
            pending = true;
            return;
        }
        // Clearing Dropped makes the session eligible again for the automatic connect in
        // ApplyReachability.
        s.Dropped = false;
        s.Connect();
    };
    for (TraderSession* t : w.Traders) run(*t);
    for (MdSession* m : w.Mds) run(*m);
    return pending;
}

// A connected session whose front became unreachable is dropped with a read failure. A
// disconnected one reconnects here only if it was not dropped, its front is reachable and it
// already has a nonzero SessionID.
void ApplyReachability(World& w) {
    auto apply = [&](SessionBase& s) {
        const bool reachable = !s.Front.empty() && w.UnreachableFronts.count(s.Front) == 0;
        if (s.Connected && !reachable) {
            s.Drop(kReasonReadFailure);
        } else if (!s.Connected && !s.Dropped && reachable && s.SessionID != 0) {
            s.Connect();
        }
    };
    for (TraderSession* t : w.Traders) apply(*t);
    for (MdSession* m : w.Mds) apply(*m);
}

}  // namespace ctpsim::detail
