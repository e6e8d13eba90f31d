// A CTP program that knows nothing of Orvalis: it includes only the vendor's API headers and
// links only the vendor's two libraries. Run against the simulated front (by linking its
// drop-in libraries, or with LD_LIBRARY_PATH leading to them), it logs in on both APIs,
// queries the instruments, subscribes to a rebar contract, buys one lot at the ask and
// waits for the fill; it also sends a request the simulated front does not model and expects the
// refusal. Then it checks the money as a paper trader would: a round trip with a known
// profit, a position marked to market, lots held by a working close, and, after the front's
// overnight settlement (driven through the simulated front's one C entry, found by name in
// the process), the next day's log-in, confirmation, older lots at the settlement price and
// the balance carried. Prints "traded ..." and exits 0 on success; exits 1 naming the first
// step that failed or timed out.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"

namespace {

char kFront[] = "tcp://127.0.0.1:41205";

// What the callback threads have seen, guarded by Mutex.
struct Seen {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Failure;
    bool TraderReady = false;
    bool MdReady = false;
    double PriceTick = 0;
    int VolumeMultiple = 0;
    std::string Exchange;
    TThostFtdcInstrumentIDType Code = {};  // the first rebar contract of the instrument list
    double Ask = 0;
    double Bid = 0;
    double UpperLimit = 0;
    bool Unsubscribed = false;
    int Refusals = 0;
    int RefusalError = 0;
    int RefusalRequest = 0;
    int Filled = 0;
    double FillPrice = 0;
    std::vector<double> FillPrices;  // every fill, in order
    char LastStatus = 0;
    int Logins = 0;
    std::string LoginDay;
    int Confirms = 0;
    int Disconnects = 0;
    bool ExpectOrderRefusal = false;
    int OrderRefusal = 0;
    int PositionAnswers = 0;
    std::vector<CThostFtdcInvestorPositionField> Positions;  // of the latest answer
    int AccountAnswers = 0;
    CThostFtdcTradingAccountField Account{};

    template <class F>
    void Update(F&& f) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            f();
        }
        Changed.notify_all();
    }

    // Waits up to 30 s for `ready`; false on a failure or the time-out, with Failure set.
    template <class F>
    bool WaitFor(const char* step, F&& ready) {
        std::unique_lock<std::mutex> lock(Mutex);
        const bool ok = Changed.wait_for(lock, std::chrono::seconds(30),
                                         [&] { return !Failure.empty() || ready(); });
        if (!ok && Failure.empty()) Failure = std::string("timed out waiting for ") + step;
        return Failure.empty();
    }
} seen;

template <size_t N>
void Put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

bool Refused(CThostFtdcRspInfoField* info, const char* what) {
    if (info == nullptr || info->ErrorID == 0) return false;
    seen.Update(
        [&] { seen.Failure = std::string(what) + " ErrorID " + std::to_string(info->ErrorID); });
    return true;
}

class Trader : public CThostFtdcTraderSpi {
  public:
    CThostFtdcTraderApi* Api = nullptr;
    int Request = 0;

    void OnFrontConnected() override {
        CThostFtdcReqAuthenticateField r{};
        Put(r.BrokerID, "9999");
        Put(r.UserID, "dropin");
        Put(r.AppID, "any_program");
        Put(r.AuthCode, "0000000000000000");
        Api->ReqAuthenticate(&r, ++Request);
    }
    void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField* info, int,
                           bool) override {
        if (Refused(info, "authenticate")) return;
        CThostFtdcReqUserLoginField r{};
        Put(r.BrokerID, "9999");
        Put(r.UserID, "dropin");
        Put(r.Password, "secret");
        Api->ReqUserLogin(&r, ++Request);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField* login, CThostFtdcRspInfoField* info, int,
                        bool) override {
        if (Refused(info, "login")) return;
        std::printf("trading login: day %s front %d session %d\n", login->TradingDay,
                    login->FrontID, login->SessionID);
        int logins = 0;
        seen.Update([&] {
            logins = ++seen.Logins;
            seen.LoginDay = login->TradingDay;
        });
        if (logins == 1) Confirm();  // the next day's confirmation waits for a refused order
    }
    void Confirm() {
        CThostFtdcSettlementInfoConfirmField r{};
        Put(r.BrokerID, "9999");
        Put(r.InvestorID, "dropin");
        Api->ReqSettlementInfoConfirm(&r, ++Request);
    }
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*,
                                    CThostFtdcRspInfoField* info, int, bool) override {
        if (Refused(info, "settlement confirmation")) return;
        int confirms = 0;
        seen.Update([&] { confirms = ++seen.Confirms; });
        if (confirms > 1) return;
        CThostFtdcQryInstrumentField r{};  // every instrument
        Api->ReqQryInstrument(&r, ++Request);
    }
    void OnFrontDisconnected(int) override {
        seen.Update([] { ++seen.Disconnects; });
    }
    void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* p, CThostFtdcRspInfoField* info,
                                  int, bool last) override {
        if (Refused(info, "position query")) return;
        seen.Update([&] {
            if (p != nullptr) seen.Positions.push_back(*p);
            if (last) ++seen.PositionAnswers;
        });
    }
    void OnRspQryTradingAccount(CThostFtdcTradingAccountField* a, CThostFtdcRspInfoField* info,
                                int, bool last) override {
        if (Refused(info, "account query")) return;
        seen.Update([&] {
            if (a != nullptr) seen.Account = *a;
            if (last) ++seen.AccountAnswers;
        });
    }
    void OnRspQryInstrument(CThostFtdcInstrumentField* ins, CThostFtdcRspInfoField* info, int,
                            bool last) override {
        if (Refused(info, "instrument query")) return;
        if (ins != nullptr && std::strcmp(ins->ProductID, "rb") == 0 && seen.Code[0] == 0) {
            seen.Update([&] {
                Put(seen.Code, ins->InstrumentID);
                seen.PriceTick = ins->PriceTick;
                seen.VolumeMultiple = ins->VolumeMultiple;
                seen.Exchange = ins->ExchangeID;
            });
        }
        if (last) seen.Update([] { seen.TraderReady = true; });
    }
    void OnRspError(CThostFtdcRspInfoField* info, int requestID, bool) override {
        seen.Update([&] {
            ++seen.Refusals;
            seen.RefusalError = info != nullptr ? info->ErrorID : -1;
            seen.RefusalRequest = requestID;
        });
    }
    void OnRspOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField* info, int,
                          bool) override {
        bool expected = false;
        seen.Update([&] {
            expected = seen.ExpectOrderRefusal;
            if (expected && info != nullptr) seen.OrderRefusal = info->ErrorID;
        });
        if (!expected) Refused(info, "order insert");
    }
    void OnRtnOrder(CThostFtdcOrderField* order) override {
        seen.Update([&] { seen.LastStatus = order->OrderStatus; });
    }
    void OnRtnTrade(CThostFtdcTradeField* trade) override {
        seen.Update([&] {
            seen.Filled += trade->Volume;
            seen.FillPrice = trade->Price;
            seen.FillPrices.push_back(trade->Price);
        });
    }
};

class Md : public CThostFtdcMdSpi {
  public:
    CThostFtdcMdApi* Api = nullptr;

    void OnFrontConnected() override {
        CThostFtdcReqUserLoginField r{};
        Api->ReqUserLogin(&r, 1);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField* info, int,
                        bool) override {
        if (Refused(info, "market-data login")) return;
        TThostFtdcInstrumentIDType code;
        {
            std::lock_guard<std::mutex> lock(seen.Mutex);
            Put(code, seen.Code);
        }
        char* codes[] = {code};
        if (Api->SubscribeMarketData(codes, 1) != 0) {
            seen.Update([] { seen.Failure = "SubscribeMarketData not sent"; });
        }
        seen.Update([] { seen.MdReady = true; });
    }
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* q) override {
        if (q->AskVolume1 <= 0) return;
        seen.Update([&] {
            if (std::strcmp(q->InstrumentID, seen.Code) != 0) return;
            seen.Ask = q->AskPrice1;
            seen.Bid = q->BidPrice1;
            seen.UpperLimit = q->UpperLimitPrice;
        });
    }
    void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField* info,
                              int, bool last) override {
        if (Refused(info, "unsubscription")) return;
        if (last) seen.Update([] { seen.Unsubscribed = true; });
    }
};

int Fail() {
    std::fprintf(stderr, "ctp_program: %s\n", seen.Failure.c_str());
    return 1;
}

// Fails naming the figure when `got` is not `want` (to a thousandth of a yuan).
bool Near(const char* what, double got, double want) {
    if (std::fabs(got - want) < 1e-3) return true;
    seen.Update([&] {
        seen.Failure = std::string(what) + " is " + std::to_string(got) + ", not " +
                       std::to_string(want);
    });
    return false;
}

CThostFtdcInputOrderField OrderOf(char direction, char offset, double price, const char* ref,
                                  bool fak) {
    CThostFtdcInputOrderField order{};
    Put(order.BrokerID, "9999");
    Put(order.InvestorID, "dropin");
    Put(order.UserID, "dropin");
    {
        std::lock_guard<std::mutex> lock(seen.Mutex);
        Put(order.InstrumentID, seen.Code);
    }
    Put(order.ExchangeID, "SHFE");
    Put(order.OrderRef, ref);
    order.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    order.Direction = direction;
    order.CombOffsetFlag[0] = offset;
    order.CombHedgeFlag[0] = THOST_FTDC_HF_Speculation;
    order.LimitPrice = price;
    order.VolumeTotalOriginal = 1;
    order.TimeCondition = fak ? THOST_FTDC_TC_IOC : THOST_FTDC_TC_GFD;
    order.VolumeCondition = THOST_FTDC_VC_AV;
    order.MinVolume = 1;
    order.ContingentCondition = THOST_FTDC_CC_Immediately;
    order.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    return order;
}

// Sends a query, again while the front's pacing refuses it (-2, -3), as clients must.
template <class F>
bool Query(const char* what, F&& send) {
    for (int tries = 0; tries < 100; ++tries) {
        const int rc = send();
        if (rc == 0) return true;
        if (rc != -2 && rc != -3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    seen.Update([&] { seen.Failure = std::string(what) + " not sent"; });
    return false;
}

// The latest position answer's record of one direction and date, or null.
const CThostFtdcInvestorPositionField* PositionOf(char direction, char date) {
    for (const auto& p : seen.Positions) {
        if (p.PosiDirection == direction && p.PositionDate == date) return &p;
    }
    return nullptr;
}

bool QueryPositions(Trader& trader) {
    int before = 0;
    seen.Update([&] {
        before = seen.PositionAnswers;
        seen.Positions.clear();
    });
    CThostFtdcQryInvestorPositionField q{};
    return Query("the position query",
                 [&] { return trader.Api->ReqQryInvestorPosition(&q, ++trader.Request); }) &&
           seen.WaitFor("the positions", [&] { return seen.PositionAnswers > before; });
}

// The money of a round trip, a position marked to market, frozen lots, the overnight
// settlement and the next day; false with the failure set.
bool CheckMoney(Trader& trader, Md& md) {
    // The market stands still once nobody subscribes to it and no order rests in it.
    char code[sizeof(TThostFtdcInstrumentIDType)];
    {
        std::lock_guard<std::mutex> lock(seen.Mutex);
        Put(code, seen.Code);
    }
    char* codes[] = {code};
    if (md.Api->UnSubscribeMarketData(codes, 1) != 0 ||
        !seen.WaitFor("the unsubscription", [] { return seen.Unsubscribed; })) {
        return false;
    }
    double tick = 0, ask = 0, bid = 0, upper = 0;
    {
        std::lock_guard<std::mutex> lock(seen.Mutex);
        tick = seen.PriceTick;
        ask = seen.Ask;
        bid = seen.Bid;
        upper = seen.UpperLimit;
    }
    // A second lot, then a close of one: the first lot opened is the one closed.
    auto buy = OrderOf(THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, ask + 5 * tick, "2", true);
    if (trader.Api->ReqOrderInsert(&buy, ++trader.Request) != 0 ||
        !seen.WaitFor("the second lot", [] { return seen.Filled == 2; })) {
        return false;
    }
    auto sell = OrderOf(THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, bid - 5 * tick, "3", true);
    if (trader.Api->ReqOrderInsert(&sell, ++trader.Request) != 0 ||
        !seen.WaitFor("the close", [] { return seen.Filled == 3; })) {
        return false;
    }
    const double first = seen.FillPrices[0], second = seen.FillPrices[1],
                 closed = seen.FillPrices[2];
    const double unit = seen.VolumeMultiple;
    // The lot left is held by a close resting at the upper limit.
    auto hold = OrderOf(THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, upper, "4", false);
    if (trader.Api->ReqOrderInsert(&hold, ++trader.Request) != 0 ||
        !seen.WaitFor("the resting close", [] {
            return seen.LastStatus == THOST_FTDC_OST_NoTradeQueueing;
        })) {
        return false;
    }
    if (!QueryPositions(trader)) return false;
    const auto* today = PositionOf(THOST_FTDC_PD_Long, THOST_FTDC_PSD_Today);
    if (today == nullptr || today->Position != 1 || today->ShortFrozen != 1) {
        seen.Failure = "no long position of 1 lot today, 1 of them held by the close";
        return false;
    }
    if (!Near("PositionCost", today->PositionCost, second * unit) ||
        !Near("OpenCost", today->OpenCost, second * unit) ||
        !Near("CloseProfit", today->CloseProfit, (closed - first) * unit) ||
        !Near("PositionProfit", today->PositionProfit,
              (today->SettlementPrice - second) * unit)) {
        return false;
    }
    std::printf("round trip %g -> %g: %g; held at %g marked at %g: %g\n", first, closed,
                today->CloseProfit, second, today->SettlementPrice, today->PositionProfit);

    // The front's night: settlement at a known price, then the next trading day.
    using Settle = int (*)(const char*, const char*, double);
    const auto settle = reinterpret_cast<Settle>(dlsym(RTLD_DEFAULT, "ctpsim_settle"));
    if (settle == nullptr) {
        seen.Failure = "no settlement entry in this process: not the simulated front";
        return false;
    }
    md.Api->Release();  // its next login would subscribe, and the market would move again
    md.Api = nullptr;
    const std::string nextDay = seen.LoginDay == "20991231" ? "20991230" : "20991231";
    const double price = second + 10 * tick;
    if (settle(nextDay.c_str(), code, price) != 0) {
        seen.Failure = "the settlement refused its arguments";
        return false;
    }
    if (!seen.WaitFor("the next day's login", [] { return seen.Logins == 2; })) return false;
    if (seen.Disconnects != 1 || seen.LoginDay != nextDay) {
        seen.Failure = "the next login is on day " + seen.LoginDay + ", not " + nextDay;
        return false;
    }
    // No order before the new day's settlement is confirmed.
    seen.Update([] { seen.ExpectOrderRefusal = true; });
    auto early = OrderOf(THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, price, "1", false);
    if (trader.Api->ReqOrderInsert(&early, ++trader.Request) != 0 ||
        !seen.WaitFor("the refusal before the confirmation",
                      [] { return seen.OrderRefusal != 0; })) {
        return false;
    }
    if (seen.OrderRefusal != 42) {
        seen.Failure = "an order before the confirmation got ErrorID " +
                       std::to_string(seen.OrderRefusal);
        return false;
    }
    trader.Confirm();
    if (!seen.WaitFor("the confirmation", [] { return seen.Confirms == 2; })) return false;

    if (!QueryPositions(trader)) return false;
    const auto* older = PositionOf(THOST_FTDC_PD_Long, THOST_FTDC_PSD_History);
    if (older == nullptr || older->Position != 1 || older->YdPosition != 1 ||
        older->ShortFrozen != 0 || PositionOf(THOST_FTDC_PD_Long, THOST_FTDC_PSD_Today)) {
        seen.Failure = "the lot is not 1 older lot, free, on the next day";
        return false;
    }
    if (!Near("PositionCost after settlement", older->PositionCost, price * unit) ||
        !Near("OpenCost after settlement", older->OpenCost, second * unit) ||
        !Near("PositionProfit after settlement", older->PositionProfit, 0)) {
        return false;
    }
    int before = 0;
    seen.Update([&] { before = seen.AccountAnswers; });
    CThostFtdcQryTradingAccountField qa{};
    if (!Query("the account query",
               [&] { return trader.Api->ReqQryTradingAccount(&qa, ++trader.Request); }) ||
        !seen.WaitFor("the account", [&] { return seen.AccountAnswers > before; })) {
        return false;
    }
    // The simulated front's accounts start with 10,000,000 and pay no commission by default.
    const double carried = 10'000'000 + (closed - first) * unit + (price - second) * unit;
    const CThostFtdcTradingAccountField a = seen.Account;
    if (!Near("PreBalance", a.PreBalance, carried) || !Near("Balance", a.Balance, carried) ||
        !Near("CurrMargin", a.CurrMargin, older->UseMargin) ||
        !Near("Available", a.Available, carried - a.CurrMargin)) {
        return false;
    }
    std::printf("settled at %g on %s: balance carried %.2f\n", price, nextDay.c_str(),
                a.PreBalance);
    return true;
}

}  // namespace

int main() {
    std::printf("library %s\n", CThostFtdcTraderApi::GetApiVersion());
    Trader trader;
    Md md;
    trader.Api = CThostFtdcTraderApi::CreateFtdcTraderApi("", true);
    md.Api = CThostFtdcMdApi::CreateFtdcMdApi("", false, false, true);
    trader.Api->RegisterSpi(&trader);
    trader.Api->RegisterFront(kFront);
    trader.Api->SubscribePrivateTopic(THOST_TERT_QUICK);
    trader.Api->SubscribePublicTopic(THOST_TERT_QUICK);
    trader.Api->Init();

    if (!seen.WaitFor("the trading session", [] { return seen.TraderReady; })) return Fail();
    if (seen.Code[0] == 0 || seen.PriceTick != 1 || seen.VolumeMultiple != 10 ||
        seen.Exchange != "SHFE") {
        std::fprintf(stderr, "ctp_program: rebar reads as %s %s tick %g multiple %d\n", seen.Code,
                     seen.Exchange.c_str(), seen.PriceTick, seen.VolumeMultiple);
        return 1;
    }
    md.Api->RegisterSpi(&md);
    md.Api->RegisterFront(kFront);
    md.Api->Init();
    if (!seen.WaitFor("a quote", [] { return seen.MdReady && seen.Ask > 0; })) return Fail();

    // A request the simulated front does not model: refused, never a crash.
    CThostFtdcTraderApi* api = trader.Api;
    if (const int rc = api->ReqQryTradingCode(nullptr, 77); rc != 0) {
        std::fprintf(stderr, "ctp_program: ReqQryTradingCode returned %d\n", rc);
        return 1;
    }
    if (!seen.WaitFor("the refusal", [] { return seen.Refusals > 0; })) return Fail();

    CThostFtdcInputOrderField order{};
    Put(order.BrokerID, "9999");
    Put(order.InvestorID, "dropin");
    Put(order.UserID, "dropin");
    Put(order.InstrumentID, seen.Code);
    Put(order.ExchangeID, "SHFE");
    Put(order.OrderRef, "1");
    order.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    order.Direction = THOST_FTDC_D_Buy;
    order.CombOffsetFlag[0] = THOST_FTDC_OF_Open;
    order.CombHedgeFlag[0] = THOST_FTDC_HF_Speculation;
    {
        std::lock_guard<std::mutex> lock(seen.Mutex);
        order.LimitPrice = seen.Ask;
    }
    order.VolumeTotalOriginal = 1;
    order.TimeCondition = THOST_FTDC_TC_GFD;
    order.VolumeCondition = THOST_FTDC_VC_AV;
    order.MinVolume = 1;
    order.ContingentCondition = THOST_FTDC_CC_Immediately;
    order.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    if (const int rc = trader.Api->ReqOrderInsert(&order, 99); rc != 0) {
        std::fprintf(stderr, "ctp_program: ReqOrderInsert returned %d\n", rc);
        return 1;
    }
    if (!seen.WaitFor("the fill", [] {
            return seen.Filled == 1 && seen.LastStatus == THOST_FTDC_OST_AllTraded;
        })) {
        return Fail();
    }
    if (seen.Refusals != 1 || seen.RefusalRequest != 77 || seen.RefusalError != 27) {
        std::fprintf(stderr, "ctp_program: refusals %d, last for request %d with ErrorID %d\n",
                     seen.Refusals, seen.RefusalRequest, seen.RefusalError);
        return 1;
    }
    const double bought = seen.FillPrice;
    if (!CheckMoney(trader, md)) return Fail();
    std::printf("traded %s 1 @ %g\n", seen.Code, bought);
    if (md.Api != nullptr) md.Api->Release();
    trader.Api->Release();
    return 0;
}
