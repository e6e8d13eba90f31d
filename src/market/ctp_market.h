// CTPMarket: the engine's market-data session.
//
// Start creates the vendor market-data API and blocks on the session's Waiter until the
// front has logged in; then the one subscription request goes out and every snapshot is
// captured into its contract's slot and announced on the QuoteRing.
//
// Thread rights.
//   Main thread: Start (FrontAddress and Codes are written before the API exists).
//   Market-data callback thread: every callback, one at a time; the only writer of the
//     quote buffers and quote sequences and the only producer of the QuoteRing. During a
//     replay (replay_feed.h) OnRtnDepthMarketData comes on the main thread instead, from
//     inside the feed's Step, and the feed sends no snapshot on any other thread meanwhile.
//
// Every ErrorID logged is logged with the front's ErrorMsg beside it, as UTF-8.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "clock.h"
#include "code_memo.h"
#include "contract_table.h"
#include "event.h"
#include "gb18030_decoder.h"
#include "quote_sessions.h"
#include "recorder.h"
#include "waiter.h"

namespace orvalis {

// The Quote of a depth-market-data record of `contract` received at `receive`: the exchange's
// HH:MM:SS stamp and milliseconds are placed on the day nearest the receive time.
Quote CaptureQuote(const CThostFtdcDepthMarketDataField& d, Contract contract,
                   TimePoint receive) noexcept;

class CTPMarket : public CThostFtdcMdSpi, public Waiter, public QuoteRing {
  public:
    CTPMarket() = default;
    CTPMarket(const CTPMarket&) = delete;
    CTPMarket& operator=(const CTPMarket&) = delete;
    ~CTPMarket();

    // Connects to `front`, logs in and subscribes `codes` (in their order); returns once
    // logged in, or throws the waiter's failure or "CTPMarket init timeout". The flow files
    // go where FlowPathFor(flowPath, "market") says. A non-empty `recordPath` starts the
    // recorder there first (recorder.h), throwing when its folder cannot be made.
    void Start(const std::string& front, const std::set<std::string>& codes,
               const std::string& flowPath = "", const std::string& recordPath = "");

    void OnFrontConnected() override;
    void OnFrontDisconnected(int nReason) override;
    // An error answer to any request: logged; before readiness it fails the start-up.
    void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    // Only refusals are acted on: they are logged, since no one waits for the answer.
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                            bool bIsLast) override;
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) override;

    const std::vector<std::string>& SubscribedCodes() const noexcept { return Codes; }

    // Every live snapshot captured goes to the journal too while it runs (Start's
    // recordPath); replayed ones never do.
    Recorder Record;
    // The contracts' sessions: InSession, and the off-session filter on captured quotes.
    QuoteSessions Sessions;

  private:
    CodeMemo Contracts;  // market-data callback thread: the contract of each snapshot's code
    std::atomic<bool> ToldReplaying{false};  // the log says once that a replay is not recorded
    CThostFtdcMdApi* Api = nullptr;
    // Market-data callback thread: the front's GB18030 texts to UTF-8, for the log.
    Gb18030Decoder Texts;
    std::string FrontAddress;  // the API's front registration points into it
    std::vector<std::string> Codes;
};

}  // namespace orvalis
