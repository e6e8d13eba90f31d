// The simulated trading API object.
//
// Requests run on the caller's thread: they take the world's lock, decide, queue their
// answers to this object's callback thread and return. Every request is recorded with the
// monotonic time it entered; ReqOrderInsert also takes its latency stamp before anything
// else.
#include <cstdio>
#include <string>
#include <utility>

#include "client_queries.h"
#include "clock.h"
#include "entry_points.h"
#include "exchange_model.h"
#include "matching.h"
#include "positions.h"
#include "rsp_info.h"
#include "session.h"
#include "text.h"

namespace ctpsim::detail {

// The destructor is private, so the object's life ends only through Release or DestroyAtExit, each
// of which deletes it.
CThostFtdcTraderApi* NewTraderApi() {
    return new TraderSession();
}

template <class F>
void TraderSession::Post(F&& f) {
    // The engine is read when the task runs, not when it is queued. An engine still null at that
    // moment silently drops the callback, and one registered later still gets callbacks queued
    // earlier. Capturing this requires the object to outlive its queued tasks.
    Thread.Post([this, f = std::forward<F>(f)]() mutable {
        if (CThostFtdcTraderSpi* spi = spi_.load(std::memory_order_acquire)) f(*spi);
    });
}

template <class F>
void TraderSession::PostOrderTraffic(F&& f) {
    // Wrapped as std::function so that HoldAnswer can keep the task for later; callers hold the
    // world's lock. When HoldAnswer declines, the task is queued at once behind earlier posts.
    std::function<void()> task = [this, f = std::forward<F>(f)]() mutable {
        if (CThostFtdcTraderSpi* spi = spi_.load(std::memory_order_acquire)) f(*spi);
    };
    // The exchange's answers travel back for the response latency of the model in force.
    if (!HoldAnswer(TheWorld(), *this, task)) Thread.Post(std::move(task));
}

// Serves every request the simulator does not implement. When closing or off the line it returns
// kNotConnected with no callback; otherwise it returns 0 and answers with one OnRspError carrying
// UnsupportedFunction, whether or not the session is logged in.
int TraderSession::Refuse(int nRequestID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    if (w.Closing || !Connected) return kNotConnected;
    Post([nRequestID](CThostFtdcTraderSpi& spi) {
        CThostFtdcRspInfoField info = UnsupportedFunction();
        spi.OnRspError(&info, nRequestID, true);
    });
    return 0;
}

// Runs on the callback thread from inside a posted answer, so it takes the world's lock itself.
// The epoch check keeps a break meant for an old connection from hitting a newer one or a line
// that is already down.
void TraderSession::BreakLine(int epoch) {
    World& w = TheWorld();
    auto lock = w.Lock();
    if (w.Closing || !Connected || Epoch.load(std::memory_order_relaxed) != epoch) return;
    // Drop bumps Epoch, so the delivering loop's CutShort stops right after this call returns.
    Dropped = true;
    Drop(kReasonReadFailure);
    ScheduleReconnect(w, *this);
}

template <class R, class F>
void TraderSession::PostAnswer(RequestKind kind, std::vector<R> records, int errorID, int requestID,
                               F call) {
    // The epoch of the connection the query was answered on; any later drop makes CutShort end
    // delivery.
    const int epoch = Epoch.load(std::memory_order_relaxed);
    // Records delivered before an injected drop, or -1 (the world's lock is held here).
    const int dropAfter = TakeFault(TheWorld().DropDuringNext, kind) - 1;
    // With no injected drop, TakeFault gives 0 and dropAfter is -1, so nothing breaks. A fault
    // value of 3 gives dropAfter 2: records 0 and 1 are delivered, the line breaks before record 2
    // and CutShort stops the rest.
    Post([this, records = std::move(records), errorID, requestID, call, epoch,
          dropAfter](CThostFtdcTraderSpi& spi) mutable {
        // An error or an empty result is one callback with a null record. Only dropAfter 0 breaks
        // the line here; larger values let it through.
        if (errorID != 0 || records.empty()) {
            if (dropAfter == 0) BreakLine(epoch);
            if (CutShort(epoch)) return;
            // Waiting is cleared before the final callback, so a query the engine sends from
            // inside that callback passes the flow control.
            Queries.Waiting.store(false, std::memory_order_release);
            CThostFtdcRspInfoField info = RspInfoOf(errorID);
            // The info pointer is null on success; the ErrorID 0 record is built but not passed.
            call(spi, static_cast<R*>(nullptr), errorID ? &info : nullptr, requestID, true);
            return;
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The break comes before the record at index dropAfter, and CutShort then sees the new
            // epoch.
            if (dropAfter >= 0 && i == static_cast<std::size_t>(dropAfter)) BreakLine(epoch);
            if (CutShort(epoch)) return;
            const bool last = i + 1 == records.size();
            if (last) Queries.Waiting.store(false, std::memory_order_release);
            call(spi, &records[i], nullptr, requestID, last);
        }
    });
}

// Removes the object from the world's lists and frees every Join waiting on the latch.
void TraderSession::Release() {
    LeaveWorld();
    latch_->Signal();
    // When called on its own callback thread, the object is not deleted here; its deletion is left
    // to the function handed to Stop.
    const bool self = Thread.IsCurrent();
    Thread.Stop([this] { delete this; });
    if (!self) delete this;
}

// Ends the object as Release does, but without LeaveWorld, so the world's lists are not touched.
void TraderSession::DestroyAtExit() {
    latch_->Signal();
    const bool self = Thread.IsCurrent();
    Thread.Stop([this] { delete this; });
    if (!self) delete this;
}

void TraderSession::Init() {
    World& w = TheWorld();
    auto lock = w.Lock();
    // A nonzero SessionID marks an object that was already initialized, and a second Init does
    // nothing.
    if (w.Closing || SessionID != 0) return;
    // The object joins the traders' list before InitIn, as InitIn requires.
    w.Traders.push_back(this);
    InitIn(w);
}

int TraderSession::Join() {
    // The latch is copied first because Release deletes the object; the copy keeps the latch alive
    // for this wait.
    const std::shared_ptr<ReleaseLatch> latch = latch_;
    latch->Wait();
    return 0;
}

const char* TraderSession::GetTradingDay() {
    World& w = TheWorld();
    auto lock = w.Lock();
    // The text is cut to 8 characters into the object's own buffer; the pointer stays valid until
    // the next call or the object's deletion.
    CopyText(tradingDay_, w.TradingDay);
    return tradingDay_;
}

void TraderSession::RegisterFront(char* pszFrontAddress) {
    // Only the first non-null address is kept and later ones are ignored; Init reads it.
    if (pszFrontAddress != nullptr && registeredFront_.empty()) registeredFront_ = pszFrontAddress;
}

void TraderSession::RegisterSpi(CThostFtdcTraderSpi* pSpi) {
    // This release store pairs with the acquire loads in Post and PostOrderTraffic.
    spi_.store(pSpi, std::memory_order_release);
}

// The private flow always starts at the login (see matching.cpp); the public flow carries
// nothing in this simulator.
void TraderSession::SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) {
    (void)nResumeType;
}
void TraderSession::SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) {
    (void)nResumeType;
}

bool TraderSession::Diverted(World& w, RequestKind kind, int requestID) {
    // An ignore fault swallows the request with no answer at all; otherwise a response-error fault
    // answers with OnRspError; otherwise the request goes on. Either fault skips the normal
    // answer, but the request still returns 0.
    if (TakeFault(w.IgnoreNext, kind) != 0) return true;
    const int error = TakeFault(w.RspErrorNext, kind);
    if (error == 0) return false;
    Post([this, info = RspInfoOf(error), requestID](CThostFtdcTraderSpi& spi) mutable {
        // An error answer ends the request as any answer does: the next query may go.
        Queries.Waiting.store(false, std::memory_order_release);
        spi.OnRspError(&info, requestID, true);
    });
    return true;
}

void TraderSession::PostConnected() {
    Post([](CThostFtdcTraderSpi& spi) { spi.OnFrontConnected(); });
}

void TraderSession::PostDisconnected(int reason) {
    Post([reason](CThostFtdcTraderSpi& spi) { spi.OnFrontDisconnected(reason); });
}

int TraderSession::ReqAuthenticate(CThostFtdcReqAuthenticateField* p, int nRequestID) {
    // The entry time is read before the lock is taken, so time spent waiting for the lock counts
    // in the recorded time.
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    // A null request is refused with kNotConnected and no callback. Authentication needs a
    // connection but no login.
    const int rc = p ? Admit(w, RequestKind::Authenticate, false) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::Authenticate, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::Authenticate);
        // A rejection leaves Authenticated as it was and carries the error in the response.
        if (error == 0) Authenticated = true;
        CThostFtdcRspAuthenticateField r{};
        // The echoed fields are copied whole, whether they end in NUL or not.
        std::memcpy(r.BrokerID, p->BrokerID, sizeof r.BrokerID);
        std::memcpy(r.UserID, p->UserID, sizeof r.UserID);
        std::memcpy(r.UserProductInfo, p->UserProductInfo, sizeof r.UserProductInfo);
        std::memcpy(r.AppID, p->AppID, sizeof r.AppID);
        r.AppType = THOST_FTDC_APP_TYPE_Investor;
        Post([r, info = RspInfoOf(error), nRequestID](CThostFtdcTraderSpi& spi) mutable {
            spi.OnRspAuthenticate(&r, &info, nRequestID, true);
        });
    }
    // Every request is recorded with its return code, whether accepted or refused; a null one is
    // recorded with an empty body.
    RecordRequest(w, RequestKind::Authenticate, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqUserLogin(CThostFtdcReqUserLoginField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? Admit(w, RequestKind::UserLogin, false) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::UserLogin, nRequestID)) {
        int error = TakeFault(w.RejectNext, RequestKind::UserLogin);
        // A login without a successful authenticate on this connection fails with
        // kErrNotAuthenticated, because Connect and Drop clear Authenticated.
        if (error == 0 && !Authenticated) error = kErrNotAuthenticated;
        CThostFtdcRspUserLoginField r{};
        std::memcpy(r.BrokerID, p->BrokerID, sizeof r.BrokerID);
        std::memcpy(r.UserID, p->UserID, sizeof r.UserID);
        if (error == 0) {
            // The account is taken from AccountFor by the texts of the request's BrokerID and
            // UserID.
            Account& account =
                AccountFor(w, std::string(Text(p->BrokerID)), std::string(Text(p->UserID)));
            LoggedIn = true;
            Confirmed = false;
            // Acct is set here together with LoggedIn, so any request that passes Admit with
            // needsLogin can dereference it. ForgetLogin clears Acct on every connect and drop.
            Acct = &account;
            BrokerID = account.BrokerID;
            UserID = account.UserID;
            // Every login is a new session, whose OrderRefs start afresh above the account's.
            SessionID = w.NextSessionID++;
            LargestOrderRef = 0;
            // operator[] gives 0 for an account with no entry yet, so its MaxOrderRef is 0.
            MaxOrderRef = w.MaxOrderRefs[{BrokerID, UserID}];
            const orvalis::TimePoint now = orvalis::BeijingNow();
            CopyText(r.TradingDay, w.TradingDay);
            TimeText(now, r.LoginTime);
            CopyText(r.SystemName, "ctpsim");
            r.FrontID = FrontID;
            r.SessionID = SessionID;
            CopyText(r.MaxOrderRef, std::to_string(MaxOrderRef));
            // Every exchange's time is the login time.
            for (char* t : {r.SHFETime, r.DCETime, r.CZCETime, r.FFEXTime, r.INETime, r.GFEXTime}) {
                std::memcpy(t, r.LoginTime, sizeof r.LoginTime);
            }
            CopyText(r.SysVersion, ApiVersionText());
        }
        // On failure, r carries only BrokerID and UserID and every other field is zero.
        Post([r, info = RspInfoOf(error), nRequestID](CThostFtdcTraderSpi& spi) mutable {
            spi.OnRspUserLogin(&r, &info, nRequestID, true);
        });
        // Runs only on success, after the login answer is queued.
        if (error == 0) AnnouncePhasesTo(w, *this);
    }
    // After a successful login, the recorded SessionID is the newly allocated one.
    RecordRequest(w, RequestKind::UserLogin, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* p,
                                            int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    // Confirming needs a logged-in session.
    const int rc = p ? Admit(w, RequestKind::SettlementInfoConfirm, true) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::SettlementInfoConfirm, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::SettlementInfoConfirm);
        // Confirmed is set only when there is no rejection; Connect, Drop and each login reset it.
        if (error == 0) Confirmed = true;
        // The answer echoes the request with today's Beijing confirm date and time and a
        // SettlementID of 1.
        CThostFtdcSettlementInfoConfirmField r = *p;
        const orvalis::TimePoint now = orvalis::BeijingNow();
        DateText(now, r.ConfirmDate);
        TimeText(now, r.ConfirmTime);
        r.SettlementID = 1;
        Post([r, info = RspInfoOf(error), nRequestID](CThostFtdcTraderSpi& spi) mutable {
            spi.OnRspSettlementInfoConfirm(&r, &info, nRequestID, true);
        });
    }
    RecordRequest(w, RequestKind::SettlementInfoConfirm, nRequestID, FrontID, SessionID, entered,
                  rc, p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryInstrument(CThostFtdcQryInstrumentField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    // AdmitQuery adds the query flow control, judged at entered, to Admit.
    const int rc = p ? AdmitQuery(w, RequestKind::QryInstrument, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::QryInstrument, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::QryInstrument);
        std::vector<CThostFtdcInstrumentField> list;
        if (error == 0) {
            // An empty filter field matches everything, so all three empty returns every
            // instrument in w.Instruments order. No match gives an empty answer: one callback with
            // a null record.
            const std::string_view code = Text(p->InstrumentID), exchange = Text(p->ExchangeID),
                                   product = Text(p->ProductID);
            for (const Instrument& ins : w.Instruments) {
                if (!code.empty() && code != Text(ins.Info.InstrumentID)) continue;
                if (!exchange.empty() && exchange != Text(ins.Info.ExchangeID)) continue;
                if (!product.empty() && product != Text(ins.Info.ProductID)) continue;
                list.push_back(ins.Info);
            }
        }
        PostAnswer(
            RequestKind::QryInstrument, std::move(list), error, nRequestID,
            [](CThostFtdcTraderSpi& spi, CThostFtdcInstrumentField* r, CThostFtdcRspInfoField* info,
               int id, bool last) { spi.OnRspQryInstrument(r, info, id, last); });
    }
    RecordRequest(w, RequestKind::QryInstrument, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryInvestorPosition(CThostFtdcQryInvestorPositionField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? AdmitQuery(w, RequestKind::QryInvestorPosition, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::QryInvestorPosition, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::QryInvestorPosition);
        std::vector<CThostFtdcInvestorPositionField> list;
        // Acct is non-null here because admission required LoggedIn, which is only ever set
        // together with Acct.
        if (error == 0) list = PositionRecords(w, *Acct, *p);
        PostAnswer(RequestKind::QryInvestorPosition, std::move(list), error, nRequestID,
                   [](CThostFtdcTraderSpi& spi, CThostFtdcInvestorPositionField* r,
                      CThostFtdcRspInfoField* info, int id,
                      bool last) { spi.OnRspQryInvestorPosition(r, info, id, last); });
    }
    RecordRequest(w, RequestKind::QryInvestorPosition, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqOrderInsert(CThostFtdcInputOrderField* p, int nRequestID) {
    // The tick-to-trade stamp comes first: nothing before it but the clock read.
    const std::int64_t entered = orvalis::MonotonicNanos();
    // The stamp is taken even for a request that is refused below.
    if (StampLog* stamps = g_orderStamps.load(std::memory_order_acquire)) stamps->Add(entered);
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? Admit(w, RequestKind::OrderInsert, true) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::OrderInsert, nRequestID)) {
        const int reject = TakeFault(w.RejectNext, RequestKind::OrderInsert);
        // SendOrder sees the order first; when it returns false, InsertOrder handles it here with
        // the same reject code.
        if (!SendOrder(w, *this, *p, nRequestID, reject)) {
            InsertOrder(w, *this, *p, nRequestID, reject);
        }
    }
    RecordRequest(w, RequestKind::OrderInsert, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqOrderAction(CThostFtdcInputOrderActionField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? Admit(w, RequestKind::OrderAction, true) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::OrderAction, nRequestID)) {
        const int reject = TakeFault(w.RejectNext, RequestKind::OrderAction);
        // SendCancel sees the action first; when it returns false, CancelOrder handles it here
        // with the same reject code.
        if (!SendCancel(w, *this, *p, nRequestID, reject)) {
            CancelOrder(w, *this, *p, nRequestID, reject);
        }
    }
    RecordRequest(w, RequestKind::OrderAction, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryOrder(CThostFtdcQryOrderField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? AdmitQuery(w, RequestKind::QryOrder, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::QryOrder, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::QryOrder);
        std::vector<CThostFtdcOrderField> list;
        if (error == 0) list = OrderRecords(w, *Acct, *p);
        PostAnswer(
            RequestKind::QryOrder, std::move(list), error, nRequestID,
            [](CThostFtdcTraderSpi& spi, CThostFtdcOrderField* r, CThostFtdcRspInfoField* info,
               int id, bool last) { spi.OnRspQryOrder(r, info, id, last); });
    }
    RecordRequest(w, RequestKind::QryOrder, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryTrade(CThostFtdcQryTradeField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? AdmitQuery(w, RequestKind::QryTrade, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::QryTrade, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::QryTrade);
        std::vector<CThostFtdcTradeField> list;
        if (error == 0) list = TradeRecords(w, *Acct, *p);
        PostAnswer(
            RequestKind::QryTrade, std::move(list), error, nRequestID,
            [](CThostFtdcTraderSpi& spi, CThostFtdcTradeField* r, CThostFtdcRspInfoField* info,
               int id, bool last) { spi.OnRspQryTrade(r, info, id, last); });
    }
    RecordRequest(w, RequestKind::QryTrade, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryTradingAccount(CThostFtdcQryTradingAccountField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? AdmitQuery(w, RequestKind::QryTradingAccount, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, RequestKind::QryTradingAccount, nRequestID)) {
        const int error = TakeFault(w.RejectNext, RequestKind::QryTradingAccount);
        std::vector<CThostFtdcTradingAccountField> list;
        // The account query answers with exactly one record, the account itself.
        if (error == 0) list.push_back(AccountRecord(w, *Acct));
        PostAnswer(RequestKind::QryTradingAccount, std::move(list), error, nRequestID,
                   [](CThostFtdcTraderSpi& spi, CThostFtdcTradingAccountField* r,
                      CThostFtdcRspInfoField* info, int id,
                      bool last) { spi.OnRspQryTradingAccount(r, info, id, last); });
    }
    RecordRequest(w, RequestKind::QryTradingAccount, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

// Does in one place what the hand-written queries above do: entry time, lock, admission with flow
// control, diversion, rejection, records built under the lock, the answer through PostAnswer, then
// the record of the request.
template <class Q, class Records, class F>
int TraderSession::Query(RequestKind kind, Q* p, int requestID, Records records, F call) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = p ? AdmitQuery(w, kind, entered) : kNotConnected;
    if (rc == 0 && !Diverted(w, kind, requestID)) {
        const int error = TakeFault(w.RejectNext, kind);
        // The list has the type that records returns; on a rejection it stays empty, and
        // PostAnswer sends it as an error with a null record.
        decltype(records(w, *Acct, *p)) list;
        if (error == 0) list = records(w, *Acct, *p);
        PostAnswer(kind, std::move(list), error, requestID, call);
    }
    RecordRequest(w, kind, requestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int TraderSession::ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* p, int nRequestID) {
    return Query(
        RequestKind::QryDepthMarketData, p, nRequestID,
        [](World& w, const Account&, const CThostFtdcQryDepthMarketDataField& q) {
            // The depth query ignores the account.
            return DepthRecords(w, q);
        },
        [](CThostFtdcTraderSpi& spi, CThostFtdcDepthMarketDataField* r,
           CThostFtdcRspInfoField* info, int id,
           bool last) { spi.OnRspQryDepthMarketData(r, info, id, last); });
}

int TraderSession::ReqQryInstrumentMarginRate(CThostFtdcQryInstrumentMarginRateField* p,
                                              int nRequestID) {
    return Query(RequestKind::QryInstrumentMarginRate, p, nRequestID, MarginRateRecords,
                 [](CThostFtdcTraderSpi& spi, CThostFtdcInstrumentMarginRateField* r,
                    CThostFtdcRspInfoField* info, int id,
                    bool last) { spi.OnRspQryInstrumentMarginRate(r, info, id, last); });
}

int TraderSession::ReqQryInstrumentCommissionRate(CThostFtdcQryInstrumentCommissionRateField* p,
                                                  int nRequestID) {
    return Query(RequestKind::QryInstrumentCommissionRate, p, nRequestID, CommissionRateRecords,
                 [](CThostFtdcTraderSpi& spi, CThostFtdcInstrumentCommissionRateField* r,
                    CThostFtdcRspInfoField* info, int id,
                    bool last) { spi.OnRspQryInstrumentCommissionRate(r, info, id, last); });
}

int TraderSession::ReqQryInvestorPositionDetail(CThostFtdcQryInvestorPositionDetailField* p,
                                                int nRequestID) {
    return Query(RequestKind::QryInvestorPositionDetail, p, nRequestID, PositionDetailRecords,
                 [](CThostFtdcTraderSpi& spi, CThostFtdcInvestorPositionDetailField* r,
                    CThostFtdcRspInfoField* info, int id,
                    bool last) { spi.OnRspQryInvestorPositionDetail(r, info, id, last); });
}

int TraderSession::ReqQrySettlementInfo(CThostFtdcQrySettlementInfoField* p, int nRequestID) {
    return Query(RequestKind::QrySettlementInfo, p, nRequestID, SettlementInfoRecords,
                 [](CThostFtdcTraderSpi& spi, CThostFtdcSettlementInfoField* r,
                    CThostFtdcRspInfoField* info, int id,
                    bool last) { spi.OnRspQrySettlementInfo(r, info, id, last); });
}

void TraderSession::PostInstrumentStatus(const CThostFtdcInstrumentStatusField& status) {
    // Instrument status goes through Post, so the exchange model never holds it back, unlike the
    // order traffic below.
    Post([status = status](CThostFtdcTraderSpi& spi) mutable {
        spi.OnRtnInstrumentStatus(&status);
    });
}

void TraderSession::PostRtnOrder(const CThostFtdcOrderField& order) {
    // Order and trade notices go through PostOrderTraffic, so HoldAnswer may delay them for the
    // response latency.
    PostOrderTraffic([order = order](CThostFtdcTraderSpi& spi) mutable { spi.OnRtnOrder(&order); });
}

void TraderSession::PostRtnTrade(const CThostFtdcTradeField& trade) {
    PostOrderTraffic([trade = trade](CThostFtdcTraderSpi& spi) mutable { spi.OnRtnTrade(&trade); });
}

void TraderSession::PostRspOrderInsert(const CThostFtdcInputOrderField& input,
                                       const CThostFtdcRspInfoField& info, int requestID) {
    PostOrderTraffic([input = input, info = info, requestID](CThostFtdcTraderSpi& spi) mutable {
        // The insert response is always a single callback flagged last.
        spi.OnRspOrderInsert(&input, &info, requestID, true);
    });
}

void TraderSession::PostErrRtnOrderInsert(const CThostFtdcInputOrderField& input,
                                          const CThostFtdcRspInfoField& info) {
    PostOrderTraffic([input = input, info = info](CThostFtdcTraderSpi& spi) mutable {
        spi.OnErrRtnOrderInsert(&input, &info);
    });
}

void TraderSession::PostRspOrderAction(const CThostFtdcInputOrderActionField& input,
                                       const CThostFtdcRspInfoField& info, int requestID) {
    PostOrderTraffic([input = input, info = info, requestID](CThostFtdcTraderSpi& spi) mutable {
        spi.OnRspOrderAction(&input, &info, requestID, true);
    });
}

void TraderSession::PostErrRtnOrderAction(const CThostFtdcOrderActionField& action,
                                          const CThostFtdcRspInfoField& info) {
    PostOrderTraffic([action = action, info = info](CThostFtdcTraderSpi& spi) mutable {
        spi.OnErrRtnOrderAction(&action, &info);
    });
}

}  // namespace ctpsim::detail
