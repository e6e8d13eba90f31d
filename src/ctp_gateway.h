// CTPGateway: the engine's one connection to the broker's trading front.
//
// Start-up. Start creates the vendor trading API and blocks on the gateway's Waiter while
// the trading callback thread runs the chain: authenticate, login, settlement
// confirmation, instruments (from the broker, or replayed from the contract cache file),
// positions. In cache-making mode the chain ends once the instrument list is written.
//
// Orders. SendOrder and SendCancel fill the standing requests and hand them to the API;
// the order and trade callbacks turn the front's returns into Events on the EventRing.
//
// Sessions. One trading session per gateway at a time. A start-up that does not end ready
// ends the session (Shutdown releases the API, which joins the trading thread), so nothing
// of a failed start keeps writing engine state, and the next Start logs in afresh. A cache
// making session ends the same way once its file is written.
//
// Thread rights.
//   Main thread: Start and Shutdown, then SendOrder / SendCancel, the only writers of
//     OrderReq and ActionReq after start-up; OwnOrderKeys' Reserve.
//   Trading callback thread: every callback, one at a time; the only producer of the
//     EventRing; the only user of OwnOrderKeys (but Reserve) and CachedInstruments; during
//     start-up the contract table, the positions, TradingDayText and the session identity
//     in ActionReq, all written before State becomes ready (release) and read by the main
//     thread only after Wait has seen it (acquire).
//   NextRequestID is taken by both threads, atomically; FrontConnected and AwaitedAnswer
//     are written by the trading thread and read by the main thread after a time-out.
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
#include "orvalis.h"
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

// The keys of the own session's exchange orders: a fixed-capacity open-addressing set, so that
// recording a key inside OnRtnOrder never allocates. A key that no longer fits is refused
// (Insert returns false) rather than stored by allocating.
//
// Growing while the trading thread uses the set: the main thread allocates a larger, empty
// table in Reserve and publishes it (release); the trading thread takes it over at its next
// Insert or Contains (acquire), moving its keys into it. Every table made stays allocated
// until the set is destroyed, so the trading thread never meets freed memory.
class OrderKeySet {
  public:
    OrderKeySet() = default;
    OrderKeySet(const OrderKeySet&) = delete;
    OrderKeySet& operator=(const OrderKeySet&) = delete;

    // Main thread. Room for at least `keys` keys at a load of one half or less.
    void Reserve(std::size_t keys);
    // Trading thread. False when the key is new and the set is full.
    bool Insert(std::int64_t key) noexcept;
    bool Contains(std::int64_t key) noexcept;
    // Trading thread, or once it is gone.
    std::size_t Size() const noexcept { return size_; }
    // Main thread: the capacity of the latest table.
    std::size_t Capacity() const noexcept;

  private:
    // An empty slot holds kEmpty; the key kEmpty itself, which no real exchange number
    // gives, is kept aside.
    static constexpr std::int64_t kEmpty = INT64_MIN;
    struct Table {
        std::vector<std::int64_t> Slots;  // a power of two
    };
    void Adopt() noexcept;
    bool Place(Table& table, std::int64_t key) noexcept;

    std::vector<std::unique_ptr<Table>> tables_;  // main thread: every table made
    std::atomic<Table*> latest_{nullptr};
    Table* current_ = nullptr;  // trading thread
    std::size_t size_ = 0;
    bool holdsEmptyKey_ = false;
};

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
    // it and only makes room for `config.MaxOrderCount` own order keys.
    void Start(const Config& config, bool makeCache, std::int64_t timeoutNanos = kWaitTimeoutNanos);
    // Main thread. Ends the session: releases the API (which joins its thread) and forgets
    // the session, so that the next Start begins afresh. The contract table is not touched.
    void Shutdown();
    // Main thread. A trading session is running (started, not shut down).
    bool Running() const noexcept { return Api != nullptr; }
    // The configuration the running session was started with.
    const Config& SessionConfig() const noexcept { return Configuration; }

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

  private:
    int TakeRequestID() noexcept { return NextRequestID.fetch_add(1, std::memory_order_relaxed); }
    // A response carrying a non-zero ErrorID fails the start-up with the callback's name.
    bool Rejected(const char* callback, const CThostFtdcRspInfoField* info);
    bool OwnSession(int frontId, int sessionId) const noexcept {
        return frontId == ActionReq.FrontID && sessionId == ActionReq.SessionID;
    }
    void SendInstrumentQuery();
    void SendPositionQuery();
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
    int AnswerRetries = 0;  // start-up answers that asked to query again later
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
