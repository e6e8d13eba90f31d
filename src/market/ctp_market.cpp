// CTPMarket: market-data login, the subscription and quote capture.
#include "ctp_market.h"

#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "clock.h"
#include "flow_path.h"
#include "log.h"
#include "replay_feed.h"

namespace orvalis {

Quote CaptureQuote(const CThostFtdcDepthMarketDataField& d, Contract contract,
                   TimePoint receive) noexcept {
    Quote q;
    q.Instrument = contract;
    q.Volume = d.Volume;
    q.Price = d.LastPrice;
    q.BidSize1 = d.BidVolume1;
    q.AskSize1 = d.AskVolume1;
    q.BidPrice1 = d.BidPrice1;
    q.AskPrice1 = d.AskPrice1;
    q.Turnover = d.Turnover;
    q.OpenInterest = d.OpenInterest;
    q.MarketTime = MarketTimeNear(d.UpdateTime, d.UpdateMillisec, receive);
    q.ReceiveTime = receive;
    q.UpperLimitPrice = d.UpperLimitPrice;
    q.LowerLimitPrice = d.LowerLimitPrice;
    return q;
}

CTPMarket::~CTPMarket() {
    if (Api != nullptr) {
        Api->Release();
        Api = nullptr;
    }
    Record.Stop();  // no callback runs any more: everything handed over gets written
}

void CTPMarket::Start(const std::string& front, const std::set<std::string>& codes,
                      const std::string& flowPath, const std::string& recordPath) {
    if (!recordPath.empty()) Record.Start(recordPath);
    if (Api == nullptr) {
        const std::string flow = FlowPathFor(flowPath, "market");
        FrontAddress = front;
        Codes.assign(codes.begin(), codes.end());
        Api = CThostFtdcMdApi::CreateFtdcMdApi(flow.c_str(), false, false, true);
        Api->RegisterSpi(this);
        Api->RegisterFront(FrontAddress.data());
        Api->Init();
    }
    // A second start (a second Run) keeps the running session: one producer per ring.
    Wait("CTPMarket");
}

void CTPMarket::OnFrontConnected() {
    logi("CTPMarket Login ...");
    CThostFtdcReqUserLoginField req{};
    if (const int rc = Api->ReqUserLogin(&req, 0); rc != 0) {
        Fail("ReqUserLogin error:{}", rc);
    }
}

void CTPMarket::OnFrontDisconnected(int nReason) {
    loge("CTPMarket::{}, Reason:{}", "OnFrontDisconnected", nReason);
}

void CTPMarket::OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool) {
    const VendorMessage message =
        pRspInfo != nullptr ? Texts.Decode(pRspInfo->ErrorMsg) : VendorMessage{};
    const std::string text =
        fmt::format("CTPMarket::{}, ErrorID:{}, ErrorMsg:{}, RequestID:{}", "OnRspError",
                    pRspInfo != nullptr ? pRspInfo->ErrorID : 0, message.Text, nRequestID);
    loge("{}", text);
    // Before readiness only the login is out: this answers it, and Run waits for it.
    if (State.load(std::memory_order_acquire) == 0) FailWith(text);
}

void CTPMarket::OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField* pRspInfo, int,
                               bool) {
    if (pRspInfo != nullptr && pRspInfo->ErrorID != 0) {
        const VendorMessage message = Texts.Decode(pRspInfo->ErrorMsg);
        // After a reconnection Run no longer waits: the failure would only be kept.
        if (State.load(std::memory_order_acquire) > 0) {
            loge("CTPMarket::{}, ErrorID:{}, ErrorMsg:{}", "OnRspUserLogin", pRspInfo->ErrorID,
                 message.Text);
        }
        FailWith(fmt::format("CTPMarket::{}, ErrorID:{}, ErrorMsg:{}", "OnRspUserLogin",
                             pRspInfo->ErrorID, message.Text));
        return;
    }
    Ready();
    SleepMillis(50);
    logi("SubscribeMarketData {}", Codes.size());
    std::vector<char*> codes;
    codes.reserve(Codes.size());
    for (std::string& code : Codes) codes.push_back(code.data());
    if (const int rc = Api->SubscribeMarketData(codes.data(), static_cast<int>(codes.size()));
        rc != 0) {
        // Readiness came first, so no Wait raises this: without the log line the strategy
        // would simply never see a quote.
        loge("SubscribeMarketData error:{}", rc);
        Fail("SubscribeMarketData error:{}", rc);
    }
}

void CTPMarket::OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                   CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (pRspInfo == nullptr || pRspInfo->ErrorID == 0) return;
    const std::string_view code =
        pSpecificInstrument == nullptr
            ? std::string_view()
            : std::string_view(pSpecificInstrument->InstrumentID,
                               ::strnlen(pSpecificInstrument->InstrumentID,
                                         sizeof pSpecificInstrument->InstrumentID));
    loge("CTPMarket::{}, {}, ErrorID:{}, ErrorMsg:{}", "OnRspSubMarketData", code,
         pRspInfo->ErrorID, Texts.Decode(pRspInfo->ErrorMsg).Text);
}

void CTPMarket::OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {
    const TimePoint receive = BeijingNow();
    if (pDepthMarketData == nullptr) return;
    const CThostFtdcDepthMarketDataField& d = *pDepthMarketData;
    Contract contract;
    try {
        contract = Contracts.Find(d.InstrumentID, sizeof d.InstrumentID);
    } catch (const std::exception&) {
        // No contract table yet: the snapshot lands in slot 0 like any unknown code.
    }
    QuoteEntry entry{CaptureQuote(d, contract, receive)};
    // The slot keeps the latest snapshot for GetQuote; the first of a contract is kept there
    // only (live, the first after subscribing may be an old one the front had), every later
    // one travels whole to the main loop. A replayed first snapshot is history as recorded
    // and goes on like any other. An off-session one (when the filter is on) goes to
    // neither, only to the journal, which keeps what was delivered.
    if (Sessions.Pass(entry.Snapshot)) {
        entry.Sequence = WriteQuote(contract, entry.Snapshot).Sequence;
        if (entry.Sequence > 1 || ReplayingHistory()) Push(entry);
    }
    // After the push: the strategy's quote goes first, the journal's copy second. Nothing
    // is recorded while history's clock runs: a replayed snapshot is in a journal already
    // (perhaps the very one being replayed), and a live one would carry history's time.
    if (Record.Running()) {
        if (!ReplayingHistory()) {
            Record.Hand(d, receive);
        } else if (!ToldReplaying.exchange(true, std::memory_order_relaxed)) {
            logi("Recorder: a replay runs; its snapshots are not recorded");
        }
    }
}

}  // namespace orvalis
