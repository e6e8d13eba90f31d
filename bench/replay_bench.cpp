// Recording and replay.
//
// BM_RecordingTickToTrade: tick to trade (the simulator's stamp just before
// OnRtnDepthMarketData to the order request entering ReqOrderInsert) for a C++ strategy that
// answers every quote with an order, in blocks of 250 quotes with the recorder on and off
// in turn (on, off, off, on...), so both halves see the same machine. Reports each half's
// median and their ratio (recording on over off; the goal is under 1.05).
//
// BM_ReplayThroughput: one million snapshots of two contracts replayed as fast as the engine
// takes them through a C++ strategy whose OnQuote does nothing, with the simulated exchange's
// default fill model and again with none (the plain matching: the reference, same run; a
// simulator without fill models replays once). Reports snapshots per second of the main
// loop's CPU time (its thread's CPU clock around Run) against the goal of 4 million, and the
// snapshots lost (must be 0).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "ctp_market.h"
#include "ctpsim.h"
#include "engine.h"
#include "journal_format.h"
#include "orvalis.h"
#include "replay.h"
#include "stop_flag.h"
#if __has_include("fill_model.h")
#include "fill_model.h"
#endif

namespace {

using namespace orvalis;

constexpr const char* kCode = "rb2909";
constexpr const char* kOther = "IF2909";
constexpr int kBlock = 250;
constexpr int kQuotes = 20 * kBlock;
constexpr std::int64_t kReplayed = 1'000'000;

const std::string kFolder = "/tmp/orvalis_replay_bench_" + std::to_string(::getpid());

std::int64_t ThreadCpuNanos() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

double Median(std::vector<std::int64_t> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return static_cast<double>(v[v.size() / 2]);
}

void StartEngineOnce() {
    static bool started = false;
    if (started) return;
    ctpsim::Reset();
    ctpsim::SetAutoQuotes(false);
    ctpsim::SetAutoMatching(false);
    ctpsim::SetRequestCapacity(0);
    ctpsim::SetFunds("", "", 1e15);
    ctpsim::SetInstruments({ctpsim::MakeInstrument({kCode, "SHFE", 1.0, 10}),
                            ctpsim::MakeInstrument({kOther, "CFFEX", 0.2, 300})});
    Config c;
    c.BrokerID = ctpsim::kDefaultBrokerID;
    c.UserID = ctpsim::kDefaultUserID;
    c.TradeFront = "tcp://sim:10130";
    c.MarketFront = "tcp://sim:10131";
    c.LogPath = kFolder + "/engine.log";
    c.MaxOrderCount = kQuotes + 64;
    std::filesystem::create_directories(kFolder);
    InitEngine(c);
    Subscribe(LookupContract(kCode));
    Subscribe(LookupContract(kOther));
    started = true;
}

// Answers every quote of kCode with an order resting below the bid.
struct Answerer : Strategy {
    void OnQuote(const Quote& q) override {
        if (q.Instrument != rb) return;
        Insert(NewOrder{rb, 1, q.BidPrice1 - 5, OrderType::GFD, TradeFlag::Open});
        Answered.store(q.Volume, std::memory_order_release);
    }
    Contract rb = LookupContract(kCode);
    std::atomic<std::int64_t> Answered{-1};
};

void BM_RecordingTickToTrade(benchmark::State& state) {
    StartEngineOnce();
    for (auto _ : state) {
        Answerer strategy;
        std::atomic<bool> failed{false};
        std::thread driver([&] {
            ctpsim::QuoteUpdate q;
            q.InstrumentID = kCode;
            q.Volume = 0;
            while (ctpsim::PushQuote(q) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ctpsim::EnableStamps(kQuotes);
            for (int i = 1; i <= kQuotes && !failed; ++i) {
                // Blocks on, off, off, on, ...: recording starts or stops between quotes.
                if ((i - 1) % kBlock == 0) {
                    const int block = (i - 1) / kBlock;
                    const bool on = block % 4 == 0 || block % 4 == 3;
                    if (on) {
                        MarketSession().Record.Start(kFolder + "/journals");
                    } else {
                        MarketSession().Record.Stop();
                    }
                }
                q.Volume = i;
                ctpsim::PushQuote(q);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (strategy.Answered.load(std::memory_order_acquire) < i) {
                    if (std::chrono::steady_clock::now() > deadline) failed = true;
                    if (failed) break;
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
            }
            MarketSession().Record.Stop();
            RequestStop();
        });
        Run(strategy);
        driver.join();
        ctpsim::DisableStamps();
        if (failed) {
            state.SkipWithError("the strategy stopped answering quotes");
            break;
        }
        const std::vector<std::int64_t> quotes = ctpsim::QuoteStamps();
        const std::vector<std::int64_t> orders = ctpsim::OrderStamps();
        std::vector<std::int64_t> on, off;
        for (std::size_t k = 0; k < quotes.size() && k < orders.size(); ++k) {
            const std::size_t block = k / kBlock;
            (block % 4 == 0 || block % 4 == 3 ? on : off).push_back(orders[k] - quotes[k]);
        }
        const double onMedian = Median(on), offMedian = Median(off);
        state.counters["t2t_recording_median_ns"] = onMedian;
        state.counters["t2t_not_recording_median_ns"] = offMedian;
        state.counters["recording_over_not"] = offMedian > 0 ? onMedian / offMedian : 0;
        std::printf(
            "tick to trade recording: median %.0f ns over %zu quotes; not recording: median %.0f "
            "ns over %zu quotes; ratio %.3f (goal under 1.05)\n",
            onMedian, on.size(), offMedian, off.size(), offMedian > 0 ? onMedian / offMedian : 0);
    }
}
BENCHMARK(BM_RecordingTickToTrade)->Iterations(1)->Unit(benchmark::kSecond);

// A journal of `count` snapshots alternating between the two contracts, 100 us apart.
std::string WriteJournal(std::int64_t count) {
    const std::string path = kFolder + "/replay.journal";
    const TimePoint start = (20515LL * 86400 + 10 * 3600) * kSecond;  // 2026-03-03 10:00
    char day[9] = "20260303";
    const JournalHeader header = MakeJournalHeader(day);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    std::vector<JournalRecord> chunk(4096);
    for (std::int64_t i = 0; i < count;) {
        std::size_t n = 0;
        for (; n < chunk.size() && i < count; ++n, ++i) {
            JournalRecord& r = chunk[n];
            r = JournalRecord{};
            r.ReceiveTime = start + i * 1000;
            CThostFtdcDepthMarketDataField& d = r.Snapshot;
            std::snprintf(d.InstrumentID, sizeof d.InstrumentID, "%s", i % 2 ? kOther : kCode);
            std::snprintf(d.UpdateTime, sizeof d.UpdateTime, "10:00:%02d",
                          static_cast<int>(i / 10000 % 60));
            d.Volume = static_cast<int>(i);
            d.LastPrice = i % 2 ? 4000.2 : 3500;
            d.BidPrice1 = d.LastPrice - 1;
            d.AskPrice1 = d.LastPrice + 1;
            d.BidVolume1 = d.AskVolume1 = 5;
            d.UpperLimitPrice = 5000;
            d.LowerLimitPrice = 3000;
        }
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(n * sizeof(JournalRecord)));
    }
    return path;
}

struct NoOp : Strategy {};

// Arms the replay of `journal` with the default fill model, or none; false when this
// simulator has no fill models (the replay is armed with its only matching either way).
#if __has_include("fill_model.h")
constexpr bool kFillModels = true;
std::int64_t Arm(const std::string& journal, bool model) {
    ctpsim::FillModel fills;
    if (!model) fills.Queue = ctpsim::QueueModel::None_;
    return ctpsim::StartReplay({journal}, 0.0, true, fills);
}
#else
constexpr bool kFillModels = false;
std::int64_t Arm(const std::string& journal, bool) {
    return ctpsim::StartReplay({journal}, 0.0, true);
}
#endif

// One replay of `journal` through the no-op strategy, with the default fill model or none;
// its figures go to the counters, prefixed "no_model_" without a model.
void ReplayOnce(benchmark::State& state, const std::string& journal, bool model) {
    ResetStopFlagForTest();
    const std::int64_t total = Arm(journal, model);
    NoOp strategy;
    const std::uint64_t dropped0 = MarketSession().Dropped();
    const std::int64_t cpu0 = ThreadCpuNanos();
    const auto wall0 = std::chrono::steady_clock::now();
    Run(strategy);
    const double cpu = static_cast<double>(ThreadCpuNanos() - cpu0) / 1e9;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const std::int64_t delivered = ctpsim::GetReplayProgress().Delivered;
    // Lost: not handed over by the front, or dropped by the engine's hand-over.
    const std::int64_t lost =
        total - delivered + static_cast<std::int64_t>(MarketSession().Dropped() - dropped0);
    const double rate = static_cast<double>(delivered) / cpu;
    const std::string prefix = model ? "" : "no_model_";
    state.counters[prefix + "snapshots"] = static_cast<double>(delivered);
    state.counters[prefix + "lost"] = static_cast<double>(lost);
    state.counters[prefix + "snapshots_per_s"] = rate;  // per second of main-loop CPU
    if (model) state.counters["over_goal_4M"] = rate / 4e6;
    std::printf(
        "replay, C++ no-op OnQuote, %s: %lld of %lld snapshots in %.3f s of main-loop CPU "
        "(%.3f s wall): %.2f M per CPU second, %.2f of the 4 M goal; lost %lld\n",
        !kFillModels ? "the plain matching"
        : model      ? "the default fill model"
                     : "no fill model",
        static_cast<long long>(delivered), static_cast<long long>(total), cpu, wall, rate / 1e6,
        rate / 4e6, static_cast<long long>(lost));
    ctpsim::StopReplay();
}

void BM_ReplayThroughput(benchmark::State& state) {
    StartEngineOnce();
    const std::string journal = WriteJournal(kReplayed);
    for (auto _ : state) {
        ReplayOnce(state, journal, true);
        if (kFillModels) ReplayOnce(state, journal, false);
    }
    std::filesystem::remove_all(kFolder);
}
BENCHMARK(BM_ReplayThroughput)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
