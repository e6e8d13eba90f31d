// The simulated world: instruments and their markets, accounts, orders, sessions, faults
// and records, shared by every API object and the control surface of the process.
//
// One World lives for the whole process. Its mutex guards every member below it; every
// function that takes a World& expects that mutex held (take it with Lock()). Nothing
// holding it ever calls an SPI callback: work for an API object is posted to the object's
// CallbackThread, so callbacks may call back into the world. Posting under the lock keeps
// each object's callbacks in the order the world produced them.
//
// Prices inside the world are whole numbers of ticks (int64); they become doubles only in
// the records handed out.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "book.h"
#include "calendar.h"
#include "clock.h"
#include "ctpsim.h"
#include "fill_model.h"
#include "funds.h"
#include "inferred_trades.h"
#include "latency_reader.h"
#include "queue_position.h"

namespace ctpsim::detail {

class TraderSession;
class MdSession;
class SessionBase;

// One side of an account's holding in one instrument. Total and Today count Lots (funds.h
// keeps them so). Frozen lots are held back by working close orders: FrozenToday and
// FrozenOlder by SHFE/INE closes of that part, FrozenAny by closes elsewhere.
struct Side {
    int Total = 0;
    int Today = 0;
    int FrozenToday = 0;
    int FrozenOlder = 0;
    int FrozenAny = 0;
    // Sums of OpenTicks x Lots over today's lots and over older lots, exact in integers: the
    // funds check of every open order reads the side's money, which must not walk its lots.
    std::int64_t TodayTickLots = 0;
    std::int64_t OlderTickLots = 0;
    std::deque<Lot> Lots;  // in the order opened; closes take from the front
    DayFlow TodayFlow;      // the day's trading of today's lots
    DayFlow OlderFlow;      // and of older lots
};

struct Holding {
    Side Long;
    Side Short;
};

struct Account {
    std::string BrokerID;
    std::string UserID;
    std::map<std::string, Holding> Holdings;  // by instrument code
    Funds Money;
    std::string Statement;     // of the last settlement, as the settlement query answers it
    std::string StatementDay;  // the trading day it settled
};

// One instrument's market, in ticks. BidLeft/AskLeft are the lots still available to fills
// at the best levels until the next market update renews them.
struct Market {
    std::int64_t PreSettlement = 0;
    std::int64_t Upper = 0;
    std::int64_t Lower = 0;
    std::int64_t Bid = 0;
    std::int64_t Ask = 0;
    std::int64_t Last = 0;
    std::int64_t Open = 0;
    std::int64_t High = 0;
    std::int64_t Low = 0;
    int BidVolume = 0;
    int AskVolume = 0;
    int BidLeft = 0;
    int AskLeft = 0;
    int Volume = 0;
    double Turnover = 0;
    double OpenInterest = 0;
    double PreOpenInterest = 0;
    Depth Deeper;  // levels 2 to 5, and a limit lock
};

struct Instrument {
    CThostFtdcInstrumentField Info{};
    double LimitRatio = 0.07;
    bool SplitsToday = false;  // SHFE and INE: today's and older lots are closed apart
    Market M;
    std::vector<std::size_t> Resting;  // working orders (indices into World::Orders), by time
    // The snapshot the exchange model saw last (exchange_model.h): a replay's points into its
    // journal, a live one's is Kept.
    const CThostFtdcDepthMarketDataField* Seen = nullptr;
    bool KeptSeen = false;  // the last one seen is Kept
    CThostFtdcDepthMarketDataField Kept{};
};

// Which part of a side a working close order holds back.
enum class Frozen : char { None, Today, Older, Any };

struct OrderEntry {
    CThostFtdcOrderField Rec{};
    std::size_t Instrument = 0;
    Account* Owner = nullptr;
    std::int64_t LimitTicks = 0;
    Frozen Part = Frozen::None;
    bool Working = false;
    double FrozenMargin = 0;  // held for the untraded lots of an open order
    double FrozenCommission = 0;
    // Resting under a queue model: lots ahead of it at its price (queue_position.h).
    bool Queued = false;
    std::int64_t Ahead = 0;
};

// Orders by the numbers that name them, not by text: a session's OrderRefs only grow (a new
// one must be above its last) and so do an exchange's OrderSysIDs, so each list is appended in
// order and a cancel finds its order by halving, with no key built or node allocated per order.
struct SessionOrders {
    int FrontID = 0;
    int SessionID = 0;
    std::vector<std::pair<std::int64_t, std::size_t>> ByRef;  // OrderRef's number, order
};
struct ExchangeOrders {
    std::string ExchangeID;
    std::vector<std::size_t> BySysNo;  // the order numbered k at [k - 1], or kNoOrder
};
inline constexpr std::size_t kNoOrder = static_cast<std::size_t>(-1);

// An order or a cancel on its way to the exchange (entry latency).
struct InFlight {
    orvalis::TimePoint Arrival = 0;
    TraderSession* From = nullptr;
    std::ptrdiff_t Instrument = 0;  // whose next snapshot it meets
    bool Cancel = false;
    CThostFtdcInputOrderField Order{};
    CThostFtdcInputOrderActionField Action{};
    int RequestID = 0;
    int RejectErrorID = 0;
};

// An answer on its way back to the engine (response latency).
struct HeldAnswer {
    orvalis::TimePoint Due = 0;
    TraderSession* To = nullptr;
    std::function<void()> Task;  // what the session's callback thread runs
};

// Preallocated latency stamps. Writers take a slot with one atomic add; nothing allocates.
struct StampLog {
    explicit StampLog(std::size_t capacity)
        : Slots(new std::atomic<std::int64_t>[capacity]()), Capacity(capacity) {}
    void Add(std::int64_t nanos) noexcept {
        const std::size_t i = Count.fetch_add(1, std::memory_order_relaxed);
        if (i < Capacity) Slots[i].store(nanos, std::memory_order_relaxed);
    }
    std::unique_ptr<std::atomic<std::int64_t>[]> Slots;
    std::size_t Capacity;
    std::atomic<std::size_t> Count{0};
};

// Read without the world's lock by the stamping paths.
extern std::atomic<StampLog*> g_quoteStamps;
extern std::atomic<StampLog*> g_orderStamps;

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Takes the lock; the first call loads the defaults.
    std::unique_lock<std::mutex> Lock();

    std::mutex Mutex;
    std::condition_variable TickerWake;
    bool Loaded = false;
    bool Closing = false;
    std::thread Ticker;

    std::string TradingDay;
    std::vector<Instrument> Instruments;
    std::unordered_map<std::string, std::size_t> InstrumentIndex;
    std::map<std::pair<std::string, std::string>, Account> Accounts;
    std::deque<OrderEntry> Orders;
    std::vector<SessionOrders> OrdersBySession;
    std::vector<ExchangeOrders> OrdersByExchange;

    std::vector<TraderSession*> Traders;  // started and not released, in start order
    std::vector<MdSession*> Mds;
    std::set<std::string> UnreachableFronts;
    std::map<std::string, int> FrontIDs;
    int NextSessionID = 100001;

    // Numbers do not repeat within a trading day: only StartTradingDay starts them again.
    std::map<std::string, std::int64_t> ExchangeOrderSeq;
    std::map<std::string, std::int64_t> ExchangeTradeSeq;
    std::int64_t BrokerOrderSeq = 0;

    std::array<std::deque<int>, kRequestKindCount> FailNext;
    std::array<std::deque<int>, kRequestKindCount> RejectNext;
    std::array<std::deque<int>, kRequestKindCount> RspErrorNext;    // ErrorIDs
    std::array<std::deque<int>, kRequestKindCount> IgnoreNext;      // 1 per request to ignore
    std::array<std::deque<int>, kRequestKindCount> DropDuringNext;  // records before the drop
    int StalledOrders = 0;  // accepted orders still to be left unanswered by the exchange

    bool AutoQuotes = true;
    bool Replaying = false;  // a replay is armed or runs: its snapshots are the only quotes
    int QuoteIntervalMs = 500;
    bool AutoMatching = true;
    int ShownSize = 0;
    std::mt19937_64 Rng;

    // The exchange model (exchange_model.h): the one in force (a replay's while it runs) and
    // the live sessions' (SetFillModel).
    FillModel Model;
    std::shared_ptr<const LatencyTable> Latency;  // Model's journal, read
    FillModel LiveModel;
    std::shared_ptr<const LatencyTable> LiveLatency;
    QueueDraw Draw;
    std::deque<InFlight> OnTheWay;     // by arrival, then sending order
    std::deque<HeldAnswer> Answers;   // by due time, then posting order
    std::uint64_t AnswersQueued = 0;  // order traffic queued to the sessions' threads so far

    std::vector<RequestRecord> Requests;
    std::size_t RequestCapacity = 65536;
    std::uint64_t RequestsDropped = 0;

    // Every stamp log made, kept until exit: a stamping thread may still hold a retired one.
    std::vector<std::unique_ptr<StampLog>> StampLogs;
    StampLog* QuoteLog = nullptr;  // the latest of each kind, read back even when disabled
    StampLog* OrderLog = nullptr;

    // Sessions, flow control, returns, trading hours, funds, book (see ctpsim.h).
    int ReconnectDelayMs = 3000;
    bool FlowControl = true;
    int QueriesPerSecond = 1;
    bool TradeBeforeOrder = false;
    bool CancelSubmittedReturn = true;
    bool ExchangeIDRequired = true;
    bool StaleFirstSnapshot = false;
    CalendarState Calendar;
    std::map<std::pair<std::string, std::string>, ProductFees> Fees;     // exchange, product
    std::deque<std::pair<const Account*, CThostFtdcTradeField>> Trades;  // the day's, in order
    std::map<std::pair<std::string, std::string>, std::int64_t> MaxOrderRefs;  // per account

    // Bursts queued and not yet delivered or dropped; guarded by BurstMutex, not Mutex.
    std::mutex BurstMutex;
    std::condition_variable BurstDone;
    std::int64_t BurstsPending = 0;
};

World& TheWorld();

// False once the world has been torn down at process exit.
bool WorldAlive() noexcept;

// The text GetApiVersion returns.
const char* ApiVersionText() noexcept;
void SetApiVersionText(const std::string& text);

// ---- Helpers for the world's owner files (lock held) ---------------------------------

void LoadDefaults(World& w);
void StartTicker(World& w);

// The account of a login (empty ids: the default account), made on demand.
Account& AccountFor(World& w, const std::string& brokerID, const std::string& userID);

// The index of a known instrument code, or -1.
std::ptrdiff_t FindInstrument(const World& w, std::string_view code);

// Takes the next queued fault of that kind, or 0.
int TakeFault(std::array<std::deque<int>, kRequestKindCount>& faults, RequestKind kind);

void RecordRequest(World& w, RequestKind kind, int requestID, int frontID, int sessionID,
                   std::int64_t entered, int result, RequestBody body);

// Connection events of a session (lock held).
void ApplyReachability(World& w);

// Automatic reconnection of a dropped session after the world's delay (lock held).
void ScheduleReconnect(World& w, SessionBase& s);
// Reconnects the sessions whose delay has passed; true while any is still pending.
bool RunReconnects(World& w);

// Sends OnRtnInstrumentStatus for every product whose phase changed (lock held).
void AnnouncePhases(World& w);

// Sends a session that just logged in the current phase of every product, as fronts do: a
// session hears only later changes otherwise. Nothing while trading hours are off (lock held).
void AnnouncePhasesTo(World& w, TraderSession& session);

}  // namespace ctpsim::detail
