// CTPGateway: the engine's one connection to the broker's trading front.
//
// Its code reads in the order a session lives: gateway_startup.cpp (the API object, the
// chain of each connection, its retries and failures), gateway_recovery.cpp (what a
// reconnection catches up on), gateway_orders.cpp (orders, cancels and their returns), and
// contract_cache.cpp (the instrument cache file); gateway_fields.h holds what they share.
//
// Start-up. Start creates the vendor trading API and blocks on the gateway's Waiter while
// the trading callback thread runs the chain: authenticate, login, settlement
// confirmation, instruments (from the broker, or replayed from the contract cache file),
// positions. In cache-making mode the chain ends once the instrument list is written.
//
// Orders. SendOrder and SendCancel fill the standing requests and hand them to the API;
// every order and cancel names its exchange (fronts from 6.5.1 on refuse one without, 147).
// The order and trade callbacks turn the front's returns into Events on the EventRing; a
// refusal's text goes to RefusalTexts just before its Report.
//
// The front's texts. ErrorMsg and StatusMsg come in GB18030; every ErrorID logged is logged
// with its ErrorMsg beside it, converted to UTF-8 on the trading thread into a fixed buffer
// (Gb18030Decoder), so the log call copies text and never allocates.
//
// Sessions. One trading session per gateway at a time. A start-up that does not end ready
// ends the session (Shutdown releases the API, which joins the trading thread), so nothing
// of a failed start keeps writing engine state, and the next Start logs in afresh. A cache
// making session ends the same way once its file is written.
//
// Reconnection. Once ready, the gateway outlives the front's connection: the vendor's
// library reconnects by itself, and every login is a new SessionID. A reconnection only
// authenticates, logs in and confirms, then recovers what happened while it was away (the
// private flow resumes QUICK, so returns sent meanwhile never come): it queries the day's
// orders and trades, passes on the final states of own orders and every fill not seen yet,
// then queries positions and hands the broker's figures to the main thread, which compares
// them with its own. Only then is the session up again (TradingUp); until then Insert and
// Cancel are refused. Nothing the main thread owns (contracts, positions, orders, the
// standing requests) is written by the recovery. A re-login refused for a cause that does
// not pass by itself (wrong user or password, authentication refused, logins forbidden)
// ends the session for good: fronts count failed logins and lock the account, so no
// further login is tried, and EndReason() says why (Run and InitEngine raise it).
//
// Exactly once. Every fill is keyed by exchange, trade number and direction; a fill whose
// key was seen (live, recovered, or before readiness, when the position answer holds it)
// is never passed on again. The start-up queries the day's trades before its position
// query for that reason: they are in the position answer already.
//
// Own orders. Orders sent under any login of this process are ours: the sessions are kept
// in a published table, each order remembers the session it went out under, and a cancel
// names the order by that session. The recovery's order answer names every own order the
// broker holds; one it has with no news yet (status unknown) is handed over as a Report of
// status Sent, so that the main thread can tell an unanswered order that never reached the
// broker from one still on its way.
//
// A new trading day. Exchanges number orders and trades afresh each trading day, and the
// old day's working orders end with it: nothing this session keeps holds across the change.
// A reconnection whose login answers another trading day than the session's ends the
// session for good, before anything of the new day is asked for or passed on: every later
// callback does nothing, and the main thread raises the end's text (SessionEnded) from Run
// and Start. A fresh process serves the new day.
//
// Thread rights. (During a replay the simulated front runs the trading callbacks on the main
// thread, from inside the feed's Deliver (replay_feed.h), and on no other thread meanwhile:
// "trading callback thread" below is then the main thread.)
//   Main thread: Start and Shutdown, then SendOrder / SendCancel, the only writers of
//     OrderReq and ActionReq after start-up; OwnOrderKeys' Reserve.
//   Trading callback thread: every callback, one at a time; the only producer of the
//     EventRing; the only user of OwnOrderKeys (but Reserve) and CachedInstruments; during
//     start-up the contract table, the positions, TradingDayText and the session identity
//     in ActionReq, all written before State becomes ready (release) and read by the main
//     thread only after Wait has seen it (acquire).
//   NextRequestID is taken by both threads, atomically; FrontConnected and AwaitedAnswer
//     are written by the trading thread and read by the main thread after a time-out.
//   EndText: written once by the trading thread before Ended publishes it (release); read
//     by the main thread once it has seen Ended (acquire).
//   Session table: entries written by the trading thread at each login before SessionCount
//     and CurrentSession publish them (release); never rewritten, so the main thread reads
//     any published entry without a lock. OrderSessions: main thread only. Up: written by
//     the trading thread, read by the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ThostFtdcTraderApi.h"
#include "event.h"
#include "gb18030_decoder.h"
#include "order_key_set.h"
#include "order_latency.h"
#include "records.h"
#include "refusal_texts.h"
#include "ring.h"
#include "stop_flag.h"
#include "waiter.h"

namespace orvalis {

// Exchange-ID text to Market by exact comparison; OTHER for anything else.
Market ParseMarket(std::string_view text) noexcept;

// The standard atoi / atoll reading of a fixed-size text field (leading blanks, an
// optional sign, digits up to the first other character or the field's end; 0 when there
// are none). Values beyond the result type saturate.
std::int32_t ReadInt32(const char* text, std::size_t size) noexcept;
std::int64_t ReadInt64(const char* text, std::size_t size) noexcept;

// The own-order key of an exchange order: its number x 100 + its exchange.
std::int64_t OrderSysKey(const char* orderSysId, std::size_t size, const char* exchangeId,
                         std::size_t exchangeSize) noexcept;

// The key of a fill: its exchange, trade number text and direction (a self-match gives the
// account two fills of one number, a buy and a sell). A hash: equal fills, equal keys.
std::int64_t TradeKey(const CThostFtdcTradeField& trade) noexcept;

// The contract cache file's 48-byte header: the gateway's TradingDayText and ApiVersion,
// written as one block.
struct CacheHeader {
    char TradingDayText[9];
    char ApiVersion[39];
};
static_assert(sizeof(CacheHeader) == 48 && offsetof(CacheHeader, ApiVersion) == 9);
static_assert(sizeof(CThostFtdcInstrumentField) == 616);

class CTPGateway : public CThostFtdcTraderSpi, public Waiter, public EventRing {
  public:
    CTPGateway();
    CTPGateway(const CTPGateway&) = delete;
    CTPGateway& operator=(const CTPGateway&) = delete;
    ~CTPGateway();

    // Main thread. Without a running session: creates the API and waits (label
    // "CTPGateway") until the session is ready. A start-up that fails, is interrupted
    // (StopFlag) or times out (90 s; tests may give a shorter one) ends the session again
    // (nothing of it keeps running) and throws a text naming the cause. In cache-making
    // mode the session also ends once the file is written. With a running session: keeps
    // it and only makes room for `config.MaxOrderCount` own order keys, once the session is
    // up (after a reconnection, recovered; a stop request or the time-out throws).
    void Start(const Config& config, bool makeCache, std::int64_t timeoutNanos = kWaitTimeoutNanos);
    // Main thread. Ends the session: releases the API (which joins its thread) and forgets
    // the session, so that the next Start begins afresh. The contract table is not touched.
    void Shutdown();
    // Main thread. A trading session is running (started, not shut down).
    bool Running() const noexcept { return Api != nullptr; }
    // The configuration the running session was started with.
    const Config& SessionConfig() const noexcept { return Configuration; }

    // Main thread, before the first Start: where the trading thread stamps our orders'
    // answers (the recorder's; nullptr: nowhere).
    void TimeOrders(OrderLatency* latency) noexcept { Latency = latency; }

    // Main thread. The vendor call's result, 0 meaning sent.
    int SendOrder(const NewOrder& request, TradeFlag flag, std::int32_t ref);
    int SendCancel(const Order& order);

    // Start-up chain.
    void OnFrontConnected() override;
    void OnFrontDisconnected(int nReason) override;
    // An error answer to any request: logged; during start-up it fails the start-up.
    void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField* pRspInfo,
                           int nRequestID, bool bIsLast) override;
    void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) override;
    void OnRspQryInstrument(CThostFtdcInstrumentField* pInstrument,
                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                            bool bIsLast) override;
    void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* pInvestorPosition,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                  bool bIsLast) override;
    // Recovery (and, for trades, the start-up's record of the fills already in positions).
    void OnRspQryOrder(CThostFtdcOrderField* pOrder, CThostFtdcRspInfoField* pRspInfo,
                       int nRequestID, bool bIsLast) override;
    void OnRspQryTrade(CThostFtdcTradeField* pTrade, CThostFtdcRspInfoField* pRspInfo,
                       int nRequestID, bool bIsLast) override;

    // Orders and fills.
    void OnRspOrderInsert(CThostFtdcInputOrderField* pInputOrder, CThostFtdcRspInfoField* pRspInfo,
                          int nRequestID, bool bIsLast) override;
    void OnErrRtnOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                             CThostFtdcRspInfoField* pRspInfo) override;
    void OnRspOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                          CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    void OnErrRtnOrderAction(CThostFtdcOrderActionField* pOrderAction,
                             CThostFtdcRspInfoField* pRspInfo) override;
    void OnRtnOrder(CThostFtdcOrderField* pOrder) override;
    void OnRtnTrade(CThostFtdcTradeField* pTrade) override;

    // Contract cache file: loads CachePath for this trading day and API version (false
    // when missing, short, stale, malformed or empty), and collects / writes it in
    // cache-making mode.
    bool LoadCache();
    void CacheInstrument(const CThostFtdcInstrumentField* instrument, bool last);

    // The session identity and the standing requests, for tests and diagnostics.
    const CThostFtdcInputOrderField& OrderRequest() const noexcept { return OrderReq; }
    const CThostFtdcInputOrderActionField& ActionRequest() const noexcept { return ActionReq; }
    const CacheHeader& Header() const noexcept { return Cache; }
    const OrderKeySet& OrderKeys() const noexcept { return OwnOrderKeys; }
    bool IsReady() const noexcept { return State.load(std::memory_order_acquire) > 0; }

    // A trading session's identity at the front.
    struct SessionId {
        std::int32_t FrontID = 0;
        std::int32_t SessionID = 0;
    };
    // Logins this process may make in one gateway's life; a further one fails the recovery.
    static constexpr std::int32_t kMaxSessions = 1024;
    // Any thread. Logged in, confirmed and (after a reconnection) recovered: orders may go.
    bool TradingUp() const noexcept { return Up.load(std::memory_order_acquire); }
    // Any thread. The latest login's identity (zeros before the first).
    SessionId CurrentSessionId() const noexcept;
    // Main thread. The session the order of `ref` was sent under (zeros when none).
    SessionId SessionOf(std::int32_t ref) const noexcept;
    // Main thread. The index of that session among this process's logins (they count up from
    // 0, so a lower index is an earlier login), or -1 when none.
    std::int32_t SessionIndexOf(std::int32_t ref) const noexcept;
    // Any thread. The session ended for good (the trading day changed at a reconnection, or a
    // re-login was refused for good): no further login is made and nothing more is passed on.
    // EndReason (once this is true) says why.
    bool SessionEnded() const noexcept { return Ended.load(std::memory_order_acquire); }
    const std::string& EndReason() const noexcept { return EndText; }
    // Tests that call the callbacks directly: a login with this identity.
    void RecordLoginForTest(std::int32_t frontId, std::int32_t sessionId) {
        AddSession(frontId, sessionId);
    }
    // The texts of refused orders (producer: the trading thread; consumer: the main thread).
    RefusalTexts& Refusals() noexcept { return RefusalsOfOrders; }

  private:
    int TakeRequestID() noexcept { return NextRequestID.fetch_add(1, std::memory_order_relaxed); }
    // A response carrying a non-zero ErrorID fails the start-up with the callback's name.
    bool Rejected(const char* callback, const CThostFtdcRspInfoField* info);
    // Trading thread. The front's text of a response info (empty without one), as UTF-8.
    VendorMessage MessageOf(const CThostFtdcRspInfoField* info) noexcept;
    // Trading thread. A recovery's login refused for good: no login is tried again.
    void EndForGood(const std::string& cause);
    // Trading thread: a record of any login of this process.
    bool OwnSession(int frontId, int sessionId) const noexcept;
    // Trading thread: after the first readiness every chain callback belongs to a recovery.
    bool Recovering() const noexcept { return State.load(std::memory_order_relaxed) > 0; }
    // A step of the chain failed: the start-up fails, or the recovery stops (logged).
    void StepFailed(std::string text);
    void StepFailed(std::string_view format, int code);
    // Trading thread. Ends the session for good with `text` (logged): trading stays refused,
    // the main loop stops, and every later callback does nothing.
    void EndSession(std::string text);
    bool Over() const noexcept { return Ended.load(std::memory_order_relaxed); }
    // Trading thread. Records a login's identity; false when the table is full.
    bool AddSession(std::int32_t frontId, std::int32_t sessionId);
    void SendInstrumentQuery();
    void SendOrderQuery();
    void SendTradeQuery();
    void SendPositionQuery();
    // Trading thread: stamps an own order's return in Latency.
    void TimeAnswer(const CThostFtdcOrderField& o, std::int32_t ref, bool recovered);
    // An own order's state, from a return or from the order query.
    void ReportOwnOrder(const CThostFtdcOrderField& o, bool recovered);
    // A fill, from a return or from the trade query: passed on unless seen.
    void PassTrade(const CThostFtdcTradeField& t);
    void CollectBrokerFigure(const CThostFtdcInvestorPositionField& p);
    void FinishRecovery();
    // An answer asking to query again later (ErrorID 90): true after a pause, while retries
    // are left; the caller then sends the query again.
    bool RetryLater(const char* callback, const CThostFtdcRspInfoField* info);
    // Hands fills kept from before the order's first numbered report to the order.
    void ClaimEarlyFills(std::int64_t key, std::int32_t ref);
    void RegisterInstrument(const CThostFtdcInstrumentField& instrument);
    void LoadPosition(const CThostFtdcInvestorPositionField& position);
    void FillStandingRequests();
    // The request whose answer the start-up chain now waits for.
    void Awaiting(const char* request) noexcept {
        AwaitedAnswer.store(request, std::memory_order_relaxed);
    }
    std::string StartFailure(const WaitOutcome& outcome) const;

    // Trading thread: the front's GB18030 texts to UTF-8.
    Gb18030Decoder Texts;
    RefusalTexts RefusalsOfOrders;
    OrderLatency* Latency = nullptr;
    // A copy of its own: the trading thread reads it in every (re)connection's chain while
    // the engine's copy may change with a later InitEngine.
    Config Configuration;
    CThostFtdcTraderApi* Api = nullptr;
    std::atomic<std::int32_t> NextRequestID{0};
    // What the start-up last heard, for the time-out's text: whether the front is connected,
    // and the request (a static text) whose answer is awaited.
    std::atomic<bool> FrontConnected{false};
    std::atomic<const char*> AwaitedAnswer{nullptr};
    CThostFtdcInputOrderField OrderReq{};
    CThostFtdcInputOrderActionField ActionReq{};
    OrderKeySet OwnOrderKeys;
    bool MakingCache = false;
    CacheHeader Cache{};  // TradingDayText and ApiVersion, side by side as in the file
    std::vector<CThostFtdcInstrumentField> CachedInstruments;
    // Contract and direction pairs already loaded from the current position answer: the
    // first record of a pair replaces the slot's counts, later ones (SHFE and INE send
    // today's and older lots as two records) add to them.
    std::set<std::pair<std::int32_t, char>> PositionAnswerSeen;
    int AnswerRetries = 0;  // chain answers that asked to query again later
    // Trading thread: the recovery of this connection failed; its callbacks do nothing more.
    bool RecoveryBroken = false;
    std::atomic<bool> Ended{false};
    std::string EndText;
    std::atomic<bool> Up{false};
    std::array<SessionId, kMaxSessions> SessionTable{};
    std::atomic<std::int32_t> SessionCount{0};
    std::atomic<std::int32_t> CurrentSession{-1};
    // Main thread: the SessionTable index each Ref was sent under, -1 for none.
    std::vector<std::int32_t> OrderSessions;
    // Trading thread: keys of every fill seen (TradeKey).
    OrderKeySet SeenTrades;
    // Trading thread: the recovery's position answer so far, by contract index. Cleared
    // when the answer starts and when the connection drops, so a cut-short answer never
    // adds to the next one.
    std::vector<std::pair<std::int32_t, Position>> BrokerFigures;
    // Fills of no known order of ours, the latest kEarlyFills, with their exchange keys;
    // trading thread only. OrderRef -1 marks an unclaimed one.
    struct EarlyFill {
        std::int64_t Key = 0;
        Trade Fill{};
    };
    static constexpr std::size_t kEarlyFills = 64;
    std::array<EarlyFill, kEarlyFills> EarlyFills{};
    std::size_t EarlyFillNext = 0;
};

}  // namespace orvalis
