// Replaying journals through the engine: its main loop takes each snapshot itself, a stop
// from any thread ends the replay at once (in a long recorded gap too), history's clock runs
// between snapshots at recorded pace and stays within the journals' years at any pace, and
// the same journal replays again afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "journal_format.h"
#include "journal_reader.h"
#include "replay.h"
#include "replay_feed.h"

namespace orvalis {
namespace {

using namespace testing_support;

// Counts quotes; with a task delay set, the first quote queues a delay task that raises Fired.
struct Counter : Strategy {
    void OnQuote(const Quote&) override {
        if (Quotes.fetch_add(1, std::memory_order_release) == 0 && TaskDelayMs > 0) {
            DelayTask(TaskDelayMs, [this] { Fired.store(true, std::memory_order_release); });
        }
    }
    std::atomic<int> Quotes{0};
    int TaskDelayMs = 0;
    std::atomic<bool> Fired{false};
};

class Replay : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A live snapshot first: the live rule for a contract's first one (it only fills
        // GetQuote) must not hold back the replayed ones after it.
        ctpsim::PushQuote(QuoteOf(kShfe1));
        Strategy idle;
        ASSERT_TRUE(RunUntil(idle, [] { return GetQuote(C(kShfe1)).ReceiveTime != 0; }));
    }

    void TearDown() override {
        ctpsim::StopReplay();
        EngineFixture::TearDown();
    }

    // A journal of `count` snapshots of one subscribed contract, `gap` apart from now on.
    static std::string WriteJournal(int count, TimePoint gap, const char* code = kShfe1) {
        const std::string path = TempPath("replay.journal");
        char day[9];
        std::snprintf(day, sizeof day, "%s", TradingDay().c_str());
        const JournalHeader header = MakeJournalHeader(day);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(&header, sizeof header, 1, f);
        const TimePoint start = BeijingNow();
        for (int i = 0; i < count; ++i) {
            JournalRecord r{};
            r.ReceiveTime = start + i * gap;
            std::snprintf(r.Snapshot.InstrumentID, sizeof r.Snapshot.InstrumentID, "%s", code);
            std::snprintf(r.Snapshot.UpdateTime, sizeof r.Snapshot.UpdateTime, "10:00:00");
            r.Snapshot.Volume = i + 1;
            r.Snapshot.LastPrice = 1000;
            r.Snapshot.BidPrice1 = 999;
            r.Snapshot.AskPrice1 = 1001;
            r.Snapshot.BidVolume1 = r.Snapshot.AskVolume1 = 1;
            std::fwrite(&r, sizeof r, 1, f);
        }
        std::fclose(f);
        return path;
    }

    static bool ReplayDone() { return ctpsim::GetReplayProgress().Done; }

    // On its own thread: once `ready` holds, stops the replay.
    static std::thread StopWhen(std::function<bool()> ready) {
        return std::thread([ready = std::move(ready)] {
            WaitUntil(ready);
            ctpsim::StopReplay();
        });
    }
};

TEST_F(Replay, a_stop_from_another_thread_ends_it_and_the_journal_replays_again) {
    constexpr int kCount = 50'000;
    const std::string path = WriteJournal(kCount, 1000);  // 100 us apart
    // The 1,000th OnQuote holds the main loop until the other thread's stop has returned.
    struct Holding : Counter {
        void OnQuote(const Quote& q) override {
            Counter::OnQuote(q);
            if (Quotes.load() == 1000) WaitUntil([this] { return Stopped.load(); });
        }
        std::atomic<bool> Stopped{false};
    } counter;
    ASSERT_EQ(ctpsim::StartReplay({path}, 0.0, false), kCount);
    std::thread stopper([&] {
        WaitUntil([&] { return counter.Quotes.load() >= 1000; });
        ctpsim::StopReplay();
        counter.Stopped.store(true);
    });
    const bool ended = RunUntil(counter, ReplayDone, 30'000);
    stopper.join();
    ASSERT_TRUE(ended);
    const ctpsim::ReplayProgress stopped = ctpsim::GetReplayProgress();
    EXPECT_EQ(stopped.Delivered, 1000);
    EXPECT_EQ(TheReplayFeed()->Now.load(), 0) << "the system's clock again";

    // Again, to the end this time: every snapshot reaches OnQuote, in order, and Run goes on
    // after the end with history's clock running on (RunUntil's check is a delay task).
    Counter again;
    ASSERT_EQ(ctpsim::StartReplay({path}, 0.0, false), kCount);
    ASSERT_TRUE(RunUntil(again, ReplayDone, 60'000));
    EXPECT_EQ(ctpsim::GetReplayProgress().Delivered, kCount);
    EXPECT_EQ(again.Quotes.load(), kCount);
    EXPECT_EQ(GetQuote(C(kShfe1)).Volume, kCount);
}

TEST_F(Replay, a_contracts_first_replayed_snapshot_reaches_on_quote) {
    // No live snapshot of this contract came first: the journal's first is its first.
    const std::string path = WriteJournal(3, kSecond, kShfe2);
    ASSERT_EQ(GetQuote(C(kShfe2)).ReceiveTime, 0);
    struct Volumes : Strategy {
        void OnQuote(const Quote& q) override {
            if (q.Instrument == C(kShfe2)) Seen.push_back(q.Volume);
        }
        std::vector<std::int32_t> Seen;
    } volumes;
    ASSERT_EQ(ctpsim::StartReplay({path}, 0.0, false), 3);
    ASSERT_TRUE(RunUntil(volumes, ReplayDone, 10'000));
    EXPECT_EQ(volumes.Seen, (std::vector<std::int32_t>{1, 2, 3}));
}

// The thread field of the engine log's first line whose message starts with
// `text` ("HH:MM:SS.ffffff, LVL[thread], message"), or "" when there is none.
std::string ThreadOf(const std::string& text) {
    log::Poll(true);
    std::istringstream in(ReadFile(SharedEngineLog()));
    for (std::string line; std::getline(in, line);) {
        const std::size_t open = line.find('['), close = line.find("], ");
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.compare(close + 3, text.size(), text) == 0) {
            return line.substr(open + 1, close - open - 1);
        }
    }
    return "";
}

TEST_F(Replay, the_fronts_answers_reach_the_engine_on_its_main_loop) {
    const std::string path = WriteJournal(2, kSecond, kShfe3);
    struct Refused : Strategy {
        void OnQuote(const Quote& q) override {
            if (Sent || !(q.Instrument == C(kShfe3))) return;
            Sent = true;
            ctpsim::RejectNextAnswer(ctpsim::RequestKind::OrderInsert, 31);
            Insert(Request(kShfe3, 1, 1000));
        }
        void OnOrder(const Order& o) override { Status = o.Status; }
        bool Sent = false;
        OrderStatus Status = OrderStatus::Sent;
    } strategy;
    ASSERT_EQ(ctpsim::StartReplay({path}, 0.0, false), 2);
    ASSERT_TRUE(RunUntil(strategy, ReplayDone, 10'000));
    EXPECT_EQ(strategy.Status, OrderStatus::Rejected);
    // No thread is woken and waited for per answer: the refusal's callback ran where the
    // order was sent.
    const std::string sent = ThreadOf("Insert, " + std::string(kShfe3));
    ASSERT_NE(sent, "");
    EXPECT_EQ(ThreadOf("CTPGateway::OnRspOrderInsert, " + std::string(kShfe3)), sent);
}

TEST_F(Replay, paced_the_clock_runs_in_long_gaps_stops_at_once_and_stays_in_the_journals_years) {
    // The second snapshot is an hour of history away at recorded pace.
    const std::string path = WriteJournal(2, 3600 * kSecond);
    Counter counter;
    counter.TaskDelayMs = 50;
    ASSERT_EQ(ctpsim::StartReplay({path}, 1.0, false), 2);
    std::thread stopper = StopWhen([&] { return counter.Fired.load(); });
    const bool ended = RunUntil(counter, ReplayDone, 10'000);
    stopper.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(counter.Fired.load()) << "a delay task fell due between snapshots";
    EXPECT_EQ(ctpsim::GetReplayProgress().Delivered, 1);

    // At any pace, past the end too, the clock stops at the end of the journals' years.
    const std::string again = WriteJournal(3, kSecond);
    const TimePoint last = ctpsim::ReadJournalFile(again).Records.back().ReceiveTime;
    Counter fast;
    ASSERT_EQ(ctpsim::StartReplay({again}, 1e300, false), 3);
    // Watched from another thread: a clock out of range would leave no delay task due.
    std::atomic<TimePoint> after{0};
    std::thread watcher([&] {
        WaitUntil([&] { return ReplayDone() && TheReplayFeed()->Now.load() != last; });
        after.store(TheReplayFeed()->Now.load());
        RequestStop();
    });
    RunUntil(fast, [] { return false; }, 20'000);
    watcher.join();
    EXPECT_EQ(fast.Quotes.load(), 3);
    EXPECT_EQ(after.load(), kJournalEndStamp);
}

}  // namespace
}  // namespace orvalis
