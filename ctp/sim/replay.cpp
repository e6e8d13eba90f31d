// Replay of recorded quote journals through the simulated front.
//
// Who writes, who reads. The replay's state sits under its own mutex, which may be taken
// while holding the world's lock, never the other way round; the job
// runs on one market-data session's callback thread and takes the world's lock per
// snapshot to move the book, never while calling the engine. The process clock and the
// pending-answers count live in the exported ReplayFeed (replay_feed.h).
#include "replay.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "clock.h"
#include "journal_reader.h"
#include "market.h"
#include "matching.h"
#include "replay_feed.h"
#include "replay_job.h"
#include "session.h"
#include "text.h"

namespace {
// Constant-initialised: the clock looks it up while libraries are still being loaded.
orvalis::ReplayFeed g_feed;
}  // namespace

extern "C" __attribute__((visibility("default"))) orvalis::ReplayFeed* orvalis_replay_feed() {
    return &g_feed;
}

namespace ctpsim {

namespace detail {

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::shared_ptr<ReplayJob> g_job;  // the armed or running replay, guarded by g_mutex

bool Priced(double p) {
    return p != DBL_MAX && p > 0 && p < 1e15;
}

// The instrument's book becomes the recorded one: best levels only (world lock held).
void ApplySnapshot(World& w, Instrument& ins, const CThostFtdcDepthMarketDataField& d) {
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
    m.Volume = d.Volume;
    m.Turnover = d.Turnover;
    m.OpenInterest = d.OpenInterest;
    (void)w;
}

}  // namespace

void ReplayJob::Deliver(MdSession& session, CThostFtdcMdSpi& spi) {
    World& w = TheWorld();
    const auto start = std::chrono::steady_clock::now();
    const orvalis::TimePoint first = Records.empty() ? 0 : Records.front().ReceiveTime;
    for (const orvalis::JournalRecord& r : Records) {
        if (session.Thread.Stopping() || Stopped.load(std::memory_order_acquire)) break;
        if (Speed > 0) {
            const auto due = start + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                         static_cast<double>(r.ReceiveTime - first) * 100 / Speed));
            // In short steps: a release or StopReplay must not wait out a long recorded gap.
            while (std::chrono::steady_clock::now() < due && !session.Thread.Stopping() &&
                   !Stopped.load(std::memory_order_acquire)) {
                std::this_thread::sleep_until(std::min(
                    due, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
            }
            if (session.Thread.Stopping() || Stopped.load(std::memory_order_acquire)) break;
        }
        // The engine first finishes with everything the previous snapshot caused (a null
        // record is that wait, replay_feed.h), so its fills and their callbacks still see
        // the previous snapshot's time and book.
        spi.OnRtnDepthMarketData(nullptr);
        bool wanted = false;
        {
            auto lock = w.Lock();
            g_feed.Now.store(r.ReceiveTime, std::memory_order_release);
            const std::ptrdiff_t i = FindInstrument(w, Text(r.Snapshot.InstrumentID));
            if (i >= 0) {
                ApplySnapshot(w, w.Instruments[static_cast<std::size_t>(i)], r.Snapshot);
                MatchResting(w, static_cast<std::size_t>(i));
            }
            wanted = session.LoggedIn &&
                     session.Subscribed.count(std::string(Text(r.Snapshot.InstrumentID))) != 0;
        }
        if (wanted) {
            CThostFtdcDepthMarketDataField copy = r.Snapshot;
            spi.OnRtnDepthMarketData(&copy);
        }
        Delivered.fetch_add(1, std::memory_order_release);
    }
    // A null record asks the engine to wait until its main loop has finished with
    // everything the replay caused (replay_feed.h): only then is the replay over.
    if (!session.Thread.Stopping()) spi.OnRtnDepthMarketData(nullptr);
    {
        std::lock_guard lock(g_mutex);
        Finished = true;
    }
    g_changed.notify_all();
    if (InterruptAtEnd && !Stopped.load(std::memory_order_acquire) && !session.Thread.Stopping()) {
        std::raise(SIGINT);
    }
}

void StartArmedReplay(World& w, MdSession& session) {
    std::shared_ptr<ReplayJob> job;
    {
        std::lock_guard lock(g_mutex);
        if (!g_job || g_job->Started) return;
        g_job->Started = true;
        job = g_job;
    }
    // From here the answers of every trading session count as pending for the engine.
    for (TraderSession* t : w.Traders) t->Thread.CountPendingIn(&g_feed.Pending);
    session.PostReplay(std::move(job));
    g_changed.notify_all();
}

}  // namespace detail

using namespace detail;

std::int64_t StartReplay(const std::vector<std::string>& paths, double speed, bool interruptAtEnd) {
    if (paths.empty()) throw std::invalid_argument("StartReplay: no journal given");
    if (!(speed >= 0)) throw std::invalid_argument("StartReplay: speed must be 0 or more");
    auto job = std::make_shared<ReplayJob>();
    std::string day;
    for (const std::string& path : paths) {
        Journal j = ReadJournalFile(path);
        if (day.empty()) day = j.TradingDay;
        job->Records.insert(job->Records.end(), j.Records.begin(), j.Records.end());
    }
    // Recorded order: by receive stamp, file order among equal stamps.
    std::stable_sort(job->Records.begin(), job->Records.end(),
                     [](const orvalis::JournalRecord& a, const orvalis::JournalRecord& b) {
                         return a.ReceiveTime < b.ReceiveTime;
                     });
    job->Speed = speed;
    job->InterruptAtEnd = interruptAtEnd;
    {
        std::lock_guard lock(g_mutex);
        if (g_job && !g_job->Finished) throw std::logic_error("StartReplay: a replay is running");
        g_job = job;
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    w.AutoQuotes = false;
    if (!day.empty()) w.TradingDay = day;
    if (!job->Records.empty()) {
        g_feed.Now.store(job->Records.front().ReceiveTime, std::memory_order_release);
    }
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
    {
        std::lock_guard lock(g_mutex);
        if (g_job) {
            g_job->Stopped.store(true, std::memory_order_release);
            if (!g_job->Started) g_job->Finished = true;
        }
    }
    g_feed.Now.store(0, std::memory_order_release);
    g_changed.notify_all();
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
