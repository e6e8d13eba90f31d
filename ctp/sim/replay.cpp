// Replay of recorded quote journals through the simulated front.
//
// Who writes, who reads. The replay's state sits under its own mutex, which may be taken
// while holding the world's lock, never the other way round. The job itself moves on only
// inside the feed's Step, called by the engine's main loop, under the step lock: the one
// lock taken before the world's, held by Step and by whoever ends or replaces a job, so no
// job goes away under a Step. Step takes the world's lock per snapshot to move the book,
// never while calling the engine. The process clock and the pending-answers count live in
// the exported ReplayFeed (replay_feed.h).
#include "replay.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "clock.h"
#include "exchange_model.h"
#include "journal_reader.h"
#include "market.h"
#include "matching.h"
#include "replay_feed.h"
#include "replay_job.h"
#include "session.h"
#include "text.h"

namespace {
orvalis::ReplayStep StepFeed() noexcept;
bool DeliverFeed() noexcept;
// Constant-initialised: the clock looks it up while libraries are still being loaded.
constinit orvalis::ReplayFeed g_feed{.Step = &StepFeed, .Deliver = &DeliverFeed};
}  // namespace

extern "C" __attribute__((visibility("default"))) orvalis::ReplayFeed* orvalis_replay_feed() {
    return &g_feed;
}

namespace ctpsim {

namespace detail {

namespace {

std::mutex g_stepMutex;  // the step lock: see the top of this file
std::mutex g_mutex;
std::condition_variable g_changed;
std::shared_ptr<ReplayJob> g_job;            // the armed or running replay, guarded by g_mutex
std::atomic<ReplayJob*> g_running{nullptr};  // g_job once started, until it ends

// After a replay ran to its end, history's clock goes on from its last time at the replay's
// pace while the engine's main loop keeps calling Step, so delay tasks still fall due in a
// Run that goes on (step lock).
struct Afterwards {
    bool On = false;
    orvalis::TimePoint From = 0;
    std::chrono::steady_clock::time_point Since;
    double Pace = 1;
} g_after;

// History's time at `wall`, when it stood at `from` at `since` and runs `pace` times as fast
// as the wall clock (history counts 100 ns ticks). It stops at the end of the journals'
// years, so no pace runs it out of range.
orvalis::TimePoint Paced(orvalis::TimePoint from, std::chrono::steady_clock::time_point since,
                         std::chrono::steady_clock::time_point wall, double pace) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall - since).count();
    const double ticks = static_cast<double>(ns) * pace / 100;
    const double room = static_cast<double>(orvalis::kJournalEndStamp - from);
    return ticks < room ? from + static_cast<orvalis::TimePoint>(ticks) : orvalis::kJournalEndStamp;
}

bool Priced(double p) {
    return p != DBL_MAX && p > 0 && p < 1e15;
}

// The instrument's book becomes the recorded one, its deeper levels too with `wholeBook`
// (read when first needed), else the best levels only (world lock held).
void ApplySnapshot(Instrument& ins, const CThostFtdcDepthMarketDataField& d, bool wholeBook) {
    Market& m = ins.M;
    if (Priced(d.UpperLimitPrice)) m.Upper = NearestTicks(ins, d.UpperLimitPrice);
    if (Priced(d.LowerLimitPrice)) m.Lower = NearestTicks(ins, d.LowerLimitPrice);
    if (Priced(d.LastPrice)) m.Last = NearestTicks(ins, d.LastPrice);
    const bool bid = Priced(d.BidPrice1) && d.BidVolume1 > 0;
    const bool ask = Priced(d.AskPrice1) && d.AskVolume1 > 0;
    if (bid) m.Bid = NearestTicks(ins, d.BidPrice1);
    if (ask) m.Ask = NearestTicks(ins, d.AskPrice1);
    m.BidVolume = m.BidLeft = bid ? d.BidVolume1 : 0;
    m.AskVolume = m.AskLeft = ask ? d.AskVolume1 : 0;
    // An empty side is a locked one: nothing there to take, nothing to cross.
    m.Deeper = Depth{};
    m.Deeper.Lock = !ask && bid ? 1 : !bid && ask ? -1 : 0;
    if (wholeBook) m.Deeper.Unread = &d;
    m.Volume = d.Volume;
    m.Turnover = d.Turnover;
    m.OpenInterest = d.OpenInterest;
}

// Ends `job` (step lock held): no further snapshot; live quotes may flow again; waiters
// learn it.
void Finish(ReplayJob& job) {
    g_running.store(nullptr, std::memory_order_release);
    {
        World& w = TheWorld();
        auto lock = w.Lock();
        // Stopped early: what is on its way arrives and every answer goes out, as it would
        // have; then the live sessions' model is in force again.
        Flush(w);
        UseModel(w, w.LiveModel, w.LiveLatency);
        w.Replaying = false;
        // Answers go out on the sessions' own threads again.
        for (TraderSession* t : w.Traders) t->Thread.Hold(false);
    }
    {
        std::lock_guard lock(g_mutex);
        job.Finished = true;
    }
    g_changed.notify_all();
}

}  // namespace

orvalis::ReplayStep ReplayJob::Step() {
    using orvalis::ReplayStep;
    if (Stopped.load(std::memory_order_acquire)) {
        Finish(*this);
        return ReplayStep::Ended;
    }
    if (!SessionQuiet.load(std::memory_order_acquire)) return ReplayStep::Waiting;
    World& w = TheWorld();
    if (!Held) {
        // The next event: an answer falling due, the next snapshot, or, once the journals have
        // ended, a request still on its way. Answers due by a snapshot's time go before it.
        constexpr orvalis::TimePoint kNever = std::numeric_limits<orvalis::TimePoint>::max();
        const orvalis::TimePoint snapshotAt =
            Next < Records.size() ? Records[Next]->ReceiveTime : kNever;
        orvalis::TimePoint answerAt = kNever, arrivalAt = kNever;
        {
            auto lock = w.Lock();
            if (!w.Answers.empty()) answerAt = w.Answers.front().Due;
            if (Next == Records.size() && !w.OnTheWay.empty()) {
                arrivalAt = w.OnTheWay.front().Arrival;
            }
        }
        const orvalis::TimePoint at = std::min({snapshotAt, answerAt, arrivalAt});
        if (at == kNever) {
            // Step is only called once the engine has finished with everything before:
            // the replay is over. Once finished the job may be replaced at any time.
            const bool interrupt = InterruptAtEnd;
            g_after = Afterwards{true, g_feed.Now.load(std::memory_order_relaxed),
                                 std::chrono::steady_clock::now(), Speed > 0 ? Speed : 1};
            Finish(*this);
            if (interrupt) std::raise(SIGINT);
            return ReplayStep::Ended;
        }
        if (Speed > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (!Begun) {
                Begun = true;
                Begin = now;
                Origin = at;
            }
            // In double nanoseconds: a long recorded gap at a low speed exceeds any integer.
            const double due = static_cast<double>(at - Origin) * 100 / Speed;
            if (static_cast<double>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now - Begin).count()) <
                due) {
                // At recorded pace history's clock runs between snapshots too, so delay
                // tasks fall due in a long recorded gap as they did then.
                const orvalis::TimePoint paced = Paced(Origin, Begin, now, Speed);
                if (paced > g_feed.Now.load(std::memory_order_relaxed) && paced < at) {
                    g_feed.Now.store(paced, std::memory_order_release);
                }
                return ReplayStep::Waiting;
            }
        }
        if (answerAt == at || arrivalAt == at) {
            auto lock = w.Lock();
            if (at > g_feed.Now.load(std::memory_order_relaxed)) {
                g_feed.Now.store(at, std::memory_order_release);
            }
            if (answerAt == at) {
                ReleaseAnswers(w, at);
            } else {
                ArriveFirst(w);
            }
            return ReplayStep::Stepped;
        }
        const orvalis::JournalRecord& r = *Records[Next];
        bool answered = false;
        bool wanted = false;
        {
            auto lock = w.Lock();
            g_feed.Now.store(r.ReceiveTime, std::memory_order_release);
            const std::ptrdiff_t i = FindInstrument(w, Text(r.Snapshot.InstrumentID));
            if (i >= 0) {
                const auto index = static_cast<std::size_t>(i);
                const std::uint64_t queued = w.AnswersQueued;
                ApplySnapshot(w.Instruments[index], r.Snapshot, KeepsQueues(w));
                OnSnapshot(w, index, r.Snapshot, false);
                // Answers queued now: fills, arrived requests' returns.
                answered = w.AnswersQueued != queued;
            }
            wanted = std::find(w.Mds.begin(), w.Mds.end(), Session) != w.Mds.end() &&
                     Session->LoggedIn &&
                     Session->Subscribed.count(std::string(Text(r.Snapshot.InstrumentID))) != 0;
        }
        ++Next;
        if (!wanted) {
            Delivered.fetch_add(1, std::memory_order_release);
            return ReplayStep::Stepped;
        }
        // The answers this snapshot caused without response latency reach the engine before
        // the snapshot does: its main loop calls again once it has handled them.
        if (answered) {
            Held = true;
            return ReplayStep::Stepped;
        }
    }
    Held = false;
    // The engine of the session that started the replay; it outlives its session's
    // subscriptions, and its main loop is the caller.
    if (CThostFtdcMdSpi* spi = Session->Spi()) {
        CThostFtdcDepthMarketDataField copy = Records[Next - 1]->Snapshot;
        spi->OnRtnDepthMarketData(&copy);
    }
    Delivered.fetch_add(1, std::memory_order_release);
    return ReplayStep::Stepped;
}

void StartArmedReplay(World& w, MdSession& session) {
    std::shared_ptr<ReplayJob> job;
    {
        std::lock_guard lock(g_mutex);
        if (!g_job || g_job->Started) return;
        g_job->Started = true;
        job = g_job;
    }
    // From here the answers of every trading session count as pending for the engine, and
    // wait for its main loop to take them (Deliver).
    for (TraderSession* t : w.Traders) {
        t->Thread.CountPendingIn(&g_feed.Pending);
        t->Thread.Hold(true);
    }
    job->Session = &session;
    // Live quotes queued before the replay was armed go first, on the session's own thread.
    session.Thread.Post([job] { job->SessionQuiet.store(true, std::memory_order_release); });
    g_running.store(job.get(), std::memory_order_release);
    g_changed.notify_all();
}

}  // namespace detail

using namespace detail;

}  // namespace ctpsim

namespace {

// The trading sessions' held answers, run on the engine's main loop (callback_thread.h). The
// sessions are read under the world's lock and their tasks run outside it, as their own
// threads run them: a callback may make requests. Only the engine releases a session, and
// not from inside this call.
bool DeliverFeed() noexcept {
    using namespace ctpsim::detail;
    // Kept from call to call: no allocation per answer once it has grown.
    static thread_local std::vector<CallbackThread*> threads;
    threads.clear();
    {
        World& w = TheWorld();
        auto lock = w.Lock();
        if (!w.Replaying) return false;
        for (TraderSession* t : w.Traders) threads.push_back(&t->Thread);
    }
    bool ran = false;
    for (CallbackThread* t : threads) ran = t->RunHeld() || ran;
    return ran;
}

orvalis::ReplayStep StepFeed() noexcept {
    using namespace ctpsim::detail;
    std::lock_guard step(g_stepMutex);
    ReplayJob* const job = g_running.load(std::memory_order_acquire);
    // Armed and not yet started (no subscription yet), or over.
    if (job == nullptr) {
        if (g_after.On) {
            g_feed.Now.store(
                Paced(g_after.From, g_after.Since, std::chrono::steady_clock::now(), g_after.Pace),
                std::memory_order_release);
        }
        return orvalis::ReplayStep::Waiting;
    }
    try {
        return job->Step();
    } catch (const std::exception& e) {
        // No memory for the world's bookkeeping: the replay cannot go on truthfully.
        std::fprintf(stderr, "ctpsim: replay stopped after %lld snapshots: %s\n",
                     static_cast<long long>(job->Delivered.load()), e.what());
        Finish(*job);
        return orvalis::ReplayStep::Ended;
    }
}

}  // namespace

namespace ctpsim {

std::int64_t StartReplay(const std::vector<std::string>& paths, double speed, bool interruptAtEnd,
                         const FillModel& fills) {
    if (paths.empty()) throw std::invalid_argument("StartReplay: no journal given");
    if (!(speed >= 0) || !std::isfinite(speed)) {
        throw std::invalid_argument("StartReplay: speed must be 0 or a finite number above it");
    }
    std::shared_ptr<const LatencyTable> latency = CheckFillModel(fills, "StartReplay");
    auto job = std::make_shared<ReplayJob>();
    std::string day;
    std::size_t total = 0;
    for (const std::string& path : paths) {
        Journal j = ReadJournalFile(path);
        // Nothing to replay would leave Run waiting for ever for the replay's end.
        if (j.Records.empty()) {
            throw std::runtime_error("StartReplay " + path +
                                     ": no whole record, nothing to replay (" +
                                     std::to_string(j.CutShortBytes) + " bytes after the header)");
        }
        if (day.empty()) day = j.TradingDay;
        total += j.Records.size();
        job->Journals.push_back(std::move(j));
    }
    // The records stay in their mapped files; the replay's order is an index into them.
    try {
        job->Records.reserve(total);
    } catch (const std::bad_alloc&) {
        std::string names;
        for (const std::string& path : paths) names += (names.empty() ? "" : ", ") + path;
        throw std::runtime_error("StartReplay " + names + ": no memory to order their " +
                                 std::to_string(total) + " snapshots");
    }
    for (const Journal& j : job->Journals) {
        for (const orvalis::JournalRecord& r : j.Records) job->Records.push_back(&r);
    }
    // Recorded order: by receive stamp, file order among equal stamps. One journal is
    // already in order: no need to move its records.
    const auto earlier = [](const orvalis::JournalRecord* a, const orvalis::JournalRecord* b) {
        return a->ReceiveTime < b->ReceiveTime;
    };
    if (!std::is_sorted(job->Records.begin(), job->Records.end(), earlier)) {
        std::stable_sort(job->Records.begin(), job->Records.end(), earlier);
    }
    job->Speed = speed;
    job->InterruptAtEnd = interruptAtEnd;
    job->Fills = fills;
    {
        std::lock_guard step(g_stepMutex);
        std::lock_guard lock(g_mutex);
        if (g_job && !g_job->Finished) throw std::logic_error("StartReplay: a replay is running");
        g_job = job;
        g_after.On = false;
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.AutoQuotes = false;
    w.Replaying = true;
    // History has no broker to protect: start-up queries are not paced, so a replay's
    // InitEngine takes milliseconds, not a second per query (Reset paces them again).
    w.FlowControl = false;
    // Live requests and answers still on their way go first, under the live model.
    Flush(w);
    UseModel(w, fills, std::move(latency));
    if (!day.empty()) w.TradingDay = day;
    // Never 0 (the live clock): the reader refuses a stamp outside the journals' years.
    g_feed.Now.store(job->Records.front()->ReceiveTime, std::memory_order_release);
    // A session already subscribed gets the snapshots at once.
    for (MdSession* s : w.Mds) {
        if (s->LoggedIn && !s->Subscribed.empty()) {
            StartArmedReplay(w, *s);
            break;
        }
    }
    return static_cast<std::int64_t>(job->Records.size());
}

ReplayProgress GetReplayProgress() {
    std::lock_guard lock(g_mutex);
    ReplayProgress p;
    if (!g_job) return p;
    p.Total = static_cast<std::int64_t>(g_job->Records.size());
    p.Delivered = g_job->Delivered.load(std::memory_order_acquire);
    p.Started = g_job->Started;
    p.Done = g_job->Finished;
    return p;
}

bool WaitReplay(int timeoutMs) {
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [] { return !g_job || g_job->Finished; });
}

void StopReplay() {
    std::lock_guard step(g_stepMutex);  // no Step runs meanwhile
    g_after.On = false;
    std::shared_ptr<ReplayJob> job;
    {
        std::lock_guard lock(g_mutex);
        job = g_job;
    }
    if (job) {
        job->Stopped.store(true, std::memory_order_release);
        Finish(*job);
    }
    g_feed.Now.store(0, std::memory_order_release);
}

std::vector<CThostFtdcTradeField> GetTrades() {
    World& w = TheWorld();
    auto lock = w.Lock();
    std::vector<CThostFtdcTradeField> out;
    out.reserve(w.Trades.size());
    for (const auto& entry : w.Trades) out.push_back(entry.second);
    return out;
}

}  // namespace ctpsim
