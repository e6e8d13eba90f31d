// Fuzz target: depth snapshots from the market-data front, whatever their content.
//
// An input is a run of steps: a snapshot handed to CTPMarket::OnRtnDepthMarketData (the
// market-data thread's entry point; any InstrumentID text, known code or not, cut or not
// NUL-terminated; any UpdateTime bytes and millisecond; prices of any bit pattern: NaN,
// infinities, extremes; any volumes), the same snapshot repeated past the QuoteRing's
// capacity, or a drain of the ring as the main loop does it.
//
// Checked besides the sanitizers, with the contract table as the oracle's key:
//   - the ring hands out exactly the entries it queued, in the order they were queued, each
//     the snapshot written with that sequence, field for field (no torn or mixed quote);
//   - a contract never gets more quotes than announcements were made for it;
//   - GetQuote gives each contract's latest snapshot;
//   - every announcement is either queued through the ring or counted as dropped.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>

#include "ThostFtdcMdApi.h"
#include "contract_table.h"
#include "ctp_market.h"
#include "orvalis.h"

namespace {

using namespace orvalis;

constexpr std::string_view kCodes[] = {"rb2909", "IF2909", "m2909", "SR909", "sc2909"};
constexpr Market kMarkets[] = {Market::SHFE, Market::CFFEX, Market::DCE, Market::CZCE, Market::INE};
constexpr int kSlots = 1 + std::size(kCodes);  // the null contract and the known ones

// What the oracle knows per contract slot: the latest snapshot (as a Quote whose two times
// are zero) and the counts.
struct SlotRecord {
    Quote Latest;
    std::uint64_t Announced = 0;
    std::uint64_t Delivered = 0;
};

// An entry the ring took (its count grew): the snapshot and the sequence it must carry.
struct Queued {
    Quote Snapshot;
    std::uint32_t Sequence = 0;
};

SlotRecord gSlots[kSlots];
std::deque<Queued> gQueued;    // in push order, until drained
std::uint64_t gAnnounced = 0;  // announcements made across all contracts
CTPMarket* gMarket = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ctp_market_fuzz: %s\n", what);
    std::abort();
}

// The record fields a quote carries; the exchange and receive times depend on the clock.
Quote Fields(Quote q) {
    q.MarketTime = 0;
    q.ReceiveTime = 0;
    return q;
}

bool Same(const Quote& a, const Quote& b) {
    return std::memcmp(&a, &b, sizeof(Quote)) == 0;  // bit for bit: NaN equals itself
}

double AnyPrice(FuzzedDataProvider& in) {
    constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -0.0,
                                   0.0,
                                   3712.0};
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return in.PickValueInArray(kSpecial);
        case 1:
            return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

template <std::size_t N>
void AnyText(FuzzedDataProvider& in, char (&field)[N]) {
    std::memset(field, 0, N);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const std::string_view code = in.PickValueInArray(kCodes);
            std::memcpy(field, code.data(), code.size());
            break;
        }
        case 1: {
            const std::string text = in.ConsumeRandomLengthString(N - 1);
            std::memcpy(field, text.data(), text.size());
            break;
        }
        case 2: {
            // The whole field, possibly without any NUL.
            const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(N);
            if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
            break;
        }
        default:
            break;  // empty
    }
}

CThostFtdcDepthMarketDataField AnySnapshot(FuzzedDataProvider& in) {
    CThostFtdcDepthMarketDataField d{};
    AnyText(in, d.InstrumentID);
    if (in.ConsumeBool()) {
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(sizeof d.UpdateTime);
        if (!bytes.empty()) std::memcpy(d.UpdateTime, bytes.data(), bytes.size());
    } else {
        std::snprintf(d.UpdateTime, sizeof d.UpdateTime, "%02d:%02d:%02d",
                      in.ConsumeIntegralInRange(0, 99), in.ConsumeIntegralInRange(0, 99),
                      in.ConsumeIntegralInRange(0, 99));
    }
    d.UpdateMillisec = in.ConsumeIntegral<int>();
    d.Volume = in.ConsumeIntegral<int>();
    d.LastPrice = AnyPrice(in);
    d.BidPrice1 = AnyPrice(in);
    d.AskPrice1 = AnyPrice(in);
    d.BidVolume1 = in.ConsumeIntegral<int>();
    d.AskVolume1 = in.ConsumeIntegral<int>();
    d.Turnover = AnyPrice(in);
    d.OpenInterest = AnyPrice(in);
    d.UpperLimitPrice = AnyPrice(in);
    d.LowerLimitPrice = AnyPrice(in);
    return d;
}

// The slot the engine must have written: the code up to its NUL or the field's end.
Contract ContractOf(const CThostFtdcDepthMarketDataField& d) {
    return LookupContract(
        std::string_view(d.InstrumentID, ::strnlen(d.InstrumentID, sizeof d.InstrumentID)));
}

void Deliver(const CThostFtdcDepthMarketDataField& d) {
    CThostFtdcDepthMarketDataField copy = d;  // the callback's record is the vendor's
    const std::uint64_t queued = gMarket->Count();
    gMarket->OnRtnDepthMarketData(&copy);
    const Contract c = ContractOf(d);
    if (c.Index < 0 || c.Index >= kSlots) Fail("a snapshot landed outside the known slots");
    SlotRecord& r = gSlots[c.Index];
    const std::uint32_t sequence = Slot(c).QuoteSequence.load(std::memory_order_relaxed);
    Quote q;
    q.Instrument = c;
    q.Volume = d.Volume;
    q.Price = d.LastPrice;
    q.BidSize1 = d.BidVolume1;
    q.AskSize1 = d.AskVolume1;
    q.BidPrice1 = d.BidPrice1;
    q.AskPrice1 = d.AskPrice1;
    q.Turnover = d.Turnover;
    q.OpenInterest = d.OpenInterest;
    q.UpperLimitPrice = d.UpperLimitPrice;
    q.LowerLimitPrice = d.LowerLimitPrice;
    r.Latest = q;
    if (sequence > 1) {
        ++r.Announced;
        ++gAnnounced;
        if (gMarket->Count() != queued) gQueued.push_back({q, sequence});
    } else if (gMarket->Count() != queued) {
        Fail("a contract's first snapshot was queued");
    }
}

void DrainRing() {
    gMarket->Drain([](const QuoteEntry& entry) {
        if (gQueued.empty()) Fail("the ring handed out an entry it never queued");
        const Queued expected = gQueued.front();
        gQueued.pop_front();
        const std::int32_t i = entry.Snapshot.Instrument.Index;
        if (i < 0 || i >= kSlots) Fail("a quote names a contract that was never written");
        if (entry.Sequence != expected.Sequence) Fail("an entry carries another sequence");
        if (!Same(Fields(entry.Snapshot), expected.Snapshot))
            Fail("a quote differs from its snapshot");
        if (++gSlots[i].Delivered > gSlots[i].Announced) Fail("a snapshot was delivered twice");
    });
    if (!gQueued.empty()) Fail("a queued entry was not handed out");
    (void)gMarket->NewDrops();
    if (gMarket->Count() + gMarket->Dropped() != gAnnounced) Fail("an announcement was lost");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (std::size_t i = 0; i < std::size(kCodes); ++i)
        AddContract(kCodes[i], kMarkets[i], 1.0, 10);
    gMarket = new CTPMarket;  // never destroyed: no vendor API behind it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
                DrainRing();
                break;
            case 1: {
                // More than the ring holds: the main loop is behind, announcements drop.
                const CThostFtdcDepthMarketDataField d = AnySnapshot(in);
                const int times = in.ConsumeIntegralInRange(1, 3000);
                for (int i = 0; i < times; ++i) Deliver(d);
                break;
            }
            case 2:
                gMarket->OnRtnDepthMarketData(nullptr);
                break;
            default:
                Deliver(AnySnapshot(in));
                break;
        }
    }
    DrainRing();
    for (std::int32_t i = 0; i < kSlots; ++i) {
        if (Slot(i).QuoteSequence.load(std::memory_order_relaxed) == 0) continue;
        if (!Same(Fields(GetQuote(Contract(i))), gSlots[i].Latest))
            Fail("GetQuote is not the latest");
    }
    return 0;
}
