// The control surface of the simulated front (ctpsim.h).
#include "ctpsim.h"
#include "replay.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "book.h"
#include "burst.h"
#include "calendar.h"
#include "clock.h"
#include "funds.h"
#include "default_instruments.h"
#include "exchange_model.h"
#include "market.h"
#include "matching.h"
#include "rsp_info.h"
#include "session.h"
#include "statement.h"
#include "text.h"
#include "world.h"

namespace ctpsim {

using namespace detail;

namespace {

// A replay's snapshots are the only quotes while it is armed or runs: the engine takes them
// on its own main loop, and a second sender would race that hand-over.
void RefuseDuringReplay(const World& w, const char* caller) {
    if (w.Replaying) {
        throw std::logic_error(std::string(caller) +
                               ": a replay is running, its snapshots are the only quotes");
    }
}

// Looks up an instrument by code and returns a reference into w.Instruments. FindInstrument gives
// a negative index for an unknown code, which becomes an invalid_argument naming the caller.
// Callers hold the world's lock while they use the reference, since SetInstruments swaps the whole
// list.
Instrument& Known(World& w, const std::string& code, const char* caller) {
    const std::ptrdiff_t i = FindInstrument(w, code);
    if (i < 0) throw std::invalid_argument(std::string(caller) + ": unknown instrument " + code);
    return w.Instruments[static_cast<std::size_t>(i)];
}

// Turns the enum into an index for the per-kind fault lists (FailNext, RejectNext and the rest).
// Any value outside 0..kRequestKindCount-1, for instance one cast from a stray int, throws instead
// of indexing past those arrays.
std::size_t KindIndex(RequestKind kind, const char* caller) {
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= kRequestKindCount) {
        throw std::invalid_argument(std::string(caller) + ": unknown request kind " +
                                    std::to_string(k));
    }
    return static_cast<std::size_t>(k);
}

// SessionKind::Any is a wildcard that matches trader and market-data sessions alike; any other
// kind must match exactly.
bool KindMatches(SessionKind wanted, SessionKind kind) {
    return wanted == SessionKind::Any || wanted == kind;
}

// A session with no front address never counts as reachable, and neither does one whose front was
// marked unreachable by SetFrontReachable.
bool Reachable(const World& w, const SessionBase& s) {
    return !s.Front.empty() && w.UnreachableFronts.count(s.Front) == 0;
}

// Visits trader sessions first, then market-data sessions, keeping those of the wanted kind. An
// empty address matches every front; otherwise the front must equal it exactly.
template <class F>
void ForSessions(World& w, SessionKind kind, const std::string& address, F&& f) {
    auto visit = [&](SessionBase& s) {
        if (KindMatches(kind, s.Kind) && (address.empty() || address == s.Front)) f(s);
    };
    for (TraderSession* t : w.Traders) visit(*t);
    for (MdSession* m : w.Mds) visit(*m);
}

// The trading sessions an injected return goes to.
template <class F>
int ForTargets(World& w, std::string_view broker, std::string_view investor, int frontID,
               int sessionID, F&& f) {
    // Counts the logged-in trading sessions handed to f, which is what the Inject calls return.
    int reached = 0;
    for (TraderSession* t : w.Traders) {
        if (!t->LoggedIn) continue;
        // A nonzero front or session ID takes precedence: both must then match, and broker and
        // investor are ignored. With both IDs zero the record's broker and investor select the
        // sessions, and with those empty too every logged-in session is reached.
        if (frontID != 0 || sessionID != 0) {
            if (t->FrontID != frontID || t->SessionID != sessionID) continue;
        } else if (!broker.empty() || !investor.empty()) {
            // The record's InvestorID is compared with the account's UserID. A session with no
            // account is skipped whenever a broker or investor is given.
            if (t->Acct == nullptr || t->Acct->BrokerID != broker || t->Acct->UserID != investor) {
                continue;
            }
        }
        f(*t);
        ++reached;
    }
    return reached;
}

// Only the shape is checked, eight ASCII digits, with no calendar check on the digits.
bool IsDayText(const std::string& day) {
    return day.size() == 8 && std::all_of(day.begin(), day.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c));
           });
}

// Only the HH:MM:SS shape is checked: digits in six places and colons at 2 and 5. The values of
// hours, minutes and seconds are not range-checked.
void CheckTimeText(const std::string& text) {
    const bool ok = text.size() == 8 && text[2] == ':' && text[5] == ':' &&
                    std::isdigit(static_cast<unsigned char>(text[0])) &&
                    std::isdigit(static_cast<unsigned char>(text[1])) &&
                    std::isdigit(static_cast<unsigned char>(text[3])) &&
                    std::isdigit(static_cast<unsigned char>(text[4])) &&
                    std::isdigit(static_cast<unsigned char>(text[6])) &&
                    std::isdigit(static_cast<unsigned char>(text[7]));
    if (!ok) throw std::invalid_argument("PushQuote: UpdateTime is not HH:MM:SS: " + text);
}

// Reuses the kept log when its capacity is unchanged. Otherwise a new log is appended to
// w.StampLogs and kept is repointed at it. Earlier logs stay owned by the world, so a pointer
// already loaded from the global stamp atomics still refers to live memory. Either way the count
// restarts at zero.
StampLog* PrepareLog(World& w, StampLog*& kept, std::size_t capacity) {
    if (kept == nullptr || kept->Capacity != capacity) {
        w.StampLogs.push_back(std::make_unique<StampLog>(capacity));
        kept = w.StampLogs.back().get();
    }
    kept->Count.store(0, std::memory_order_relaxed);
    return kept;
}

// A null log, meaning stamps were never enabled, yields an empty list.
std::vector<std::int64_t> ReadLog(const StampLog* log) {
    std::vector<std::int64_t> out;
    if (log == nullptr) return out;
    // Count can exceed Capacity, so only the slots that exist are read. For example, a count of 12
    // in a log of capacity 10 returns 10 stamps.
    const std::size_t n = std::min(log->Count.load(std::memory_order_acquire), log->Capacity);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(log->Slots[i].load(std::memory_order_relaxed));
    return out;
}

}  // namespace

// Stops any replay and clears error texts before taking the world's lock, as the notes on the next
// two lines require. LoadDefaults then rebuilds the world under that lock.
void Reset() {
    StopReplay();  // takes the replay's lock only, never inside the world's
    ClearErrorTexts();  // takes the texts' lock only, never inside the world's
    World& w = TheWorld();
    auto lock = w.Lock();
    LoadDefaults(w);
}

void SetTradingDay(const std::string& day) {
    if (!IsDayText(day)) throw std::invalid_argument("SetTradingDay: not yyyyMMdd: " + day);
    World& w = TheWorld();
    auto lock = w.Lock();
    w.TradingDay = day;
}

std::string GetTradingDay() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return w.TradingDay;
}

void StartTradingDay(const std::string& day,
                     const std::map<std::string, double>& settlementPrices) {
    // The day is validated before the lock is taken, and a restart into the current day is
    // refused.
    if (!IsDayText(day)) throw std::invalid_argument("StartTradingDay: not yyyyMMdd: " + day);
    World& w = TheWorld();
    auto lock = w.Lock();
    if (day == w.TradingDay) {
        throw std::invalid_argument("StartTradingDay: " + day + " is the current trading day");
    }
    // Each instrument settles at its last price unless the map names it. Entries are indexed in
    // the same order as w.Instruments.
    std::vector<std::int64_t> settle;
    for (const Instrument& ins : w.Instruments) settle.push_back(ins.M.Last);
    for (const auto& [code, price] : settlementPrices) {
        Instrument& ins = Known(w, code, "StartTradingDay");
        // The test is written as !(price > 0) so that NaN is rejected along with zero and
        // negatives.
        if (!(price > 0)) {
            throw std::invalid_argument("StartTradingDay: settlement price of " + code +
                                        " must be positive");
        }
        // The instrument's position in the vector is recovered by pointer difference from the
        // reference Known returned, and the price is stored in ticks.
        settle[static_cast<std::size_t>(&ins - w.Instruments.data())] = NearestTicks(ins, price);
    }
    // The fronts restart: nobody is connected across the change of day.
    ForSessions(w, SessionKind::Any, "", [&](SessionBase& s) {
        if (!s.Connected) return;
        s.Dropped = true;
        s.Drop(kReasonReadFailure);
        ScheduleReconnect(w, s);
    });
    // Once the sessions are dropped, the day's orders are forgotten and accounts are settled at
    // the chosen prices. Each market is then reinitialised around its settlement price, and the
    // day's trades, the exchange and broker sequences, and the per-session highest order
    // references all restart.
    ForgetOrders(w);
    SettleAccounts(w, settle);
    for (std::size_t i = 0; i < w.Instruments.size(); ++i) {
        InitMarket(w, w.Instruments[i], settle[i]);
    }
    w.Trades.clear();
    w.ExchangeOrderSeq.clear();
    w.ExchangeTradeSeq.clear();
    w.BrokerOrderSeq = 0;
    w.MaxOrderRefs.clear();
    w.TradingDay = day;
}

void SetApiVersion(const std::string& version) {
    // Versions longer than 63 characters are refused before the lock is taken.
    if (version.size() > 63) {
        throw std::invalid_argument("SetApiVersion: longer than 63 characters: " + version);
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    SetApiVersionText(version);
}

CThostFtdcInstrumentField MakeInstrument(const InstrumentSpec& spec) {
    // The InstrumentID must be non-empty and at most 80 characters, and the ExchangeID at most 8.
    // PriceTick is tested with !(> 0), so NaN is refused too.
    if (spec.InstrumentID.empty() || spec.InstrumentID.size() > 80) {
        throw std::invalid_argument("MakeInstrument: bad InstrumentID '" + spec.InstrumentID + "'");
    }
    if (spec.ExchangeID.size() > 8) {
        throw std::invalid_argument("MakeInstrument: bad ExchangeID '" + spec.ExchangeID + "'");
    }
    if (!(spec.PriceTick > 0) || spec.VolumeMultiple <= 0) {
        throw std::invalid_argument("MakeInstrument: PriceTick and VolumeMultiple of " +
                                    spec.InstrumentID + " must be positive");
    }
    return FuturesRecord(spec.InstrumentID, spec.ExchangeID, spec.PriceTick, spec.VolumeMultiple);
}

// The trading day is copied under the lock, and the lock is released before the default list is
// built from it.
std::vector<CThostFtdcInstrumentField> DefaultInstruments() {
    World& w = TheWorld();
    std::string day;
    {
        auto lock = w.Lock();
        day = w.TradingDay;
    }
    std::vector<CThostFtdcInstrumentField> out;
    for (const DefaultInstrument& d : BuildDefaultInstruments(day)) out.push_back(d.Info);
    return out;
}

// Builds the whole new list first, so any throw leaves the current instruments and index
// untouched. The lists are swapped in only after ForgetOrders has run.
void SetInstruments(const std::vector<CThostFtdcInstrumentField>& instruments) {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<Instrument> list;
    std::unordered_map<std::string, std::size_t> index;
    for (const CThostFtdcInstrumentField& rec : instruments) {
        Instrument ins;
        ins.Info = rec;
        // The last byte of each text field is forced to zero, so a record without a terminator
        // still yields a bounded string.
        ins.Info.InstrumentID[sizeof ins.Info.InstrumentID - 1] = 0;
        ins.Info.ExchangeID[sizeof ins.Info.ExchangeID - 1] = 0;
        const std::string code = ins.Info.InstrumentID;
        if (code.empty()) throw std::invalid_argument("SetInstruments: empty InstrumentID");
        if (!(rec.PriceTick > 0)) {
            throw std::invalid_argument("SetInstruments: PriceTick of " + code +
                                        " must be positive");
        }
        // The index maps each code to its position in the new list, and a code seen twice throws.
        if (!index.emplace(code, list.size()).second) {
            throw std::invalid_argument("SetInstruments: duplicate instrument " + code);
        }
        // Known products supply a price and a limit ratio through KnownProduct. For any other
        // product the market starts at 1000 ticks, for example 200.0 with a tick of 0.2, and the
        // ratio stays at 0.07 unless KnownProduct changed it.
        double price = 0, ratio = 0.07;
        if (!KnownProduct(ins.Info, price, ratio)) price = 1000 * rec.PriceTick;
        ins.LimitRatio = ratio;
        const std::string_view exchange = Text(ins.Info.ExchangeID);
        // Only SHFE and INE instruments are marked as splitting today's lots from older ones.
        ins.SplitsToday = exchange == "SHFE" || exchange == "INE";
        InitMarket(w, ins, NearestTicks(ins, price));
        list.push_back(std::move(ins));
    }
    ForgetOrders(w);
    w.Instruments.swap(list);
    w.InstrumentIndex.swap(index);
}

std::vector<CThostFtdcInstrumentField> GetInstruments() {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<CThostFtdcInstrumentField> out;
    out.reserve(w.Instruments.size());
    for (const Instrument& ins : w.Instruments) out.push_back(ins.Info);
    return out;
}

// Every price is converted back from ticks with PriceOf. Volumes, turnover and open interest are
// copied as held.
MarketState GetMarket(const std::string& instrumentID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    const Instrument& ins = Known(w, instrumentID, "GetMarket");
    const Market& m = ins.M;
    MarketState s;
    s.InstrumentID = instrumentID;
    s.PreSettlementPrice = PriceOf(ins, m.PreSettlement);
    s.LastPrice = PriceOf(ins, m.Last);
    s.BidPrice1 = PriceOf(ins, m.Bid);
    s.AskPrice1 = PriceOf(ins, m.Ask);
    s.BidVolume1 = m.BidVolume;
    s.AskVolume1 = m.AskVolume;
    s.UpperLimitPrice = PriceOf(ins, m.Upper);
    s.LowerLimitPrice = PriceOf(ins, m.Lower);
    s.OpenPrice = PriceOf(ins, m.Open);
    s.HighestPrice = PriceOf(ins, m.High);
    s.LowestPrice = PriceOf(ins, m.Low);
    s.Volume = m.Volume;
    s.Turnover = m.Turnover;
    s.OpenInterest = m.OpenInterest;
    return s;
}

// Refuses a non-positive or NaN price. Otherwise the market is reinitialised around the new
// settlement, and resting orders are matched against the new book.
void SetPreSettlementPrice(const std::string& instrumentID, double price) {
    World& w = TheWorld();
    auto lock = w.Lock();
    Instrument& ins = Known(w, instrumentID, "SetPreSettlementPrice");
    if (!(price > 0)) {
        throw std::invalid_argument("SetPreSettlementPrice: price of " + instrumentID +
                                    " must be positive");
    }
    InitMarket(w, ins, NearestTicks(ins, price));
    MatchResting(w, static_cast<std::size_t>(&ins - w.Instruments.data()));
}

// Lock is cleared, so a LockLimit ends here. Every price is snapped to the nearest tick, and the
// remaining sizes BidLeft and AskLeft are refilled to the level volumes given.
void SetMarket(const MarketState& state) {
    World& w = TheWorld();
    auto lock = w.Lock();
    Instrument& ins = Known(w, state.InstrumentID, "SetMarket");
    Market& m = ins.M;
    m.Deeper.Lock = 0;
    m.PreSettlement = NearestTicks(ins, state.PreSettlementPrice);
    m.Last = NearestTicks(ins, state.LastPrice);
    m.Bid = NearestTicks(ins, state.BidPrice1);
    m.Ask = NearestTicks(ins, state.AskPrice1);
    m.BidVolume = m.BidLeft = state.BidVolume1;
    m.AskVolume = m.AskLeft = state.AskVolume1;
    m.Upper = NearestTicks(ins, state.UpperLimitPrice);
    m.Lower = NearestTicks(ins, state.LowerLimitPrice);
    m.Open = NearestTicks(ins, state.OpenPrice);
    m.High = NearestTicks(ins, state.HighestPrice);
    m.Low = NearestTicks(ins, state.LowestPrice);
    m.Volume = state.Volume;
    m.Turnover = state.Turnover;
    m.OpenInterest = state.OpenInterest;
    MatchResting(w, static_cast<std::size_t>(&ins - w.Instruments.data()));
}

void SetRandomSeed(std::uint64_t seed) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Rng.seed(seed);
}

// Requires 0 <= today <= total on each side. For example, Long 5 with LongToday 7 throws. The
// check runs before the lock is taken.
void SetPosition(const std::string& brokerID, const std::string& userID, const AccountPosition& p) {
    if (p.InstrumentID.empty() || p.LongToday < 0 || p.LongToday > p.Long || p.ShortToday < 0 ||
        p.ShortToday > p.Short) {
        throw std::invalid_argument("SetPosition: need 0 <= today <= total on each side, got " +
                                    p.InstrumentID + " Long " + std::to_string(p.Long) + "/" +
                                    std::to_string(p.LongToday) + " Short " +
                                    std::to_string(p.Short) + "/" + std::to_string(p.ShortToday));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    // The holding is created on demand. An instrument the world does not list gets a previous
    // settlement of 0 for its older lots.
    Holding& h = AccountFor(w, brokerID, userID).Holdings[p.InstrumentID];
    const std::ptrdiff_t i = FindInstrument(w, p.InstrumentID);
    const std::int64_t pre = i < 0 ? 0 : w.Instruments[static_cast<std::size_t>(i)].M.PreSettlement;
    ResetLots(h.Long, p.Long, p.LongToday, pre);
    ResetLots(h.Short, p.Short, p.ShortToday, pre);
}

std::vector<AccountPosition> GetPositions(const std::string& brokerID, const std::string& userID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<AccountPosition> out;
    // Holdings with no lots on either side are left out of the answer.
    for (const auto& [code, h] : AccountFor(w, brokerID, userID).Holdings) {
        if (h.Long.Total == 0 && h.Long.Today == 0 && h.Short.Total == 0 && h.Short.Today == 0) {
            continue;
        }
        out.push_back({code, h.Long.Total, h.Long.Today, h.Short.Total, h.Short.Today});
    }
    return out;
}

std::vector<CThostFtdcOrderField> GetOrders() {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<CThostFtdcOrderField> out;
    out.reserve(w.Orders.size());
    for (const OrderEntry& o : w.Orders) out.push_back(o.Rec);
    return out;
}

// Code 0 would mean success, so it is refused. Each call appends one more code to the kind's list,
// and several calls set up several failures.
void FailNextRequest(RequestKind kind, int code) {
    const std::size_t k = KindIndex(kind, "FailNextRequest");
    if (code == 0) throw std::invalid_argument("FailNextRequest: code 0 is success");
    World& w = TheWorld();
    auto lock = w.Lock();
    w.FailNext[k].push_back(code);
}

void RejectNextAnswer(RequestKind kind, int errorId) {
    const std::size_t k = KindIndex(kind, "RejectNextAnswer");
    if (errorId == 0) throw std::invalid_argument("RejectNextAnswer: ErrorID 0 is success");
    World& w = TheWorld();
    auto lock = w.Lock();
    w.RejectNext[k].push_back(errorId);
}

void RspErrorNextRequest(RequestKind kind, int errorId) {
    const std::size_t k = KindIndex(kind, "RspErrorNextRequest");
    if (errorId == 0) throw std::invalid_argument("RspErrorNextRequest: ErrorID 0 is success");
    World& w = TheWorld();
    auto lock = w.Lock();
    w.RspErrorNext[k].push_back(errorId);
}

// Pushes a plain 1 as the marker, since an entry of 0 would read as no fault.
void IgnoreNextRequest(RequestKind kind) {
    const std::size_t k = KindIndex(kind, "IgnoreNextRequest");
    World& w = TheWorld();
    auto lock = w.Lock();
    w.IgnoreNext[k].push_back(1);
}

// Counts up, so several calls stall that many orders.
void StallNextOrder() {
    World& w = TheWorld();
    auto lock = w.Lock();
    ++w.StalledOrders;
}

void DropDuringNextAnswer(RequestKind kind, int records) {
    const std::size_t k = KindIndex(kind, "DropDuringNextAnswer");
    if (records < 0) {
        throw std::invalid_argument("DropDuringNextAnswer: negative record count " +
                                    std::to_string(records));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    // Stored one above the count: TakeFault reads 0 as no fault.
    w.DropDuringNext[k].push_back(records + 1);
}

// After the set of unreachable fronts changes, ApplyReachability updates the sessions to match it.
void SetFrontReachable(const std::string& address, bool reachable) {
    if (address.empty()) throw std::invalid_argument("SetFrontReachable: empty address");
    World& w = TheWorld();
    auto lock = w.Lock();
    if (reachable) {
        w.UnreachableFronts.erase(address);
    } else {
        w.UnreachableFronts.insert(address);
    }
    ApplyReachability(w);
}

// Only connected sessions are dropped and counted. Dropped is set before Drop runs, and a
// reconnect is scheduled for each one.
int Disconnect(SessionKind kind, int reason, const std::string& address) {
    World& w = TheWorld();
    auto lock = w.Lock();
    int dropped = 0;
    ForSessions(w, kind, address, [&](SessionBase& s) {
        if (!s.Connected) return;
        s.Dropped = true;
        s.Drop(reason);
        ScheduleReconnect(w, s);
        ++dropped;
    });
    return dropped;
}

// Only sessions dropped by Disconnect or StartTradingDay are considered. Dropped is cleared even
// when the front is unreachable, but only reachable, unconnected sessions connect now and are
// counted.
int Reconnect(SessionKind kind, const std::string& address) {
    World& w = TheWorld();
    auto lock = w.Lock();
    int connected = 0;
    ForSessions(w, kind, address, [&](SessionBase& s) {
        if (!s.Dropped) return;
        s.Dropped = false;
        if (!s.Connected && Reachable(w, s)) {
            s.Connect();
            ++connected;
        }
    });
    return connected;
}

// The interval is checked even when turning quotes off. Turning them on is refused during a
// replay, while turning them off is always allowed. The ticker is woken so the new setting takes
// effect without waiting out the old interval.
void SetAutoQuotes(bool on, int intervalMs) {
    if (intervalMs < 1) {
        throw std::invalid_argument("SetAutoQuotes: interval must be at least 1 ms, got " +
                                    std::to_string(intervalMs));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    if (on) RefuseDuringReplay(w, "SetAutoQuotes");
    w.AutoQuotes = on;
    w.QuoteIntervalMs = intervalMs;
    w.TickerWake.notify_all();
}

// Field formats are checked before the lock is taken. An update that gives no price but sets Step
// lets StepMarket move the market instead.
int PushQuote(const QuoteUpdate& u) {
    if (!u.UpdateTime.empty()) CheckTimeText(u.UpdateTime);
    if (u.UpdateMillisec && (*u.UpdateMillisec < 0 || *u.UpdateMillisec > 999)) {
        throw std::invalid_argument("PushQuote: UpdateMillisec out of 0..999: " +
                                    std::to_string(*u.UpdateMillisec));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    RefuseDuringReplay(w, "PushQuote");
    Instrument& ins = Known(w, u.InstrumentID, "PushQuote");
    const std::size_t index = static_cast<std::size_t>(&ins - w.Instruments.data());
    Market& m = ins.M;
    const bool priced = u.LastPrice || u.BidPrice1 || u.AskPrice1;
    if (!priced && u.Step) StepMarket(w, ins);
    if (u.LastPrice) m.Last = NearestTicks(ins, *u.LastPrice);
    if (u.BidPrice1) m.Bid = NearestTicks(ins, *u.BidPrice1);
    if (u.AskPrice1) m.Ask = NearestTicks(ins, *u.AskPrice1);
    // A missing side is derived one tick from the given price. For example, a last price of 3500.0
    // with a tick of 0.2 puts the bid at 3500.0 and the ask at 3500.2. A bid alone sets the ask
    // one tick higher, and an ask alone sets the bid one tick lower.
    if (u.LastPrice && !u.BidPrice1 && !u.AskPrice1) {
        m.Bid = m.Last;
        m.Ask = m.Last + 1;
    } else if (u.BidPrice1 && !u.AskPrice1) {
        m.Ask = m.Bid + 1;
    } else if (u.AskPrice1 && !u.BidPrice1) {
        m.Bid = m.Ask - 1;
    }
    // An open of 0 means no open yet, so the first last price sets the open, high and low
    // together. High and low follow only the last price, not bid or ask.
    if (u.LastPrice && m.Open == 0) m.Open = m.High = m.Low = m.Last;
    if (u.LastPrice) {
        m.High = std::max(m.High, m.Last);
        m.Low = std::min(m.Low, m.Last);
    }
    RenewLevels(w, ins);
    // Volumes given in the update are applied after RenewLevels, so they take precedence over
    // whatever it set.
    if (u.BidVolume1) m.BidVolume = m.BidLeft = *u.BidVolume1;
    if (u.AskVolume1) m.AskVolume = m.AskLeft = *u.AskVolume1;
    if (u.Volume) m.Volume = *u.Volume;
    if (u.OpenInterest) m.OpenInterest = *u.OpenInterest;
    MatchResting(w, index);

    // The snapshot is built after matching, so it reflects any fills. An explicit UpdateTime or
    // UpdateMillisec replaces the clock's values, and it is posted only to logged-in sessions
    // subscribed to this code.
    CThostFtdcDepthMarketDataField snapshot;
    FillSnapshot(w, ins, orvalis::BeijingNow(), snapshot);
    if (!u.UpdateTime.empty()) CopyText(snapshot.UpdateTime, u.UpdateTime);
    if (u.UpdateMillisec) snapshot.UpdateMillisec = *u.UpdateMillisec;
    int reached = 0;
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn || s->Subscribed.count(u.InstrumentID) == 0) continue;
        s->PostQuotes({snapshot});
        ++reached;
    }
    return reached;
}

// The record is sent as given to every logged-in market-data session, whatever it subscribes to.
// The world's market state does not change.
int PushQuoteRecord(const CThostFtdcDepthMarketDataField& record) {
    World& w = TheWorld();
    auto lock = w.Lock();
    RefuseDuringReplay(w, "PushQuoteRecord");
    int reached = 0;
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn) continue;
        s->PostQuotes({record});
        ++reached;
    }
    return reached;
}

std::int64_t PushQuoteBurst(const std::vector<std::string>& codes, std::int64_t count) {
    World& w = TheWorld();
    auto lock = w.Lock();
    RefuseDuringReplay(w, "PushQuoteBurst");
    return QueueBursts(w, codes, count);
}

// Waits on BurstMutex, not the world's lock, until no bursts are pending. A negative timeout waits
// zero. The result is false if the bursts did not finish in time.
bool WaitQuoteBursts(int timeoutMs) {
    World& w = TheWorld();
    std::unique_lock lock(w.BurstMutex);
    return w.BurstDone.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&w] { return w.BurstsPending == 0; });
}

bool WaitCallbacks(int timeoutMs) {
    // A mark queued behind what each API object's thread has queued so far; it is uncounted
    // when destroyed, once it has run or been dropped by a Release.
    struct Marks {
        std::atomic<int> Left{1};  // 1: ours, until every mark is queued
        std::mutex Mutex;
        std::condition_variable Gone;
        void Uncount() {
            // Only the call that brings Left to zero notifies. It does so under Mutex, so the
            // waiter cannot miss the signal between testing its predicate and sleeping.
            if (Left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            std::lock_guard lock(Mutex);
            Gone.notify_all();
        }
    };
    struct Mark {
        explicit Mark(std::shared_ptr<Marks> of) : Of(std::move(of)) {}
        ~Mark() { Of->Uncount(); }
        std::shared_ptr<Marks> Of;
    };
    // The counter is shared, so marks that run after a timed-out wait has returned still touch
    // live memory.
    const auto marks = std::make_shared<Marks>();
    {
        World& w = TheWorld();
        auto lock = w.Lock();
        const auto queue = [&marks](CallbackThread& thread) {
            // The count is raised before posting, so a mark that runs at once cannot bring Left to
            // zero while others are still being queued.
            marks->Left.fetch_add(1, std::memory_order_acq_rel);
            // The lambda owns the Mark. Destroying the lambda, after it runs or when it is
            // discarded, uncounts it.
            thread.Post([mark = std::make_shared<Mark>(marks)] {});
        };
        for (TraderSession* s : w.Traders) queue(s->Thread);
        for (MdSession* s : w.Mds) queue(s->Thread);
    }
    // Gives up the initial count only once every thread has a mark queued. With no sessions at
    // all, this brings Left to zero and the wait returns true at once.
    marks->Uncount();
    std::unique_lock lock(marks->Mutex);
    return marks->Gone.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&marks] { return marks->Left.load() == 0; });
}

// Switching matching on sweeps every instrument's resting orders against the current book.
void SetAutoMatching(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.AutoMatching = on;
    if (on) {
        for (std::size_t i = 0; i < w.Instruments.size(); ++i) MatchResting(w, i);
    }
}

// The model is checked before the lock is taken. It is always stored as the live model, but it is
// applied only when no replay is running.
void SetFillModel(const FillModel& model) {
    std::shared_ptr<const LatencyTable> latency = CheckFillModel(model, "SetFillModel");
    World& w = TheWorld();
    auto lock = w.Lock();
    w.LiveModel = model;
    w.LiveLatency = latency;
    if (!w.Replaying) UseModel(w, model, std::move(latency));
    w.TickerWake.notify_all();
}

FillModel GetFillModel() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return w.LiveModel;
}

// Zero is allowed. Every instrument's levels are renewed at once with the new size.
void SetShownSize(int lots) {
    if (lots < 0) {
        throw std::invalid_argument("SetShownSize: negative size " + std::to_string(lots));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.ShownSize = lots;
    for (Instrument& ins : w.Instruments) RenewLevels(w, ins);
}

// The broker and investor used to pick sessions come from the record itself.
int InjectOrderReturn(const CThostFtdcOrderField& order, int frontID, int sessionID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    return ForTargets(w, Text(order.BrokerID), Text(order.InvestorID), frontID, sessionID,
                      [&](TraderSession& t) { t.PostRtnOrder(order); });
}

int InjectTradeReturn(const CThostFtdcTradeField& trade, int frontID, int sessionID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    return ForTargets(w, Text(trade.BrokerID), Text(trade.InvestorID), frontID, sessionID,
                      [&](TraderSession& t) { t.PostRtnTrade(trade); });
}

// Trader sessions are listed first, then market-data sessions.
std::vector<SessionInfo> Sessions() {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<SessionInfo> out;
    auto add = [&](const SessionBase& s) {
        out.push_back({s.Kind, s.Front, s.FrontID, s.SessionID, s.Connected, s.LoggedIn, s.BrokerID,
                       s.UserID});
    };
    for (const TraderSession* t : w.Traders) add(*t);
    for (const MdSession* m : w.Mds) add(*m);
    return out;
}

std::vector<RequestRecord> Requests() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return w.Requests;
}

// Clearing the log also resets the count of dropped requests.
void ClearRequests() {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Requests.clear();
    w.RequestsDropped = 0;
}

void SetRequestCapacity(std::size_t capacity) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.RequestCapacity = capacity;
}

std::uint64_t RequestsDropped() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return w.RequestsDropped;
}

// A capacity of 0 switches stamps off. Otherwise both logs are reset and published through the
// global atomics with release ordering.
void EnableStamps(std::size_t capacity) {
    if (capacity == 0) return DisableStamps();
    World& w = TheWorld();
    auto lock = w.Lock();
    g_quoteStamps.store(PrepareLog(w, w.QuoteLog, capacity), std::memory_order_release);
    g_orderStamps.store(PrepareLog(w, w.OrderLog, capacity), std::memory_order_release);
}

void DisableStamps() {
    World& w = TheWorld();
    auto lock = w.Lock();
    g_quoteStamps.store(nullptr, std::memory_order_release);
    g_orderStamps.store(nullptr, std::memory_order_release);
}

std::vector<std::int64_t> QuoteStamps() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return ReadLog(w.QuoteLog);
}

std::vector<std::int64_t> OrderStamps() {
    World& w = TheWorld();
    auto lock = w.Lock();
    return ReadLog(w.OrderLog);
}

void SetReconnectDelay(int delayMs) {
    if (delayMs < 0) {
        throw std::invalid_argument("SetReconnectDelay: negative delay " + std::to_string(delayMs));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.ReconnectDelayMs = delayMs;
}

// The rate is checked even when flow control is turned off.
void SetQueryFlowControl(bool on, int perSecond) {
    if (perSecond < 1) {
        throw std::invalid_argument("SetQueryFlowControl: at least one query a second, got " +
                                    std::to_string(perSecond));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.FlowControl = on;
    w.QueriesPerSecond = perSecond;
}

void SetTradeBeforeOrder(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.TradeBeforeOrder = on;
}

void SetExchangeIDRequired(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.ExchangeIDRequired = on;
}

void SetCancelSubmittedReturn(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.CancelSubmittedReturn = on;
}

// Clearing the last announced phases makes AnnouncePhases announce every phase afresh when hours
// are turned on.
void SetTradingHours(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Calendar.On = on;
    w.Calendar.Last.clear();
    if (on) AnnouncePhases(w);
    w.TickerWake.notify_all();
}

// An empty string clears the simulated clock, leaving Clock at 0 and ClockSet false. Any other
// text must parse as 'yyyyMMdd HH:MM:SS'.
void SetSimulatedClock(const std::string& beijing) {
    orvalis::TimePoint t = 0;
    if (!beijing.empty() && !ParseClock(beijing, t)) {
        throw std::invalid_argument("SetSimulatedClock: not 'yyyyMMdd HH:MM:SS': " + beijing);
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Calendar.ClockSet = !beijing.empty();
    w.Calendar.Clock = t;
    if (w.Calendar.On) AnnouncePhases(w);
    // Orders resting through a call auction meet the book once trading runs.
    for (std::size_t i = 0; i < w.Instruments.size(); ++i) {
        if (PhaseNow(w.Calendar, w.Instruments[i].Info) == THOST_FTDC_IS_Continous) {
            MatchResting(w, i);
        }
    }
}

// Every day is parsed before the lock is taken, so one bad entry leaves the holiday list
// unchanged.
void SetHolidays(const std::vector<std::string>& days) {
    std::vector<std::int64_t> indexes;
    for (const std::string& day : days) {
        std::int64_t index = 0;
        if (!orvalis::ParseDate(day, index)) {
            throw std::invalid_argument("SetHolidays: not yyyyMMdd: " + day);
        }
        indexes.push_back(index);
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Calendar.Days.SetHolidays(std::move(indexes));
    if (w.Calendar.On) AnnouncePhases(w);
}

char InstrumentPhase(const std::string& instrumentID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    return PhaseNow(w.Calendar, Known(w, instrumentID, "InstrumentPhase").Info);
}

// Sets the starting balance and clears deposits and withdrawals. The test !(balance >= 0) also
// refuses NaN.
void SetFunds(const std::string& brokerID, const std::string& userID, double balance) {
    if (!(balance >= 0)) {
        throw std::invalid_argument("SetFunds: balance must not be negative, got " +
                                    std::to_string(balance));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    Funds& f = AccountFor(w, brokerID, userID).Money;
    f.PreBalance = balance;
    f.Deposit = f.Withdraw = 0;
}

void Deposit(const std::string& brokerID, const std::string& userID, double amount) {
    if (!std::isfinite(amount)) {
        throw std::invalid_argument("Deposit: amount must be a number, got " +
                                    std::to_string(amount));
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    Account& a = AccountFor(w, brokerID, userID);
    // A negative amount is a withdrawal, bounded by the available money. For example, -500 with
    // 800 available adds 500 to Withdraw, while -900 throws.
    if (amount >= 0) {
        a.Money.Deposit += amount;
        return;
    }
    const double available = AccountRecord(w, a).Available;
    if (-amount > available) {
        throw std::invalid_argument("Deposit: withdrawal of " + std::to_string(-amount) +
                                    " beyond the available " + std::to_string(available));
    }
    a.Money.Withdraw -= amount;
}

void SetProductFees(const std::string& exchangeID, const std::string& productID, double marginRate,
                    double commissionPerLot, double shortMarginRate) {
    // A negative short margin rate means the same rate as the long side. For example, (0.1, 5, -1)
    // stores 0.1 for both sides and 5 per lot.
    if (shortMarginRate < 0) shortMarginRate = marginRate;
    if (!(marginRate >= 0 && marginRate <= 1) || !(shortMarginRate <= 1) ||
        !(commissionPerLot >= 0)) {
        throw std::invalid_argument("SetProductFees: " + exchangeID + " " + productID +
                                    ": need 0 <= margin rates <= 1 and commission >= 0");
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.Fees[{exchangeID, productID}] = ProductFees{marginRate, shortMarginRate, commissionPerLot};
}

std::string GetSettlementStatement(const std::string& brokerID, const std::string& userID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    return SettlementStatement(w, AccountFor(w, brokerID, userID));
}

CThostFtdcTradingAccountField GetTradingAccount(const std::string& brokerID,
                                                const std::string& userID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    return AccountRecord(w, AccountFor(w, brokerID, userID));
}

// Up puts the bid at the upper limit with the ask one tick above it, and down puts the ask at the
// lower limit with the bid one tick below. Lock records the direction until SetMarket clears it.
// The last price moves to the limit, and resting orders are then matched.
void LockLimit(const std::string& instrumentID, bool up) {
    World& w = TheWorld();
    auto lock = w.Lock();
    Instrument& ins = Known(w, instrumentID, "LockLimit");
    Market& m = ins.M;
    m.Deeper.Lock = up ? 1 : -1;
    if (up) {
        m.Bid = m.Upper;
        m.Ask = m.Upper + 1;
    } else {
        m.Ask = m.Lower;
        m.Bid = m.Lower - 1;
    }
    m.Last = up ? m.Upper : m.Lower;
    RenewLevels(w, ins);
    MatchResting(w, static_cast<std::size_t>(&ins - w.Instruments.data()));
}

void SetStaleFirstSnapshot(bool on) {
    World& w = TheWorld();
    auto lock = w.Lock();
    w.StaleFirstSnapshot = on;
}

}  // namespace ctpsim
