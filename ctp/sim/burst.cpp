// Quote bursts.
#include "burst.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "clock.h"
#include "market.h"
#include "session.h"

namespace ctpsim::detail {

// The pending count rises under BurstMutex, and the destructor lowers it the same way. A waiter
// therefore sees every job from its making until it is destroyed.
BurstJob::BurstJob(World& w) : Owner(w) {
    std::lock_guard lock(w.BurstMutex);
    ++w.BurstsPending;
}

BurstJob::~BurstJob() {
    {
        std::lock_guard lock(Owner.BurstMutex);
        --Owner.BurstsPending;
    }
    // Notified after the lock is released, so woken waiters do not block on it again.
    Owner.BurstDone.notify_all();
}

void BurstJob::Deliver(CThostFtdcMdSpi& spi, const CallbackThread& thread) {
    StampLog* const stamps = g_quoteStamps.load(std::memory_order_acquire);
    std::size_t k = 0;
    std::uint64_t round = 0;
    // `i` counts snapshots over the whole code cycle, including entries this session skips. `k`
    // walks the entries and `round` picks the variant. With Codes=3 and i=7: k=1, round=2, row =
    // 1*64 + (2 & 63) = 66.
    for (std::int64_t i = 0; i < Count; ++i) {
        if (Wanted[k]) {
            const std::size_t row = k * kVariants + (round & (kVariants - 1));
            CThostFtdcDepthMarketDataField& rec = Table[row];
            const std::size_t slot = Slot[k];
            // Volume and Turnover are kept per distinct instrument, so two cycle entries for the
            // same code advance one running total.
            rec.Volume = ++Volume[slot];
            Turnover[slot] += Notional[row];
            rec.Turnover = Turnover[slot];
            if (stamps) stamps->Add(orvalis::MonotonicNanos());
            spi.OnRtnDepthMarketData(&rec);
        }
        if (++k == Codes) {
            k = 0;
            ++round;
        }
        // Stopping is polled only once every 1024 snapshots.
        if ((i & 1023) == 1023 && thread.Stopping()) return;
    }
}

std::int64_t QueueBursts(World& w, const std::vector<std::string>& codes, std::int64_t count) {
    // A non-positive count or an empty code list queues nothing and leaves the markets untouched.
    if (count <= 0 || codes.empty()) return 0;
    const std::size_t n = codes.size();
    constexpr std::size_t V = BurstJob::kVariants;

    // The code cycle, its distinct instruments, and how many snapshots each entry gets.
    std::vector<std::size_t> instrumentOf(n), slot(n);
    std::vector<std::size_t> distinct;
    // Duplicates share a slot through a linear search. Codes {a, b, a} give slot {0, 1, 0} and
    // distinct {a, b}.
    for (std::size_t k = 0; k < n; ++k) {
        const std::ptrdiff_t i = FindInstrument(w, codes[k]);
        if (i < 0) throw std::invalid_argument("PushQuoteBurst: unknown instrument " + codes[k]);
        instrumentOf[k] = static_cast<std::size_t>(i);
        auto it = std::find(distinct.begin(), distinct.end(), instrumentOf[k]);
        slot[k] = static_cast<std::size_t>(it - distinct.begin());
        if (it == distinct.end()) distinct.push_back(instrumentOf[k]);
    }
    std::vector<std::int64_t> perEntry(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The remainder goes to the first entries. count=10 with n=3 gives 4, 3, 3.
        perEntry[k] = count / static_cast<std::int64_t>(n) +
                      (static_cast<std::int64_t>(k) < count % static_cast<std::int64_t>(n));
    }

    // Price variants: each entry's own short random walk from the current book.
    const orvalis::TimePoint now = orvalis::BeijingNow();
    std::vector<CThostFtdcDepthMarketDataField> table(n * V);
    std::vector<double> notional(n * V);
    std::vector<Market> lastOf(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Each walk runs on a copy without resting orders, so stepping it changes neither the
        // world nor its orders.
        Instrument scratch = w.Instruments[instrumentOf[k]];
        scratch.Resting.clear();
        for (std::size_t v = 0; v < V; ++v) {
            StepMarket(w, scratch);
            FillSnapshot(w, scratch, now, table[k * V + v]);
            notional[k * V + v] = PriceOf(scratch, scratch.M.Last) * scratch.Info.VolumeMultiple;
            // Keeps the market after variant (perEntry-1) % 64, the one this entry delivers last.
            // For example, 4 snapshots end on variant 3.
            if (perEntry[k] > 0 &&
                static_cast<std::int64_t>(v) == (perEntry[k] - 1) % std::int64_t{V}) {
                lastOf[k] = scratch.M;
            }
        }
    }

    // Every job starts from the world's current Volume and Turnover, before the update at the end.
    std::vector<int> volume(distinct.size());
    std::vector<double> turnover(distinct.size());
    for (std::size_t d = 0; d < distinct.size(); ++d) {
        volume[d] = w.Instruments[distinct[d]].M.Volume;
        turnover[d] = w.Instruments[distinct[d]].M.Turnover;
    }

    std::int64_t queued = 0;
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn) continue;
        std::vector<char> wanted(n);
        std::int64_t snapshots = 0;
        for (std::size_t k = 0; k < n; ++k) {
            wanted[k] = s->Subscribed.count(codes[k]) != 0;
            if (wanted[k]) snapshots += perEntry[k];
        }
        // Sessions subscribed to none of the codes get no job. Unsubscribed entries in a job are
        // skipped in Deliver but still advance the cycle.
        if (snapshots == 0) continue;
        auto job = std::make_shared<BurstJob>(w);
        job->Count = count;
        job->Codes = n;
        // Each job gets its own copies of the table and the totals, so jobs never share state.
        job->Table = table;
        job->Notional = notional;
        job->Slot = slot;
        job->Wanted = std::move(wanted);
        job->Volume = volume;
        job->Turnover = turnover;
        s->PostBurst(std::move(job));
        queued += snapshots;
    }

    // The world's markets end where the burst leaves them.
    for (std::size_t k = 0; k < n; ++k) {
        Instrument& ins = w.Instruments[instrumentOf[k]];
        const std::int64_t times = perEntry[k];
        if (times == 0) continue;
        double sum = 0;
        for (std::size_t v = 0; v < V; ++v) {
            // Variant v is delivered times/64 times, plus one for the first times%64 variants. For
            // example, times=130 uses variants 0 and 1 three times and the rest twice.
            const std::int64_t uses =
                times / static_cast<std::int64_t>(V) +
                (static_cast<std::int64_t>(v) < times % static_cast<std::int64_t>(V));
            sum += notional[k * V + v] * static_cast<double>(uses);
        }
        const Market& end = lastOf[k];
        ins.M.Bid = end.Bid;
        ins.M.Ask = end.Ask;
        ins.M.Last = end.Last;
        ins.M.High = std::max(ins.M.High, end.High);
        // A Low of 0 counts as not set yet and takes the burst's low.
        ins.M.Low = ins.M.Low ? std::min(ins.M.Low, end.Low) : end.Low;
        if (ins.M.Open == 0) ins.M.Open = end.Open;
        // One lot per snapshot, matching ++Volume in Deliver. This runs whether or not any session
        // was subscribed.
        ins.M.Volume += static_cast<int>(times);
        ins.M.Turnover += sum;
    }
    return queued;
}

}  // namespace ctpsim::detail
