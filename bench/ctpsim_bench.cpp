// How fast the simulated front hands a quote burst to OnRtnDepthMarketData.
//
// Figures (items per second):
// - BurstToNoOpSpi: snapshots a burst delivers to a market-data object whose callback does
//   nothing, on the object's callback thread (goal: at least 2 million per second).
// - BurstToNoOpSpiStamped: the same with latency stamps on.
// - BurstToNoOpSpiTradingHours: the same with trading hours on, in a trading phase (the
//   snapshots always carry the five-level book).
// - DirectVirtualCall: the reference, the same no-op callback called in a plain loop on one
//   record; the burst's figure divided by this one is the simulator's share of the ceiling.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "ctpsim.h"

namespace {

constexpr std::int64_t kBurst = 1'000'000;

class NoOpSpi : public CThostFtdcMdSpi {
  public:
    void OnFrontConnected() override { connected.store(true, std::memory_order_release); }
    void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override {
        loggedIn.store(true, std::memory_order_release);
    }
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField*, int,
                            bool last) override {
        if (last) subscribed.store(true, std::memory_order_release);
    }
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField*) override {}

    std::atomic<bool> connected{false}, loggedIn{false}, subscribed{false};
};

bool WaitFor(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A logged-in market-data object subscribed to a few instruments of different exchanges.
struct MdSession {
    MdSession() {
        ctpsim::Reset();
        ctpsim::SetAutoQuotes(false);
        for (const auto& f : ctpsim::GetInstruments()) {
            if (codes.size() < 8 &&
                (codes.empty() ||
                 codes.back().substr(0, 2) != std::string(f.InstrumentID).substr(0, 2))) {
                codes.push_back(f.InstrumentID);
            }
        }
        api = CThostFtdcMdApi::CreateFtdcMdApi();
        api->RegisterSpi(&spi);
        api->RegisterFront(front.data());
        api->Init();
        CThostFtdcReqUserLoginField login{};
        ok = WaitFor(spi.connected) && api->ReqUserLogin(&login, 0) == 0 && WaitFor(spi.loggedIn);
        std::vector<char*> ptrs;
        for (std::string& c : codes) ptrs.push_back(c.data());
        ok = ok && api->SubscribeMarketData(ptrs.data(), static_cast<int>(ptrs.size())) == 0 &&
             WaitFor(spi.subscribed);
    }
    ~MdSession() {
        api->Release();
        ctpsim::Reset();
    }

    std::string front = "tcp://127.0.0.1:41213";
    std::vector<std::string> codes;
    NoOpSpi spi;
    CThostFtdcMdApi* api = nullptr;
    bool ok = false;
};

void RunBursts(benchmark::State& state, bool stamped, bool tradingHours = false) {
    MdSession md;
    if (!md.ok) {
        state.SkipWithError("market-data session did not start");
        return;
    }
    if (tradingHours) {
        ctpsim::SetSimulatedClock("20261214 10:00:00");  // a Monday morning
        ctpsim::SetTradingHours(true);
    }
    if (stamped) ctpsim::EnableStamps(kBurst);
    for (auto _ : state) {
        if (stamped) ctpsim::EnableStamps(kBurst);
        const std::int64_t queued = ctpsim::PushQuoteBurst(md.codes, kBurst);
        if (queued != kBurst || !ctpsim::WaitQuoteBursts(60'000)) {
            state.SkipWithError("burst not delivered");
            break;
        }
    }
    ctpsim::DisableStamps();
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BurstToNoOpSpi(benchmark::State& state) {
    RunBursts(state, false);
}
void BurstToNoOpSpiStamped(benchmark::State& state) {
    RunBursts(state, true);
}
void BurstToNoOpSpiTradingHours(benchmark::State& state) {
    RunBursts(state, false, true);
}

void DirectVirtualCall(benchmark::State& state) {
    NoOpSpi spi;
    CThostFtdcMdSpi* target = &spi;
    CThostFtdcDepthMarketDataField rec{};
    std::strcpy(rec.InstrumentID, "rb2605");
    for (auto _ : state) {
        for (std::int64_t i = 0; i < kBurst; ++i) {
            rec.Volume = static_cast<int>(i);
            benchmark::DoNotOptimize(target);
            target->OnRtnDepthMarketData(&rec);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

BENCHMARK(BurstToNoOpSpi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BurstToNoOpSpiStamped)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BurstToNoOpSpiTradingHours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(DirectVirtualCall)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
