// A CTP program that knows nothing of Orvalis: it includes only the vendor's API headers and
// links only the vendor's two libraries. Run against the simulated front (by linking its
// drop-in libraries, or with LD_LIBRARY_PATH leading to them), it logs in on both APIs,
// queries the instruments, subscribes to a rebar contract, buys one lot at the ask and
// waits for the fill; it also sends a request the simulated front does not model and expects the
// refusal. Prints "traded ..." and exits 0 on success; exits 1 naming the first step that
// failed or timed out.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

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
    int Refusals = 0;
    int RefusalError = 0;
    int RefusalRequest = 0;
    int Filled = 0;
    double FillPrice = 0;
    char LastStatus = 0;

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
        CThostFtdcSettlementInfoConfirmField r{};
        Put(r.BrokerID, "9999");
        Put(r.InvestorID, "dropin");
        Api->ReqSettlementInfoConfirm(&r, ++Request);
    }
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*,
                                    CThostFtdcRspInfoField* info, int, bool) override {
        if (Refused(info, "settlement confirmation")) return;
        CThostFtdcQryInstrumentField r{};  // every instrument
        Api->ReqQryInstrument(&r, ++Request);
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
        Refused(info, "order insert");
    }
    void OnRtnOrder(CThostFtdcOrderField* order) override {
        seen.Update([&] { seen.LastStatus = order->OrderStatus; });
    }
    void OnRtnTrade(CThostFtdcTradeField* trade) override {
        seen.Update([&] {
            seen.Filled += trade->Volume;
            seen.FillPrice = trade->Price;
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
            if (std::strcmp(q->InstrumentID, seen.Code) == 0) seen.Ask = q->AskPrice1;
        });
    }
};

int Fail() {
    std::fprintf(stderr, "ctp_program: %s\n", seen.Failure.c_str());
    return 1;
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
    std::printf("traded %s 1 @ %g\n", seen.Code, seen.FillPrice);
    md.Api->Release();
    trader.Api->Release();
    return 0;
}
