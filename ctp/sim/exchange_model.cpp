// The simulated exchange's model of fills.
#include "exchange_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "clock.h"
#include "matching.h"
#include "session.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

// Ten clock ticks per microsecond, so a constant latency of 250 µs becomes 2500 ticks.
constexpr orvalis::TimePoint kTicksPerUs = 10;

// A latency table, when given, sets the delay at time `at`; otherwise the constant microseconds
// become clock ticks.
orvalis::TimePoint OneWay(const World& w, orvalis::TimePoint at, std::int64_t constantUs) {
    if (w.Latency) return w.Latency->OneWay(at);
    return constantUs * kTicksPerUs;
}

// The lots of `side` levels of `book` at `ticks`, and whether the price lies within them.
int SizeAt(const std::int64_t* price, const int* size, int levels, bool bid, std::int64_t ticks,
           bool& seen) {
    for (int k = 0; k < levels; ++k) {
        if (price[k] == ticks) {
            seen = true;
            return size[k];
        }
    }
    // An absent price counts as seen, with 0 lots, when the side shows fewer than kShownLevels
    // levels or when the price lies better than its deepest level. With fewer levels the second
    // test is skipped, so an empty side never reads price[-1].
    seen = levels < kShownLevels || (bid ? ticks > price[levels - 1] : ticks < price[levels - 1]);
    return 0;
}

// Inferred trades reach the resting orders in their queues (see the top of the header).
void AdvanceQueues(World& w, Instrument& ins, const ShownBook& was, const ShownBook& now,
                   const TradedLevels& traded) {
    // Caps our fills per side at the lots inferred traded there; orders earlier in ins.Resting
    // claim their share first.
    int used[2] = {0, 0};  // own lots filled from the bid side's and the ask side's volume
    for (std::size_t id : ins.Resting) {
        OrderEntry& o = w.Orders[id];
        if (!o.Working || !o.Queued) continue;
        const bool buy = o.Rec.Direction == THOST_FTDC_D_Buy;
        const std::int64_t p = o.LimitTicks;
        LevelChange c;
        bool seenBefore = false;
        if (buy) {
            c.ShownBefore = SizeAt(was.Bid, was.BidSize, was.Bids, true, p, seenBefore);
            c.ShownNow = SizeAt(now.Bid, now.BidSize, now.Bids, true, p, c.Seen);
            // Traded counts volume at the order's own price; Through counts volume at worse bids,
            // trades that went past it. The ask branch mirrors this.
            for (int k = 0; k < was.Bids; ++k) {
                if (was.Bid[k] == p) c.Traded += traded.Bid[k];
                if (was.Bid[k] < p) c.Through += traded.Bid[k];
            }
        } else {
            c.ShownBefore = SizeAt(was.Ask, was.AskSize, was.Asks, false, p, seenBefore);
            c.ShownNow = SizeAt(now.Ask, now.AskSize, now.Asks, false, p, c.Seen);
            for (int k = 0; k < was.Asks; ++k) {
                if (was.Ask[k] == p) c.Traded += traded.Ask[k];
                if (was.Ask[k] > p) c.Through += traded.Ask[k];
            }
        }
        const int reach = AdvanceQueue(w.Model, w.Draw, o.Ahead, c);
        int& side = used[buy ? 0 : 1];
        // Example: reach 5, 8 bid lots traded with 6 already taken by an earlier order, and 10
        // lots left on this order: 2 lots fill.
        const int lots = std::min({reach, (buy ? traded.BidLots : traded.AskLots) - side,
                                   o.Rec.VolumeTotal});
        if (lots > 0) {
            side += lots;
            FillResting(w, id, lots, p);
        }
    }
}

// Processes the request at `at` and removes it.
void Arrive(World& w, std::deque<InFlight>::iterator at) {
    // Erasing invalidates the iterator, so a caller that keeps scanning must recompute its
    // position, as OnSnapshot does.
    InFlight f = std::move(*at);
    w.OnTheWay.erase(at);
    // A session that went away took its requests along (ForgetSession).
    if (f.Cancel) {
        CancelOrder(w, *f.From, f.Action, f.RequestID, f.RejectErrorID);
    } else {
        InsertOrder(w, *f.From, f.Order, f.RequestID, f.RejectErrorID);
    }
}

// upper_bound puts the item after every equal key, so the deque stays sorted and equal times keep
// insertion order: keys 5, 7, 7, 9 take a new 7 at position 3.
template <class T, class Key>
void InsertByTime(std::deque<T>& q, T item, Key key) {
    const auto at = std::upper_bound(q.begin(), q.end(), key(item),
                                     [&](orvalis::TimePoint t, const T& e) { return t < key(e); });
    q.insert(at, std::move(item));
}

}  // namespace

// The first failed check throws; a NaN QueuePower fails !(x > 0), and QueuePower is checked under
// every queue model.
std::shared_ptr<const LatencyTable> CheckFillModel(const FillModel& m, const char* who) {
    const std::string name = who;
    if (m.EntryLatencyUs < 0 || m.ResponseLatencyUs < 0) {
        throw std::invalid_argument(name + ": negative latency (EntryLatencyUs " +
                                    std::to_string(m.EntryLatencyUs) + ", ResponseLatencyUs " +
                                    std::to_string(m.ResponseLatencyUs) + ")");
    }
    // An hour each way at most: beyond, the latency is surely a unit mistake.
    constexpr std::int64_t kMostUs = 3'600'000'000;
    if (m.EntryLatencyUs > kMostUs || m.ResponseLatencyUs > kMostUs) {
        throw std::invalid_argument(name + ": latency beyond an hour (EntryLatencyUs " +
                                    std::to_string(m.EntryLatencyUs) + ", ResponseLatencyUs " +
                                    std::to_string(m.ResponseLatencyUs) + " microseconds)");
    }
    if (m.Queue != QueueModel::RiskAverse && m.Queue != QueueModel::Power &&
        m.Queue != QueueModel::Log && m.Queue != QueueModel::None_) {
        throw std::invalid_argument(name + ": unknown queue model " +
                                    std::to_string(static_cast<int>(m.Queue)));
    }
    if (!(m.QueuePower > 0) || !std::isfinite(m.QueuePower)) {
        throw std::invalid_argument(name + ": QueuePower must be a finite number above 0, not " +
                                    std::to_string(m.QueuePower));
    }
    if (m.LatencyJournal.empty()) return nullptr;
    return std::make_shared<const LatencyTable>(LatencyTable::Read(m.LatencyJournal));
}

// Reseeding from m.Seed repeats the draws for the same seed, and clearing each last snapshot
// leaves the next one nothing to compare against. Requests and answers already on their way are
// kept.
void UseModel(World& w, const FillModel& m, std::shared_ptr<const LatencyTable> latency) {
    w.Model = m;
    w.Latency = std::move(latency);
    w.Draw = QueueDraw(m.Seed);
    for (Instrument& ins : w.Instruments) {
        ins.Seen = nullptr;
        ins.KeptSeen = false;
    }
}

// Pending requests or held answers keep this true even when the model in force is plain.
bool ModelActive(const World& w) {
    return KeepsQueues(w) || w.Latency || w.Model.EntryLatencyUs > 0 ||
           w.Model.ResponseLatencyUs > 0 || !w.OnTheWay.empty() || !w.Answers.empty();
}

void OnSnapshot(World& w, std::size_t i, const CThostFtdcDepthMarketDataField& d, bool keep) {
    Instrument& ins = w.Instruments[i];
    // Uses the live copy when one was kept, otherwise the replay pointer, which is null after
    // UseModel or before the first snapshot.
    const CThostFtdcDepthMarketDataField* before = ins.KeptSeen ? &ins.Kept : ins.Seen;
    if (KeepsQueues(w) && before != nullptr && !ins.Resting.empty()) {
        const double tick = ins.Info.PriceTick;
        ShownBook was, now;
        ReadShownBook(*before, tick, kShownLevels, was);
        ReadShownBook(d, tick, kShownLevels, now);
        TradedLevels traded;
        InferTrades(*before, was, d, now, tick, ins.Info.VolumeMultiple, traded);
        AdvanceQueues(w, ins, was, now, traded);
    }
    MatchResting(w, i);
    // Afterwards exactly one of Kept and Seen is in use, and the next call picks its previous
    // snapshot by that.
    if (keep) {
        ins.Kept = d;
        ins.KeptSeen = true;
        ins.Seen = nullptr;
    } else {
        ins.Seen = &d;
        ins.KeptSeen = false;
    }
    // Requests arrived by now meet this book, in arrival order.
    const orvalis::TimePoint now = orvalis::BeijingNow();
    const auto index = static_cast<std::ptrdiff_t>(i);
    // OnTheWay is sorted by arrival, so the scan stops at the first request not yet due, and
    // requests for other instruments wait for their own snapshots. Arrive erases, so the position
    // is restored from the saved offset: with due entries for instruments 0, 1, 0 and i = 0, the
    // first arrives, the entry for 1 is skipped, then the third arrives.
    for (auto it = w.OnTheWay.begin(); it != w.OnTheWay.end() && it->Arrival <= now;) {
        if (it->Instrument == index) {
            const std::ptrdiff_t at = it - w.OnTheWay.begin();
            Arrive(w, it);
            it = w.OnTheWay.begin() + at;
        } else {
            ++it;
        }
    }
}

bool SendOrder(World& w, TraderSession& s, const CThostFtdcInputOrderField& in, int requestID,
               int rejectErrorID) {
    // A latency of 0 or an unknown instrument returns false, and the caller handles the request at
    // once; otherwise the request waits in OnTheWay for a snapshot of its instrument at or after
    // now + latency.
    const orvalis::TimePoint now = orvalis::BeijingNow();
    const orvalis::TimePoint latency = OneWay(w, now, w.Model.EntryLatencyUs);
    const std::ptrdiff_t instrument = FindInstrument(w, Text(in.InstrumentID));
    if (latency <= 0 || instrument < 0) return false;
    InFlight f;
    f.Arrival = now + latency;
    f.From = &s;
    f.Instrument = instrument;
    f.Order = in;
    f.RequestID = requestID;
    f.RejectErrorID = rejectErrorID;
    InsertByTime(w.OnTheWay, std::move(f), [](const InFlight& e) { return e.Arrival; });
    return true;
}

bool SendCancel(World& w, TraderSession& s, const CThostFtdcInputOrderActionField& in,
                int requestID, int rejectErrorID) {
    const orvalis::TimePoint now = orvalis::BeijingNow();
    const orvalis::TimePoint latency = OneWay(w, now, w.Model.EntryLatencyUs);
    const std::ptrdiff_t instrument = FindInstrument(w, Text(in.InstrumentID));
    if (latency <= 0 || instrument < 0) return false;
    InFlight f;
    f.Arrival = now + latency;
    f.From = &s;
    f.Instrument = instrument;
    // A cancel waits in the same queue as orders, so a fill of its order can come first.
    f.Cancel = true;
    f.Action = in;
    f.RequestID = requestID;
    f.RejectErrorID = rejectErrorID;
    InsertByTime(w.OnTheWay, std::move(f), [](const InFlight& e) { return e.Arrival; });
    return true;
}

bool HoldAnswer(World& w, TraderSession& s, std::function<void()>& task) {
    const orvalis::TimePoint now = orvalis::BeijingNow();
    const orvalis::TimePoint latency = OneWay(w, now, w.Model.ResponseLatencyUs);
    // On false the task stays with the caller, which queues it at once; it is counted here because
    // ReleaseAnswers will never see it.
    if (latency <= 0) {
        ++w.AnswersQueued;
        return false;
    }
    InsertByTime(w.Answers, HeldAnswer{now + latency, &s, std::move(task)},
                 [](const HeldAnswer& a) { return a.Due; });
    if (!w.Replaying) w.TickerWake.notify_all();  // live, the ticker sends it when due
    return true;
}

// Sorted by Due, the deque gives up answers in due order and stops at the first one not yet due.
void ReleaseAnswers(World& w, orvalis::TimePoint upTo) {
    while (!w.Answers.empty() && w.Answers.front().Due <= upTo) {
        HeldAnswer a = std::move(w.Answers.front());
        w.Answers.pop_front();
        a.To->Thread.Post(std::move(a.Task));
        ++w.AnswersQueued;
    }
}

void ArriveFirst(World& w) {
    if (!w.OnTheWay.empty()) Arrive(w, w.OnTheWay.begin());
}

void Flush(World& w) {
    while (!w.OnTheWay.empty()) Arrive(w, w.OnTheWay.begin());
    ReleaseAnswers(w, std::numeric_limits<orvalis::TimePoint>::max());
}

// Matches by session address; afterwards no request or answer points at `s`, and Arrive and
// ReleaseAnswers dereference those pointers.
void ForgetSession(World& w, const TraderSession& s) {
    std::erase_if(w.OnTheWay, [&](const InFlight& f) { return f.From == &s; });
    std::erase_if(w.Answers, [&](const HeldAnswer& a) { return a.To == &s; });
}

// With queues kept, the order starts behind all the lots now shown at its price on its side;
// Queued makes AdvanceQueues consider it.
void JoinQueue(World& w, std::size_t id) {
    OrderEntry& o = w.Orders[id];
    if (!KeepsQueues(w)) return;
    bool seen = true;
    o.Queued = true;
    o.Ahead = ShownAt(w.Instruments[o.Instrument], o.Rec.Direction == THOST_FTDC_D_Buy,
                      o.LimitTicks, seen);
}

}  // namespace ctpsim::detail
