// Fuzz target: the trading front's order, trade, cancel and position records, whatever
// their content, through the gateway callbacks and on into the engine.
//
// The engine is started once against the simulated front (InitEngine), with automatic
// matching off and MaxOrderCount orders resting, so that references 1 ... MaxOrderCount
// name real orders. Each input is then a run of callbacks on the gateway, called the way
// the trading thread calls them: OnRtnOrder, OnRtnTrade, OnRspOrderInsert,
// OnErrRtnOrderInsert, OnRspOrderAction, OnErrRtnOrderAction and OnRspQryInvestorPosition,
// with any text in OrderRef, OrderSysID, ExchangeID and InstrumentID (typical values, any
// string, whole fields without a NUL), any status, direction and offset bytes, any volumes
// (the int extremes included), any prices, the own session's identity or another's, null
// records and answers; a record may repeat past the EventRing's capacity (the spill). Then
// one turn of the main loop applies the events: reports to orders, fills to positions and
// orders.
//
// Checked besides the sanitizers: the strategy is only ever handed the engine's own order
// records, each the one its reference names; every event pushed is applied (the ring is
// empty after the turn, nothing counted as dropped).
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ThostFtdcTraderApi.h"
#include "contract_table.h"
#include "ctp_gateway.h"
#include "ctpsim.h"
#include "engine.h"
#include "log.h"
#include "orvalis.h"
#include "stop_flag.h"

namespace {

using namespace orvalis;

constexpr std::int32_t kOrders = 8;
const std::vector<std::string> kCodes = {"rb2909", "IF2909", "m2909", "SR909", "xx0000", ""};
const std::vector<std::string> kExchanges = {"SHFE", "CFFEX", "DCE",   "CZCE",
                                             "INE",  "GFEX",  "OTHER", ""};
// Made up ones, and those the exchange gave the resting orders (added at start-up).
std::vector<std::string> gOrderSysIDs = {"1001", "      1002", "0", "-7", "99999999999999999999"};
constexpr char kStatuses[] = {THOST_FTDC_OST_AllTraded,
                              THOST_FTDC_OST_PartTradedQueueing,
                              THOST_FTDC_OST_PartTradedNotQueueing,
                              THOST_FTDC_OST_NoTradeQueueing,
                              THOST_FTDC_OST_NoTradeNotQueueing,
                              THOST_FTDC_OST_Canceled,
                              THOST_FTDC_OST_Unknown,
                              '\0'};
constexpr char kOffsets[] = {THOST_FTDC_OF_Open, THOST_FTDC_OF_Close, THOST_FTDC_OF_CloseToday,
                             THOST_FTDC_OF_CloseYesterday, THOST_FTDC_OF_ForceClose};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ctp_gateway_fuzz: %s\n", what);
    std::abort();
}

// ---- Records ------------------------------------------------------------------------------

template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// Typical values most of the time, then any string, a whole field of bytes, or nothing.
template <std::size_t N>
void AnyText(FuzzedDataProvider& in, char (&field)[N], const std::vector<std::string>& typical) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
        case 1:
            SetText(field, typical[in.ConsumeIntegralInRange<std::size_t>(0, typical.size() - 1)]);
            break;
        case 2:
            SetText(field, in.ConsumeRandomLengthString(N - 1));
            break;
        case 3: {
            const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(N);
            std::memset(field, 0, N);
            if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
            break;
        }
        default:
            SetText(field, "");
            break;
    }
}

// An own order's reference most of the time, else any text.
template <std::size_t N>
void AnyRef(FuzzedDataProvider& in, char (&field)[N]) {
    static const std::vector<std::string> kRefs = {
        "0", "-1", "2147483647", "2147483648", "-2147483649", " +3", "4x", "000000000005"};
    if (in.ConsumeBool()) {
        SetText(field, std::to_string(in.ConsumeIntegralInRange(1, kOrders)));
    } else {
        AnyText(in, field, kRefs);
    }
}

template <std::size_t M>
char AnyCode(FuzzedDataProvider& in, const char (&typical)[M]) {
    return in.ConsumeBool() ? in.PickValueInArray(typical) : in.ConsumeIntegral<char>();
}

char AnyDirection(FuzzedDataProvider& in) {
    constexpr char kDirections[] = {THOST_FTDC_D_Buy, THOST_FTDC_D_Sell};
    return AnyCode(in, kDirections);
}

// Lots per record: small real ones most of the time, else any int, the extremes included.
int AnyVolume(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
            return in.ConsumeIntegralInRange(0, 20);
        case 2:
            return in.PickValueInArray({INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX});
        default:
            return in.ConsumeIntegral<int>();
    }
}

double AnyPrice(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? 3700.0 + in.ConsumeIntegralInRange(-50, 50)
                            : in.ConsumeFloatingPoint<double>();
}

// The own session's identity most of the time: only its records reach the engine.
void AnySession(FuzzedDataProvider& in, int& frontId, int& sessionId) {
    const CThostFtdcInputOrderActionField& own = Gateway().ActionRequest();
    if (in.ConsumeIntegralInRange(0, 3) != 0) {
        frontId = own.FrontID;
        sessionId = own.SessionID;
    } else {
        frontId = in.ConsumeIntegral<int>();
        sessionId = in.ConsumeIntegral<int>();
    }
}

CThostFtdcRspInfoField* AnyInfo(FuzzedDataProvider& in, CThostFtdcRspInfoField& info) {
    info = {};
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return nullptr;
        case 1:
            info.ErrorID = in.ConsumeIntegral<int>();
            break;
        default:
            info.ErrorID = in.ConsumeIntegralInRange(0, 50);
            break;
    }
    SetText(info.ErrorMsg, in.ConsumeRandomLengthString(sizeof info.ErrorMsg - 1));
    return &info;
}

CThostFtdcOrderField AnyOrder(FuzzedDataProvider& in) {
    CThostFtdcOrderField o{};
    AnyText(in, o.InstrumentID, kCodes);
    AnyRef(in, o.OrderRef);
    AnyText(in, o.OrderSysID, gOrderSysIDs);
    AnyText(in, o.ExchangeID, kExchanges);
    o.Direction = AnyDirection(in);
    o.OrderStatus = AnyCode(in, kStatuses);
    o.VolumeTotalOriginal = AnyVolume(in);
    o.VolumeTraded = AnyVolume(in);
    o.VolumeTotal = AnyVolume(in);
    o.LimitPrice = AnyPrice(in);
    AnySession(in, o.FrontID, o.SessionID);
    return o;
}

CThostFtdcTradeField AnyTrade(FuzzedDataProvider& in) {
    CThostFtdcTradeField t{};
    AnyText(in, t.InstrumentID, kCodes);
    AnyRef(in, t.OrderRef);
    AnyText(in, t.OrderSysID, gOrderSysIDs);
    AnyText(in, t.ExchangeID, kExchanges);
    SetText(t.TradeID, in.ConsumeRandomLengthString(sizeof t.TradeID - 1));
    t.Direction = AnyDirection(in);
    t.OffsetFlag = AnyCode(in, kOffsets);
    t.Volume = AnyVolume(in);
    t.Price = AnyPrice(in);
    return t;
}

CThostFtdcInputOrderField AnyInputOrder(FuzzedDataProvider& in) {
    CThostFtdcInputOrderField o{};
    AnyText(in, o.InstrumentID, kCodes);
    AnyRef(in, o.OrderRef);
    AnyText(in, o.ExchangeID, kExchanges);
    o.Direction = AnyDirection(in);
    o.VolumeTotalOriginal = AnyVolume(in);
    o.LimitPrice = AnyPrice(in);
    return o;
}

template <typename Action>
Action AnyAction(FuzzedDataProvider& in) {
    Action a{};
    AnyText(in, a.InstrumentID, kCodes);
    AnyRef(in, a.OrderRef);
    AnyText(in, a.OrderSysID, gOrderSysIDs);
    AnyText(in, a.ExchangeID, kExchanges);
    AnySession(in, a.FrontID, a.SessionID);
    return a;
}

CThostFtdcInvestorPositionField AnyPosition(FuzzedDataProvider& in) {
    constexpr char kDirections[] = {THOST_FTDC_PD_Long, THOST_FTDC_PD_Short, THOST_FTDC_PD_Net};
    CThostFtdcInvestorPositionField p{};
    AnyText(in, p.InstrumentID, kCodes);
    AnyText(in, p.ExchangeID, kExchanges);
    p.PosiDirection = AnyCode(in, kDirections);
    p.Position = AnyVolume(in);
    p.TodayPosition = AnyVolume(in);
    p.YdPosition = AnyVolume(in);
    return p;
}

// ---- The engine ---------------------------------------------------------------------------

bool IsEngineOrder(const Order& o) {
    return o.Ref >= 1 && o.Ref <= OrderCount() && &o == OrderRecord(o.Ref);
}

// Checks what the engine hands over.
struct Checker : Strategy {
    void OnOrder(const Order& o) override {
        if (!IsEngineOrder(o)) Fail("OnOrder got a record outside the order array");
    }
    void OnTrade(const Trade& t, const Order& o) override {
        if (!IsEngineOrder(o) || t.OrderRef != o.Ref) Fail("OnTrade got the wrong order");
    }
};

// Places the resting orders and waits for the front's reports on them.
struct Setup : Strategy {
    void OnStart() override {
        const std::string code = "rb2909";
        const double bid = ctpsim::GetMarket(code).BidPrice1;
        for (std::int32_t i = 0; i < kOrders; ++i) {
            const std::int32_t size = (i % 2 == 0 ? 1 : -1) * (i + 1);
            if (Insert(NewOrder{LookupContract(code), size, bid, OrderType::GFD,
                                TradeFlag::Open}) == nullptr) {
                Fail("setup order not sent");
            }
        }
        // Stays queued after the setup (there is no cancel): it checks the flag.
        DelayTask(30'000, [] {
            if (!Done) Fail("setup orders not reported");
        });
    }
    void OnOrder(const Order&) override {
        for (std::int32_t ref = 1; ref <= kOrders; ++ref) {
            if (OrderRecord(ref)->Status != OrderStatus::Queuing) return;
        }
        Done = true;
        RequestStop();
    }
    static inline bool Done = false;
};

// The resting orders as the setup left them; every input starts from them and from flat
// positions, so that sums of lots never carry over from one input to the next.
Order gSetupOrders[kOrders + 1];

void RestoreState() {
    for (std::int32_t ref = 1; ref <= kOrders; ++ref) *OrderRecord(ref) = gSetupOrders[ref];
    for (std::int32_t i = 0; i <= ContractCount(); ++i) MutablePosition(Contract(i)) = Position{};
}

// One main-loop turn: the events queued so far are applied, then a due task stops it.
void RunOneTurn(Strategy& strategy) {
    DelayTask(0, [] { RequestStop(); });
    Run(strategy);
    ResetStopFlagForTest();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/orvalis-gateway-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Fail("no temporary folder");
    ctpsim::SetInstruments({ctpsim::MakeInstrument({"rb2909", "SHFE", 1.0, 10}),
                            ctpsim::MakeInstrument({"IF2909", "CFFEX", 0.2, 300}),
                            ctpsim::MakeInstrument({"m2909", "DCE", 1.0, 10}),
                            ctpsim::MakeInstrument({"SR909", "CZCE", 1.0, 10})});
    ctpsim::SetAutoQuotes(false);
    ctpsim::SetAutoMatching(false);
    Config config;
    config.UserID = ctpsim::kDefaultUserID;
    config.BrokerID = ctpsim::kDefaultBrokerID;
    config.TradeFront = "tcp://127.0.0.1:41293";
    config.MarketFront = "tcp://127.0.0.1:41294";
    config.LogPath = std::string(folder) + "/engine.log";
    config.MaxOrderCount = kOrders;
    // The resting orders stand on both sides at one price: they would cross each other.
    config.PreventSelfTrade = false;
    InitEngine(config);
    Setup setup;
    Run(setup);
    ResetStopFlagForTest();
    for (std::int32_t ref = 1; ref <= kOrders; ++ref) gSetupOrders[ref] = *OrderRecord(ref);
    for (const CThostFtdcOrderField& o : ctpsim::GetOrders())
        gOrderSysIDs.emplace_back(o.OrderSysID);
    // From here on the simulated trading thread is quiet: this thread plays its part.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    RestoreState();
    CTPGateway& gateway = Gateway();
    CThostFtdcRspInfoField info;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const int kind = in.ConsumeIntegralInRange(0, 8);
        const bool null = in.ConsumeIntegralInRange(0, 15) == 0;
        switch (kind) {
            case 0: {
                CThostFtdcOrderField o = AnyOrder(in);
                gateway.OnRtnOrder(null ? nullptr : &o);
                break;
            }
            case 1: {
                CThostFtdcTradeField t = AnyTrade(in);
                gateway.OnRtnTrade(null ? nullptr : &t);
                break;
            }
            case 2: {
                CThostFtdcInputOrderField o = AnyInputOrder(in);
                gateway.OnRspOrderInsert(null ? nullptr : &o, AnyInfo(in, info), 0, true);
                break;
            }
            case 3: {
                CThostFtdcInputOrderField o = AnyInputOrder(in);
                gateway.OnErrRtnOrderInsert(null ? nullptr : &o, AnyInfo(in, info));
                break;
            }
            case 4: {
                auto a = AnyAction<CThostFtdcInputOrderActionField>(in);
                gateway.OnRspOrderAction(null ? nullptr : &a, AnyInfo(in, info), 0, true);
                break;
            }
            case 5: {
                auto a = AnyAction<CThostFtdcOrderActionField>(in);
                gateway.OnErrRtnOrderAction(null ? nullptr : &a, AnyInfo(in, info));
                break;
            }
            case 6: {
                CThostFtdcInvestorPositionField p = AnyPosition(in);
                gateway.OnRspQryInvestorPosition(null ? nullptr : &p, AnyInfo(in, info), 0,
                                                 in.ConsumeBool());
                break;
            }
            case 7: {
                // A flood of returns while the main loop is away: the ring spills.
                CThostFtdcOrderField o = AnyOrder(in);
                const int times = in.ConsumeIntegralInRange(1, 1500);
                for (int i = 0; i < times; ++i) gateway.OnRtnOrder(&o);
                break;
            }
            default: {
                CThostFtdcTradeField t = AnyTrade(in);
                const int times = in.ConsumeIntegralInRange(1, 1500);
                for (int i = 0; i < times; ++i) gateway.OnRtnTrade(&t);
                break;
            }
        }
    }
    // Fills count only once the session is ready; a rejected position answer above may
    // have failed it, as it would during a start-up.
    if (!gateway.IsReady()) gateway.Ready();

    Checker checker;
    RunOneTurn(checker);
    if (gateway.Drain([](const Event&) {}) != 0) Fail("events were left in the ring");
    if (gateway.Dropped() != 0) Fail("events were dropped");
    return 0;
}
