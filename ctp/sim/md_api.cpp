// The simulated market-data API object.
//
// Requests run on the caller's thread under the world's lock and queue their answers; quotes
// come from the ticker thread, the control surface and bursts, all queued to this object's
// callback thread. Every snapshot is stamped (when stamps are on) just before it is handed
// to OnRtnDepthMarketData.
#include <string>
#include <utility>
#include <vector>

#include "burst.h"
#include "clock.h"
#include "entry_points.h"
#include "market.h"
#include "replay_job.h"
#include "rsp_info.h"
#include "session.h"
#include "text.h"

namespace ctpsim::detail {

// Serves the market-data side of the simulated front for an MdSession. Each request takes the
// world's lock, checks admission and any injected fault, updates the session, queues its answer
// through Post and records itself with RecordRequest. Answers and quotes run later on the
// session's callback thread and reach whatever spi is registered by then. When AutoQuotes is on, a
// new subscription to a known code gets its snapshot at once. Release and DestroyAtExit signal the
// latch that Join waits on, then stop the thread and delete the session.
CThostFtdcMdApi* NewMdApi() {
    return new MdSession();
}

// The spi is read when the task runs, not when it is queued. An answer queued before RegisterSpi
// still reaches a spi registered in time, and a task that finds none drops its answer. The acquire
// load pairs with RegisterSpi's release store.
template <class F>
void MdSession::Post(F&& f) {
    Thread.Post([this, f = std::forward<F>(f)]() mutable {
        if (CThostFtdcMdSpi* spi = spi_.load(std::memory_order_acquire)) f(*spi);
    });
}

// Handles requests the session does not serve. A closing world or an unconnected session gets
// kNotConnected and no callback. Otherwise the call returns 0 and queues an OnRspError that
// carries UnsupportedFunction's info as the last answer for nRequestID.
int MdSession::Refuse(int nRequestID) {
    World& w = TheWorld();
    auto lock = w.Lock();
    if (w.Closing || !Connected) return kNotConnected;
    Post([nRequestID](CThostFtdcMdSpi& spi) {
        CThostFtdcRspInfoField info = UnsupportedFunction();
        spi.OnRspError(&info, nRequestID, true);
    });
    return 0;
}

// The session leaves the world before the latch is signalled, so a Join that returns finds it
// already gone from the world. Whether the caller runs on this session's own callback thread is
// read before Stop. Only a caller on another thread deletes the session here; on the callback
// thread, deletion is left to the task handed to Stop.
void MdSession::Release() {
    LeaveWorld();
    latch_->Signal();
    const bool self = Thread.IsCurrent();
    Thread.Stop([this] { delete this; });
    if (!self) delete this;
}

// Same teardown as Release, without LeaveWorld.
void MdSession::DestroyAtExit() {
    latch_->Signal();
    const bool self = Thread.IsCurrent();
    Thread.Stop([this] { delete this; });
    if (!self) delete this;
}

void MdSession::Init() {
    World& w = TheWorld();
    auto lock = w.Lock();
    // Ignored while the world closes and once the session has a SessionID, which only a successful
    // login assigns.
    if (w.Closing || SessionID != 0) return;
    w.Mds.push_back(this);
    InitIn(w);
}

int MdSession::Join() {
    // The latch is held through a local copy because Release may delete this session while Join is
    // still waiting.
    const std::shared_ptr<ReleaseLatch> latch = latch_;
    latch->Wait();
    return 0;
}

const char* MdSession::GetTradingDay() {
    World& w = TheWorld();
    auto lock = w.Lock();
    // Copied into the session's own buffer under the lock; each call overwrites that buffer.
    CopyText(tradingDay_, w.TradingDay);
    return tradingDay_;
}

void MdSession::RegisterFront(char* pszFrontAddress) {
    // Only the first non-null address is kept.
    if (pszFrontAddress != nullptr && registeredFront_.empty()) registeredFront_ = pszFrontAddress;
}

void MdSession::RegisterSpi(CThostFtdcMdSpi* pSpi) {
    spi_.store(pSpi, std::memory_order_release);
}

void MdSession::PostConnected() {
    Post([](CThostFtdcMdSpi& spi) { spi.OnFrontConnected(); });
}

void MdSession::PostDisconnected(int reason) {
    Post([reason](CThostFtdcMdSpi& spi) { spi.OnFrontDisconnected(reason); });
}

int MdSession::ReqUserLogin(CThostFtdcReqUserLoginField* p, int nRequestID) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    World& w = TheWorld();
    auto lock = w.Lock();
    // A null request gets kNotConnected without calling Admit.
    const int rc = p ? Admit(w, RequestKind::MdUserLogin, false) : kNotConnected;
    if (rc == 0) {
        const int error = TakeFault(w.RejectNext, RequestKind::MdUserLogin);
        CThostFtdcRspUserLoginField r{};
        std::memcpy(r.BrokerID, p->BrokerID, sizeof r.BrokerID);
        std::memcpy(r.UserID, p->UserID, sizeof r.UserID);
        // With a fault, the answer echoes only BrokerID and UserID, and the session stays logged
        // out with SessionID 0.
        if (error == 0) {
            // The market-data front asks for no credentials.
            LoggedIn = true;
            SessionID = w.NextSessionID++;
            BrokerID = Text(p->BrokerID);
            UserID = Text(p->UserID);
            const orvalis::TimePoint now = orvalis::BeijingNow();
            CopyText(r.TradingDay, w.TradingDay);
            TimeText(now, r.LoginTime);
            CopyText(r.SystemName, "ctpsim");
            r.FrontID = FrontID;
            r.SessionID = SessionID;
            CopyText(r.SysVersion, ApiVersionText());
        }
        Post([r, info = RspInfoOf(error), nRequestID](CThostFtdcMdSpi& spi) mutable {
            spi.OnRspUserLogin(&r, &info, nRequestID, true);
        });
    }
    // Every call is recorded, refused ones included, with its return code.
    RecordRequest(w, RequestKind::MdUserLogin, nRequestID, FrontID, SessionID, entered, rc,
                  p ? RequestBody{*p} : RequestBody{});
    return rc;
}

int MdSession::SubscribeMarketData(char* ppInstrumentID[], int nCount) {
    return ChangeSubscription(ppInstrumentID, nCount, true);
}

int MdSession::UnSubscribeMarketData(char* ppInstrumentID[], int nCount) {
    return ChangeSubscription(ppInstrumentID, nCount, false);
}

int MdSession::ChangeSubscription(char* codes[], int count, bool subscribe) {
    const std::int64_t entered = orvalis::MonotonicNanos();
    const RequestKind kind =
        subscribe ? RequestKind::SubscribeMarketData : RequestKind::UnSubscribeMarketData;
    std::vector<std::string> list;
    // Codes are copied before the lock, each cut to the field's length minus one. A single null
    // entry invalidates the call: with three codes and codes[1] null, one code is listed and the
    // call returns kNotConnected.
    bool valid = codes != nullptr && count > 0;
    for (int i = 0; valid && i < count; ++i) {
        if (codes[i] == nullptr) {
            valid = false;
        } else {
            list.emplace_back(codes[i], strnlen(codes[i], sizeof(TThostFtdcInstrumentIDType) - 1));
        }
    }
    World& w = TheWorld();
    auto lock = w.Lock();
    const int rc = valid ? Admit(w, kind, true) : kNotConnected;
    if (rc == 0) {
        const int error = TakeFault(w.RejectNext, kind);
        std::vector<std::size_t> known;
        if (error == 0) {
            for (const std::string& code : list) {
                if (subscribe) {
                    // Only a code that is new to the set and known to the world earns a snapshot.
                    // Resubscribing brings answers but no fresh quote, and unknown codes are still
                    // kept and answered.
                    const bool fresh = Subscribed.insert(code).second;
                    const std::ptrdiff_t i = FindInstrument(w, code);
                    if (fresh && i >= 0) known.push_back(static_cast<std::size_t>(i));
                } else {
                    Subscribed.erase(code);
                }
            }
        }
        // Each code gets one answer with request ID 0 and the same error, and the last answer is
        // flagged. On a fault the set is unchanged, but every code is still answered.
        Post([this, list, error, subscribe](CThostFtdcMdSpi& spi) {
            CThostFtdcRspInfoField info = RspInfoOf(error);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (Thread.Stopping()) return;
                CThostFtdcSpecificInstrumentField code{};
                CopyText(code.InstrumentID, list[i]);
                const bool last = i + 1 == list.size();
                if (subscribe) {
                    spi.OnRspSubMarketData(&code, &info, 0, last);
                } else {
                    spi.OnRspUnSubMarketData(&code, &info, 0, last);
                }
            }
        });
        // An armed replay starts with the first subscription, after its answers.
        if (subscribe && error == 0) StartArmedReplay(w, *this);
        // A live front sends the current snapshot of a new subscription at once.
        if (w.AutoQuotes && !known.empty()) {
            const orvalis::TimePoint now = orvalis::BeijingNow();
            std::vector<CThostFtdcDepthMarketDataField> quotes(known.size());
            for (std::size_t i = 0; i < known.size(); ++i) {
                FillSnapshot(w, w.Instruments[known[i]], now, quotes[i]);
                // StaleFirstSnapshot makes these first quotes read 15:00:00.000 on the day before
                // now.
                if (w.StaleFirstSnapshot) {
                    // The previous session's close, as fronts replay it after a restart.
                    CopyText(quotes[i].UpdateTime, "15:00:00");
                    quotes[i].UpdateMillisec = 0;
                    DateText(now - orvalis::kDay, quotes[i].ActionDay);
                }
            }
            PostQuotes(std::move(quotes));
        }
    }
    // list is moved only here, after the answer task has taken its own copy.
    RecordRequest(w, kind, 0, FrontID, SessionID, entered, rc, RequestBody{std::move(list)});
    return rc;
}

void MdSession::PostQuotes(std::vector<CThostFtdcDepthMarketDataField> quotes) {
    Post([this, quotes = std::move(quotes)](CThostFtdcMdSpi& spi) mutable {
        // The stamp log is read once per batch, and each quote is stamped right before its
        // callback.
        StampLog* const stamps = g_quoteStamps.load(std::memory_order_acquire);
        for (CThostFtdcDepthMarketDataField& q : quotes) {
            if (Thread.Stopping()) return;
            if (stamps) stamps->Add(orvalis::MonotonicNanos());
            spi.OnRtnDepthMarketData(&q);
        }
    });
}

void MdSession::PostBurst(std::shared_ptr<BurstJob> job) {
    Post([this, job = std::move(job)](CThostFtdcMdSpi& spi) { job->Deliver(spi, Thread); });
}

}  // namespace ctpsim::detail
