// Tick to trade through the whole engine, against a bare cache-line ping-pong between two
// threads measured in the same run (the physical floor of one hand-over between threads).
//
// A C++ strategy sends one order for every quote. A driver thread pushes single snapshots
// into the simulated market-data front at a steady pace; the simulator stamps each snapshot
// just before it calls OnRtnDepthMarketData and each order request as it enters
// ReqOrderInsert. Each snapshot carries its number in Volume, so every order is paired with
// the quote that caused it even if a quote were skipped. Orders rest (automatic matching
// off), so the order side stays the same throughout. The main loop's thread gets the first
// processor to itself and every other thread shares the rest, as in a deployment; the
// ping-pong runs across the same boundary.
//
// The reference, in the same run: a plain CTP program on the same simulated front (its own
// contract and account), whose market-data callback finds the contract, fills an order
// request and calls ReqOrderInsert on the same thread, with no hand-over, no ring and no risk
// check: what any CTP program pays on this front. The same driver, pinning and stamps; half
// its quotes before the engine's and half after.
//
// Counters, in nanoseconds: median and 99th percentile of quote-to-order, the medians of its
// two parts (until OnQuote begins; from there, on the main loop's thread alone), the plain
// program's median and 99th percentile and the engine's excess over each, median and 99th
// percentile of one ping-pong hand-over (half a round trip), and the ratio of the medians. BM_PingPongFloor measures the floor alone, for the Python tick-to-trade benchmark
// to compare against. With ORVALIS_BENCH_OUT set to a folder, the quantiles of both
// distributions are written there as tick_to_trade_samples.json, for the runner's picture.
//
// Risk checks: the quotes come in blocks of 500, every limit set in some (order size,
// position, working orders, rate, self-trade, price tick and limits; none is reached) and
// every check skipped in the others, in the pattern on, off, off, on, so both halves see the
// same machine. The median of each
// half and their ratio (checks on over off) are reported too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"
#include "clock.h"
#include "contract_table.h"
#include "ctpsim.h"
#include "engine.h"
#include "orvalis.h"
#include "risk.h"
#include "stop_flag.h"

namespace {

using namespace orvalis;

constexpr int kQuotes = 100'000;
constexpr int kWarmUp = 1'000;
constexpr const char* kCode = "bench2601";
constexpr const char* kDirectCode = "direct2601";  // the plain program's: the engine's is not
constexpr const char* kDirectUser = "direct";       // an account of its own: no returns shared
constexpr int kRiskBlock = 500;  // quotes per block of checks on, then off

double Percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0.0;
    const std::size_t k = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return static_cast<double>(values[k]);
}

// ---- The floor: one cache line handed back and forth between two threads ---------------------

struct alignas(64) Line {
    std::atomic<std::uint64_t> Value{0};
};

// Keeps the calling thread off the first processor (when there is another).
void LeaveFirstProcessor() {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2) return;
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (long p = 1; p < processors && p < CPU_SETSIZE; ++p) CPU_SET(static_cast<int>(p), &rest);
    ::sched_setaffinity(0, sizeof rest, &rest);
}

// Keeps the calling thread on the first processor (when there is another).
void TakeFirstProcessor() {
    if (::sysconf(_SC_NPROCESSORS_ONLN) < 2) return;
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    ::sched_setaffinity(0, sizeof first, &first);
}

// Quantiles 0, 0.001, ..., 1 of `values`, for a picture of the distribution.
std::vector<std::int64_t> Quantiles(std::vector<std::int64_t> values) {
    std::vector<std::int64_t> q;
    if (values.empty()) return q;
    std::sort(values.begin(), values.end());
    for (int k = 0; k <= 1000; ++k) {
        q.push_back(values[static_cast<std::size_t>(k) * (values.size() - 1) / 1000]);
    }
    return q;
}

// Writes the distributions to $ORVALIS_BENCH_OUT/tick_to_trade_samples.json, when set.
void WriteSamples(const std::vector<std::int64_t>& latency,
                  const std::vector<std::int64_t>& floor) {
    const char* folder = std::getenv("ORVALIS_BENCH_OUT");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path = std::string(folder) + "/tick_to_trade_samples.json";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    const auto list = [&](const char* name, const std::vector<std::int64_t>& values) {
        std::fprintf(out, "\"%s\": [", name);
        const std::vector<std::int64_t> q = Quantiles(values);
        for (std::size_t i = 0; i < q.size(); ++i) {
            std::fprintf(out, "%s%lld", i == 0 ? "" : ", ", static_cast<long long>(q[i]));
        }
        std::fprintf(out, "]");
    };
    std::fprintf(out, "{");
    list("t2t_quantiles_ns", latency);
    std::fprintf(out, ", ");
    list("pingpong_quantiles_ns", floor);
    std::fprintf(out, "}\n");
    std::fclose(out);
}

// Round trips of one value between the calling thread and an echo thread kept off the first
// processor; half of each round trip is one hand-over.
std::vector<std::int64_t> PingPong(int rounds) {
    auto ping = std::make_unique<Line>();
    auto pong = std::make_unique<Line>();
    std::thread echo([&] {
        LeaveFirstProcessor();
        for (std::uint64_t i = 1; i <= static_cast<std::uint64_t>(rounds); ++i) {
            while (ping->Value.load(std::memory_order_acquire) != i) {
            }
            pong->Value.store(i, std::memory_order_release);
        }
    });
    std::vector<std::int64_t> oneWay;
    oneWay.reserve(static_cast<std::size_t>(rounds));
    for (std::uint64_t i = 1; i <= static_cast<std::uint64_t>(rounds); ++i) {
        const std::int64_t start = MonotonicNanos();
        ping->Value.store(i, std::memory_order_release);
        while (pong->Value.load(std::memory_order_acquire) != i) {
        }
        oneWay.push_back((MonotonicNanos() - start) / 2);
    }
    echo.join();
    return oneWay;
}

// Puts the main loop's thread alone on the first processor and every other thread of the
// process (the vendor callback threads, the log poller, the quote driver) on the others, as a
// deployment would; without it the scheduler may put the market-data thread on the busy-polling
// main thread's processor, and each quote waits for a preemption. False when there are fewer
// than two processors or the affinity cannot be set.
bool PinThreads(pid_t mainThread) {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2) return false;
    cpu_set_t alone, rest;
    CPU_ZERO(&alone);
    CPU_ZERO(&rest);
    CPU_SET(0, &alone);
    for (long p = 1; p < processors && p < CPU_SETSIZE; ++p) CPU_SET(static_cast<int>(p), &rest);
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        ok = ::sched_setaffinity(tid, sizeof(cpu_set_t), tid == mainThread ? &alone : &rest) == 0 &&
             ok;
    }
    ::closedir(tasks);
    return ok;
}

// ---- The engine --------------------------------------------------------------------------------

// One resting buy for every quote; remembers which quote each order answered. Nothing here
// allocates: the array is sized up front.
class QuoteChaser : public Strategy {
  public:
    explicit QuoteChaser(std::size_t capacity)
        : QuoteOfOrder(capacity, -1), ReachedAt(capacity, 0), Checked(capacity, 0) {
        checksOn_ = Risk().Limits();
        checksOff_.Checked = false;
    }

    void OnQuote(const Quote& q) override {
        const std::int64_t reached = MonotonicNanos();
        // Blocks on, off, off, on: a drift over the run weighs on both halves alike.
        const int block = (q.Volume / kRiskBlock) % 4;
        const bool checked = block == 0 || block == 3;
        Risk().SetLimits(checked ? checksOn_ : checksOff_);
        NewOrder r;
        r.Instrument = q.Instrument;
        r.Size = 1;
        r.Price = q.BidPrice1 - 5 * q.Instrument.PriceTick();
        r.Type = OrderType::GFD;
        r.Flag = TradeFlag::Open;
        Insert(r);
        if (Orders < QuoteOfOrder.size()) {
            QuoteOfOrder[Orders] = q.Volume;
            ReachedAt[Orders] = reached;
            Checked[Orders] = checked;
        }
        ++Orders;
        Answered.store(q.Volume, std::memory_order_release);
    }

    std::vector<std::int64_t> QuoteOfOrder;  // the Volume (quote number) each order answered
    std::vector<std::int64_t> ReachedAt;     // when OnQuote began, per order
    std::vector<std::uint8_t> Checked;       // whether the risk checks ran, per order
    std::size_t Orders = 0;                  // main thread
    std::atomic<std::int64_t> Answered{-1};  // the quote number answered last, for the driver

  private:
    RiskLimits checksOn_;
    RiskLimits checksOff_;
};

void StartEngineOnce() {
    static bool started = false;
    if (started) return;
    ctpsim::Reset();
    ctpsim::SetAutoQuotes(false);
    ctpsim::SetAutoMatching(false);
    ctpsim::SetRequestCapacity(0);
    ctpsim::SetInstruments({ctpsim::MakeInstrument({kCode, "SHFE", 1.0, 10}),
                            ctpsim::MakeInstrument({kDirectCode, "SHFE", 1.0, 10})});
    // Every resting order's margin stays frozen, the plain program's too.
    ctpsim::SetFunds("", "", 1e15);
    ctpsim::SetFunds(ctpsim::kDefaultBrokerID, kDirectUser, 1e15);
    Config c;
    c.BrokerID = ctpsim::kDefaultBrokerID;
    c.UserID = ctpsim::kDefaultUserID;
    c.TradeFront = "tcp://sim:10130";
    c.MarketFront = "tcp://sim:10131";
    c.LogPath = "/tmp/orvalis_tick_to_trade_bench_" + std::to_string(::getpid()) + ".log";
    c.MaxOrderCount = kQuotes + kWarmUp + 16;
    // Every limit set, none reached: every order rests, so all of them stay working.
    c.MaxOrderSize = 10;
    c.MaxPosition = 10 * c.MaxOrderCount;
    c.MaxActiveOrders = c.MaxOrderCount;
    c.MaxOrdersPerSecond = kQuotes;  // far above the pace of one quote answered at a time
    c.PreventSelfTrade = true;
    InitEngine(c);
    Subscribe(LookupContract(kCode));
    started = true;
}

// Pushes the snapshots of `code` numbered first ... first + count - 1 one at a time: each
// once the quote number `answered` says the one before was answered (or a time-out has
// passed), after a short pause. False when the answers stopped.
bool PushQuotes(const std::atomic<std::int64_t>& answered, const char* code, int first,
                int count) {
    ctpsim::QuoteUpdate q;
    q.InstrumentID = code;
    for (int i = first; i < first + count; ++i) {
        q.Volume = i;
        ctpsim::PushQuote(q);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answered.load(std::memory_order_acquire) < i) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
    }
    return true;
}

// ---- The reference: a plain CTP program -------------------------------------------------------

// What any CTP program pays on this front: a hand-written single-threaded strategy whose
// market-data callback finds the contract, fills the order request and calls ReqOrderInsert
// itself, on the same thread: no hand-over, no ring, no risk check. It answers every quote
// with one resting buy, as QuoteChaser does. Nothing on a quote's path allocates.
class DirectProgram final : public CThostFtdcMdSpi, private CThostFtdcTraderSpi {
  public:
    explicit DirectProgram(std::size_t capacity) : QuoteOfOrder(capacity, -1) {
        listed_.emplace(kDirectCode, Listed{"SHFE", 1.0});
        CThostFtdcInputOrderField& r = request_;
        Copy(r.BrokerID, ctpsim::kDefaultBrokerID);
        Copy(r.InvestorID, kDirectUser);
        r.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
        r.Direction = THOST_FTDC_D_Buy;
        r.CombOffsetFlag[0] = THOST_FTDC_OF_Open;
        r.CombHedgeFlag[0] = THOST_FTDC_HF_Speculation;
        r.TimeCondition = THOST_FTDC_TC_GFD;
        r.VolumeCondition = THOST_FTDC_VC_AV;
        r.MinVolume = 1;
        r.ContingentCondition = THOST_FTDC_CC_Immediately;
        r.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    }

    // Logs both sessions in and subscribes; throws when the front does not answer in time.
    void Start() {
        trader_ = CThostFtdcTraderApi::CreateFtdcTraderApi("");
        trader_->RegisterSpi(static_cast<CThostFtdcTraderSpi*>(this));
        trader_->SubscribePrivateTopic(THOST_TERT_QUICK);
        trader_->SubscribePublicTopic(THOST_TERT_QUICK);
        trader_->RegisterFront(const_cast<char*>("tcp://sim:10130"));
        trader_->Init();
        AwaitStep(1, "the trading login");
        md_ = CThostFtdcMdApi::CreateFtdcMdApi("");
        md_->RegisterSpi(this);
        md_->RegisterFront(const_cast<char*>("tcp://sim:10131"));
        md_->Init();
        AwaitStep(2, "the market-data subscription");
    }

    // Bench thread, while no quote is on its way: the next quotes' orders count from 0.
    void BeginPhase() { Orders = 0; }

    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* d) override {
        const auto found =
            listed_.find(std::string_view(d->InstrumentID, ::strnlen(d->InstrumentID,
                                                                     sizeof d->InstrumentID)));
        if (found == listed_.end()) return;
        CThostFtdcInputOrderField& r = request_;
        std::memcpy(r.InstrumentID, d->InstrumentID, sizeof r.InstrumentID);
        std::memcpy(r.ExchangeID, found->second.ExchangeID, sizeof r.ExchangeID);
        r.LimitPrice = d->BidPrice1 - 5 * found->second.PriceTick;
        r.VolumeTotalOriginal = 1;
        *std::to_chars(r.OrderRef, r.OrderRef + sizeof r.OrderRef - 1, ++orderRef_).ptr = '\0';
        trader_->ReqOrderInsert(&r, ++requestID_);
        if (Orders < QuoteOfOrder.size()) QuoteOfOrder[Orders] = d->Volume;
        ++Orders;
        Answered.store(d->Volume, std::memory_order_release);
    }

    std::vector<std::int64_t> QuoteOfOrder;  // the Volume (quote number) each order answered
    std::size_t Orders = 0;                  // market-data thread, read once the phase is over
    std::atomic<std::int64_t> Answered{-1};  // the quote number answered last, for the driver

  private:
    struct Listed {
        TThostFtdcExchangeIDType ExchangeID;
        double PriceTick;
    };

    template <std::size_t N>
    static void Copy(char (&field)[N], const char* text) {
        std::snprintf(field, N, "%s", text);
    }

    void AwaitStep(int step, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (step_.load(std::memory_order_acquire) < step) {
            if (step_.load(std::memory_order_acquire) < 0 ||
                std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error(std::string("plain CTP program: no ") + what +
                                         ", error " + std::to_string(error_.load()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool Refused(CThostFtdcRspInfoField* info) {
        if (info == nullptr || info->ErrorID == 0) return false;
        error_ = info->ErrorID;
        step_.store(-1, std::memory_order_release);
        return true;
    }

    // Market-data session.
    void OnFrontConnected() override {
        // Both interfaces name it alike: the trading session's comes before md_ exists.
        if (step_.load(std::memory_order_acquire) < 1) {
            CThostFtdcReqAuthenticateField req{};
            Copy(req.BrokerID, ctpsim::kDefaultBrokerID);
            Copy(req.UserID, kDirectUser);
            Copy(req.AppID, "direct");
            trader_->ReqAuthenticate(&req, ++requestID_);
            return;
        }
        CThostFtdcReqUserLoginField req{};
        md_->ReqUserLogin(&req, ++requestID_);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField* login, CThostFtdcRspInfoField* info, int,
                        bool) override {
        if (Refused(info)) return;
        if (step_.load(std::memory_order_acquire) < 1) {  // the trading login
            orderRef_ = std::atoi(login->MaxOrderRef);
            CThostFtdcSettlementInfoConfirmField req{};
            Copy(req.BrokerID, ctpsim::kDefaultBrokerID);
            Copy(req.InvestorID, kDirectUser);
            trader_->ReqSettlementInfoConfirm(&req, ++requestID_);
            return;
        }
        char code[sizeof(TThostFtdcInstrumentIDType)];
        Copy(code, kDirectCode);
        char* codes[] = {code};
        md_->SubscribeMarketData(codes, 1);
    }
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField* info,
                            int, bool) override {
        if (!Refused(info)) step_.store(2, std::memory_order_release);
    }

    // Trading session.
    void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField* info, int,
                           bool) override {
        if (Refused(info)) return;
        CThostFtdcReqUserLoginField req{};
        Copy(req.BrokerID, ctpsim::kDefaultBrokerID);
        Copy(req.UserID, kDirectUser);
        trader_->ReqUserLogin(&req, ++requestID_);
    }
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*,
                                    CThostFtdcRspInfoField* info, int, bool) override {
        if (!Refused(info)) step_.store(1, std::memory_order_release);
    }

    std::unordered_map<std::string_view, Listed> listed_;
    CThostFtdcInputOrderField request_{};
    CThostFtdcTraderApi* trader_ = nullptr;
    CThostFtdcMdApi* md_ = nullptr;
    int orderRef_ = 0;
    std::atomic<int> requestID_{0};  // both callback threads send requests at start-up
    std::atomic<int> step_{0};       // 1: trading session ready, 2: subscribed, -1: refused
    std::atomic<int> error_{0};
};

DirectProgram& StartDirectOnce() {
    static DirectProgram* direct = [] {
        auto* p = new DirectProgram(kQuotes + kWarmUp + 16);  // lives as long as its sessions
        p->Start();
        return p;
    }();
    return *direct;
}

// `count` stamped quotes through the plain program after kWarmUp unstamped ones, with the
// engine's driver and pinning (the bench thread stands for the idle main loop on the first
// processor); its quote-to-order latencies, or nothing when it stopped answering.
std::vector<std::int64_t> MeasureDirect(DirectProgram& direct, int count) {
    static int next = 1;  // quote numbers keep rising from one phase to the next
    const int firstStamped = next + kWarmUp;
    direct.BeginPhase();
    const pid_t benchThread = ::gettid();
    bool ok = false;
    std::thread driver([&] {
        ctpsim::QuoteUpdate probe;
        probe.InstrumentID = kDirectCode;
        probe.Volume = 0;
        while (ctpsim::PushQuote(probe) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PinThreads(benchThread);
        ok = PushQuotes(direct.Answered, kDirectCode, next, kWarmUp) &&
             (ctpsim::EnableStamps(static_cast<std::size_t>(count)),
              PushQuotes(direct.Answered, kDirectCode, firstStamped, count));
    });
    driver.join();
    ctpsim::DisableStamps();
    next = firstStamped + count;
    std::vector<std::int64_t> latency;
    if (!ok) return latency;
    const std::vector<std::int64_t> quotes = ctpsim::QuoteStamps();
    const std::vector<std::int64_t> orders = ctpsim::OrderStamps();
    std::size_t first = 0;
    while (first < direct.Orders && direct.QuoteOfOrder[first] < firstStamped) ++first;
    for (std::size_t k = 0; k < orders.size() && first + k < direct.Orders; ++k) {
        const std::int64_t j = direct.QuoteOfOrder[first + k] - firstStamped;
        if (j < 0 || j >= static_cast<std::int64_t>(quotes.size())) continue;
        latency.push_back(orders[k] - quotes[static_cast<std::size_t>(j)]);
    }
    return latency;
}

void BM_TickToTrade(benchmark::State& state) {
    StartEngineOnce();
    DirectProgram* started = nullptr;
    try {
        started = &StartDirectOnce();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    DirectProgram& direct = *started;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        // The plain program runs half its quotes before the engine and half after, so a
        // machine that changes pace during the run weighs on both figures alike.
        std::vector<std::int64_t> directLatency = MeasureDirect(direct, kQuotes / 2);
        QuoteChaser strategy(kQuotes + kWarmUp + 16);
        const pid_t mainThread = ::gettid();
        std::atomic<bool> failed{false};
        std::atomic<bool> pinned{false};
        std::thread driver([&] {
            try {
                // The market-data session starts inside Run; wait for its subscription. The
                // first snapshot of a contract is kept for GetQuote only, never announced.
                ctpsim::QuoteUpdate first;
                first.InstrumentID = kCode;
                first.Volume = 0;
                while (ctpsim::PushQuote(first) == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                pinned = PinThreads(mainThread);
                const bool ok = PushQuotes(strategy.Answered, kCode, 1, kWarmUp) &&
                                (ctpsim::EnableStamps(kQuotes),
                                 PushQuotes(strategy.Answered, kCode, kWarmUp + 1, kQuotes));
                failed = !ok;
            } catch (...) {
                failed = true;
            }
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
        // Once the engine's stamps are read: each phase starts the stamps afresh.
        const std::size_t directBefore = directLatency.size();
        const std::vector<std::int64_t> directAfter = MeasureDirect(direct, kQuotes / 2);
        directLatency.insert(directLatency.end(), directAfter.begin(), directAfter.end());
        if (directBefore == 0 || directAfter.empty()) {
            state.SkipWithError("the plain CTP program stopped answering quotes");
            break;
        }
        // Order k of the stamped part answered quote number QuoteOfOrder[k]; stamped quote j is
        // number kWarmUp + 1 + j.
        std::vector<std::int64_t> latency;
        std::vector<std::int64_t> handOver;  // the quote's part: until OnQuote begins
        std::vector<std::int64_t> onMain;    // the rest, on the main loop's thread alone
        std::vector<std::int64_t> checksOn, checksOff;
        latency.reserve(orders.size());
        handOver.reserve(orders.size());
        std::size_t firstStamped = 0;
        while (firstStamped < strategy.Orders && strategy.QuoteOfOrder[firstStamped] <= kWarmUp) {
            ++firstStamped;
        }
        for (std::size_t k = 0; k < orders.size() && firstStamped + k < strategy.Orders; ++k) {
            const std::int64_t j = strategy.QuoteOfOrder[firstStamped + k] - (kWarmUp + 1);
            if (j < 0 || j >= static_cast<std::int64_t>(quotes.size())) continue;
            latency.push_back(orders[k] - quotes[static_cast<std::size_t>(j)]);
            (strategy.Checked[firstStamped + k] ? checksOn : checksOff).push_back(latency.back());
            handOver.push_back(strategy.ReachedAt[firstStamped + k] -
                               quotes[static_cast<std::size_t>(j)]);
            onMain.push_back(orders[k] - strategy.ReachedAt[firstStamped + k]);
        }
        // The floor, across the same boundary: this thread stays on the first processor.
        const std::vector<std::int64_t> floor = PingPong(kQuotes);

        const double median = Percentile(latency, 0.5);
        const double p99 = Percentile(latency, 0.99);
        const double floorMedian = Percentile(floor, 0.5);
        const double floorP99 = Percentile(floor, 0.99);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
        state.counters["quotes"] = static_cast<double>(latency.size());
        state.counters["pinned"] = pinned ? 1 : 0;
        state.counters["t2t_median_ns"] = median;
        state.counters["t2t_p99_ns"] = p99;
        state.counters["pingpong_median_ns"] = floorMedian;
        state.counters["pingpong_p99_ns"] = floorP99;
        state.counters["to_on_quote_median_ns"] = Percentile(handOver, 0.5);
        state.counters["on_quote_to_order_median_ns"] = Percentile(onMain, 0.5);
        state.counters["median_over_pingpong"] = floorMedian > 0 ? median / floorMedian : 0.0;
        // What the engine adds to what any CTP program pays, in ping-pongs for the goals.
        const double directMedian = Percentile(directLatency, 0.5);
        const double directP99 = Percentile(directLatency, 0.99);
        state.counters["direct_median_ns"] = directMedian;
        state.counters["direct_p99_ns"] = directP99;
        state.counters["t2t_median_above_direct_ns"] = median - directMedian;
        state.counters["t2t_p99_above_direct_ns"] = p99 - directP99;
        const double onMedian = Percentile(checksOn, 0.5);
        const double offMedian = Percentile(checksOff, 0.5);
        state.counters["t2t_checks_on_median_ns"] = onMedian;
        state.counters["t2t_checks_off_median_ns"] = offMedian;
        state.counters["checks_on_over_off"] = offMedian > 0 ? onMedian / offMedian : 0.0;
        WriteSamples(latency, floor);
        std::printf(
            "tick to trade over %zu quotes: median %.0f ns, p99 %.0f ns; "
            "until OnQuote: median %.0f ns; ping-pong hand-over: median %.0f ns, p99 %.0f ns; "
            "median ratio %.2f\n",
            latency.size(), median, p99, Percentile(handOver, 0.5), floorMedian, floorP99,
            floorMedian > 0 ? median / floorMedian : 0.0);
        std::printf(
            "plain CTP program over %zu quotes: median %.0f ns, p99 %.0f ns; the engine above "
            "it: median +%.2f, p99 +%.2f ping-pongs\n",
            directLatency.size(), directMedian, directP99,
            floorMedian > 0 ? (median - directMedian) / floorMedian : 0.0,
            floorMedian > 0 ? (p99 - directP99) / floorMedian : 0.0);
        std::printf(
            "risk checks on: median %.0f ns, p99 %.0f ns over %zu quotes; off: median %.0f ns, "
            "p99 %.0f ns over %zu quotes; median ratio on/off %.3f\n",
            onMedian, Percentile(checksOn, 0.99), checksOn.size(), offMedian,
            Percentile(checksOff, 0.99), checksOff.size(),
            offMedian > 0 ? onMedian / offMedian : 0.0);
    }
}
BENCHMARK(BM_TickToTrade)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The floor alone, across the same boundary as above: this thread on the first processor,
// the echo on the others.
void BM_PingPongFloor(benchmark::State& state) {
    TakeFirstProcessor();
    for (auto _ : state) {
        const std::vector<std::int64_t> floor = PingPong(kQuotes);
        state.counters["pingpong_median_ns"] = Percentile(floor, 0.5);
        state.counters["pingpong_p99_ns"] = Percentile(floor, 0.99);
    }
}
BENCHMARK(BM_PingPongFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
