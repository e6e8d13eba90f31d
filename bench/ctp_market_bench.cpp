// Cost of capturing one depth snapshot: CTPMarket::OnRtnDepthMarketData (lookup, copy,
// day correction, push), against a plain virtual call of a callback that does nothing with
// the same record (what any callback costs the vendor's thread at the least).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ThostFtdcMdApi.h"
#include "contract_table.h"
#include "ctp_market.h"
#include "ctpsim.h"

namespace {

using namespace orvalis;

void LoadContracts() {
    static const bool loaded = [] {
        ctpsim::SetAutoQuotes(false);
        for (const CThostFtdcInstrumentField& i : ctpsim::DefaultInstruments()) {
            AddContract(i.InstrumentID, Market::SHFE, i.PriceTick, i.VolumeMultiple);
        }
        return true;
    }();
    (void)loaded;
}

CThostFtdcDepthMarketDataField Record(const char* code) {
    CThostFtdcDepthMarketDataField d{};
    std::snprintf(d.InstrumentID, sizeof d.InstrumentID, "%s", code);
    d.LastPrice = 3500;
    d.BidPrice1 = 3499;
    d.AskPrice1 = 3501;
    d.BidVolume1 = 10;
    d.AskVolume1 = 12;
    d.Volume = 1000;
    std::memcpy(d.UpdateTime, "10:15:30", 9);
    d.UpdateMillisec = 500;
    return d;
}

// The capture alone, called directly on one thread; the ring is drained as it fills.
void BM_CaptureSnapshot(benchmark::State& state) {
    LoadContracts();
    static CTPMarket market;
    const std::string code = ctpsim::DefaultInstruments().front().InstrumentID;
    CThostFtdcDepthMarketDataField d = Record(code.c_str());
    std::size_t n = 0;
    for (auto _ : state) {
        market.OnRtnDepthMarketData(&d);
        if ((++n & 511) == 0) {
            state.PauseTiming();
            market.Drain([](const QuoteEntry&) {});
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureSnapshot);

// The same with Config.DropOffSessionQuotes on: the calendar's check of every snapshot. At
// 10:00 a weekday's snapshot passes and goes the whole way; a weekend's is dropped (counted,
// a log line a minute).
void BM_CaptureSnapshot_SessionFilterOn(benchmark::State& state) {
    LoadContracts();
    static CTPMarket market;
    market.Sessions.Configure({}, true);
    market.Sessions.Prepare();
    const std::string code = ctpsim::DefaultInstruments().front().InstrumentID;
    CThostFtdcDepthMarketDataField d = Record(code.c_str());
    std::memcpy(d.UpdateTime, "10:00:00", 9);
    std::size_t n = 0;
    for (auto _ : state) {
        market.OnRtnDepthMarketData(&d);
        if ((++n & 511) == 0) {
            state.PauseTiming();
            market.Drain([](const QuoteEntry&) {});
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureSnapshot_SessionFilterOn);

// The reference: a virtual call of a callback that does nothing with the same record, on
// the same thread; no simulator is involved.
struct NoopSpi : CThostFtdcMdSpi {
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* d) override { benchmark::DoNotOptimize(d); }
};

void BM_Reference_NoopVirtualCall(benchmark::State& state) {
    NoopSpi noop;
    CThostFtdcMdSpi* spi = &noop;
    benchmark::DoNotOptimize(spi);
    CThostFtdcDepthMarketDataField d = Record("rb2605");
    for (auto _ : state) spi->OnRtnDepthMarketData(&d);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_NoopVirtualCall);

}  // namespace
