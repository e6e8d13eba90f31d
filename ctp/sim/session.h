// The simulated API objects: one trading or market-data session each.
//
// An object is made by CreateFtdc*Api, joins the world at Init (which gives it a FrontID and
// a SessionID for its whole life and starts its callback thread) and leaves it at Release.
// The members of SessionBase marked "world" are guarded by the world's mutex; the Post*
// functions are called with that mutex held and only queue work to the callback thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"
#include "callback_thread.h"
#include "flow_control.h"
#include "refusing_api.h"
#include "world.h"

namespace ctpsim::detail {

struct BurstJob;
struct ReplayJob;

// Lets Join wait for Release without touching the object, which Release deletes.
struct ReleaseLatch {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Released = false;
    void Signal();
    void Wait();
};

class SessionBase {
  public:
    explicit SessionBase(SessionKind kind) : Kind(kind) {}
    SessionBase(const SessionBase&) = delete;
    SessionBase& operator=(const SessionBase&) = delete;

    const SessionKind Kind;

    // world
    std::string Front;
    int FrontID = 0;
    int SessionID = 0;
    bool Connected = false;
    bool Dropped = false;  // dropped by Disconnect: stays down until Reconnect
    bool Authenticated = false;
    bool LoggedIn = false;
    bool Confirmed = false;
    std::string BrokerID;
    std::string UserID;
    std::int64_t ReconnectAt = 0;  // monotonic nanoseconds of the automatic reconnection, or 0
    QueryFlow Queries;

    // Bumped at every drop: an answer posted on an older connection stops delivering.
    std::atomic<int> Epoch{0};

    CallbackThread Thread;

    // Connection changes (world lock held): flags reset, callback queued.
    void Connect();
    void Drop(int reason);

    // At process exit, for an object never released: stop its thread and delete it.
    virtual void DestroyAtExit() = 0;

  protected:
    virtual ~SessionBase() = default;
    virtual void PostConnected() = 0;
    virtual void PostDisconnected(int reason) = 0;
    virtual void ForgetLogin() {}

    // Common parts of the API calls.
    void InitIn(World& w);  // after the object has joined its list
    void LeaveWorld();
    int Admit(World& w, RequestKind kind, bool needsLogin);
    // Admit, then the query flow control.
    int AdmitQuery(World& w, RequestKind kind, std::int64_t entered);
    // Whether an answer posted at `epoch` should stop (connection dropped, or stopping).
    bool CutShort(int epoch) const noexcept {
        return Thread.Stopping() || Epoch.load(std::memory_order_relaxed) != epoch;
    }

    std::shared_ptr<ReleaseLatch> latch_ = std::make_shared<ReleaseLatch>();
    std::string registeredFront_;  // set before Init by the API user's thread
    char tradingDay_[9] = {};
};

class TraderSession final : public RefusingTraderApi, public SessionBase {
  public:
    TraderSession() : SessionBase(SessionKind::Trader) {}

    void Release() override;
    void Init() override;
    int Join() override;
    const char* GetTradingDay() override;
    void RegisterFront(char* pszFrontAddress) override;
    void RegisterSpi(CThostFtdcTraderSpi* pSpi) override;
    void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) override;
    void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) override;
    int ReqAuthenticate(CThostFtdcReqAuthenticateField* p, int nRequestID) override;
    int ReqUserLogin(CThostFtdcReqUserLoginField* p, int nRequestID) override;
    int ReqSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* p, int nRequestID) override;
    int ReqQryInstrument(CThostFtdcQryInstrumentField* p, int nRequestID) override;
    int ReqQryInvestorPosition(CThostFtdcQryInvestorPositionField* p, int nRequestID) override;
    int ReqOrderInsert(CThostFtdcInputOrderField* p, int nRequestID) override;
    int ReqOrderAction(CThostFtdcInputOrderActionField* p, int nRequestID) override;
    int ReqQryOrder(CThostFtdcQryOrderField* p, int nRequestID) override;
    int ReqQryTrade(CThostFtdcQryTradeField* p, int nRequestID) override;
    int ReqQryTradingAccount(CThostFtdcQryTradingAccountField* p, int nRequestID) override;
    int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* p, int nRequestID) override;
    int ReqQryInstrumentMarginRate(CThostFtdcQryInstrumentMarginRateField* p,
                                   int nRequestID) override;
    int ReqQryInstrumentCommissionRate(CThostFtdcQryInstrumentCommissionRateField* p,
                                       int nRequestID) override;
    int ReqQryInvestorPositionDetail(CThostFtdcQryInvestorPositionDetailField* p,
                                     int nRequestID) override;
    int ReqQrySettlementInfo(CThostFtdcQrySettlementInfoField* p, int nRequestID) override;

    void DestroyAtExit() override;

    // world
    Account* Acct = nullptr;           // set at login
    std::int64_t LargestOrderRef = 0;  // this session's so far: a new one must be above it
    std::int64_t MaxOrderRef = 0;

    // Order traffic (world lock held).
    void PostRtnOrder(const CThostFtdcOrderField& order);
    void PostRtnTrade(const CThostFtdcTradeField& trade);
    void PostRspOrderInsert(const CThostFtdcInputOrderField& input,
                            const CThostFtdcRspInfoField& info, int requestID);
    void PostErrRtnOrderInsert(const CThostFtdcInputOrderField& input,
                               const CThostFtdcRspInfoField& info);
    void PostRspOrderAction(const CThostFtdcInputOrderActionField& input,
                            const CThostFtdcRspInfoField& info, int requestID);
    void PostErrRtnOrderAction(const CThostFtdcOrderActionField& action,
                               const CThostFtdcRspInfoField& info);
    void PostInstrumentStatus(const CThostFtdcInstrumentStatusField& status);

    // A query's answer: one callback per record, the last flagged, an empty answer one
    // callback with a null record; cut short by a drop. Clears the flow control's waiting
    // mark before the last callback. `call(spi, record, info, last)`. An injected drop
    // (DropDuringNextAnswer for `kind`) breaks the line partway.
    template <class R, class F>
    void PostAnswer(RequestKind kind, std::vector<R> records, int errorID, int requestID, F call);

    // On the callback thread: the line breaks now, unless it dropped since `epoch`.
    void BreakLine(int epoch);

  private:
    ~TraderSession() override = default;
    int Refuse(int nRequestID) override;
    void PostConnected() override;
    void PostDisconnected(int reason) override;
    void ForgetLogin() override { Acct = nullptr; }

    // Queues a call of `f(spi)` on the callback thread.
    template <class F>
    void Post(F&& f);
    // Post for the order traffic, which the exchange model may hold back (exchange_model.h).
    template <class F>
    void PostOrderTraffic(F&& f);
    // True when an injected fault takes the request's answer (OnRspError, or none).
    bool Diverted(World& w, RequestKind kind, int requestID);
    // A query of the account under flow control and fault injection, answered with
    // `records(w)` through `call`; see PostAnswer.
    template <class Q, class Records, class F>
    int Query(RequestKind kind, Q* p, int requestID, Records records, F call);

    std::atomic<CThostFtdcTraderSpi*> spi_{nullptr};
};

class MdSession final : public RefusingMdApi, public SessionBase {
  public:
    MdSession() : SessionBase(SessionKind::Md) {}

    void Release() override;
    void Init() override;
    int Join() override;
    const char* GetTradingDay() override;
    void RegisterFront(char* pszFrontAddress) override;
    void RegisterSpi(CThostFtdcMdSpi* pSpi) override;
    int ReqUserLogin(CThostFtdcReqUserLoginField* p, int nRequestID) override;
    int SubscribeMarketData(char* ppInstrumentID[], int nCount) override;
    int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) override;

    void DestroyAtExit() override;

    // world
    std::set<std::string> Subscribed;

    // Snapshots to hand over one after the other (world lock held).
    void PostQuotes(std::vector<CThostFtdcDepthMarketDataField> quotes);

    // A prepared burst; see burst.h.
    void PostBurst(std::shared_ptr<BurstJob> job);

    // The engine this object calls back, or nullptr before RegisterSpi.
    CThostFtdcMdSpi* Spi() const noexcept { return spi_.load(std::memory_order_acquire); }

  private:
    ~MdSession() override = default;
    int Refuse(int nRequestID) override;
    void PostConnected() override;
    void PostDisconnected(int reason) override;
    void ForgetLogin() override { Subscribed.clear(); }

    int ChangeSubscription(char* codes[], int count, bool subscribe);

    template <class F>
    void Post(F&& f);

    std::atomic<CThostFtdcMdSpi*> spi_{nullptr};
};

}  // namespace ctpsim::detail
