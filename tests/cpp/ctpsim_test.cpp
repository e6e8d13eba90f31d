// The simulated CTP front, driven through the vendor API and its control surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"
#include "clock.h"
#include "ctpsim.h"
#include "gb18030_decoder.h"

namespace {

using namespace std::chrono_literals;

// Records are copied by value into std::variant and compared with memcmp, which needs trivially
// copyable types.
static_assert(std::is_trivially_copyable_v<CThostFtdcInstrumentField>);
static_assert(std::is_trivially_copyable_v<CThostFtdcInputOrderField>);
static_assert(std::is_trivially_copyable_v<CThostFtdcOrderField>);
static_assert(std::is_trivially_copyable_v<CThostFtdcTradeField>);
static_assert(std::is_trivially_copyable_v<CThostFtdcDepthMarketDataField>);
// These are the character-array lengths of the vendor's header. Put's N-1 limit and the fixed
// strings used in the tests rely on them.
static_assert(sizeof(TThostFtdcInstrumentIDType) == 81 && sizeof(TThostFtdcOrderRefType) == 13 &&
              sizeof(TThostFtdcOrderSysIDType) == 21 && sizeof(TThostFtdcExchangeIDType) == 9 &&
              sizeof(TThostFtdcBrokerIDType) == 11 && sizeof(TThostFtdcUserIDType) == 16 &&
              sizeof(TThostFtdcInvestorIDType) == 13 && sizeof(TThostFtdcPasswordType) == 41 &&
              sizeof(TThostFtdcAuthCodeType) == 17 && sizeof(TThostFtdcAppIDType) == 33);

constexpr const char* kFront = "tcp://127.0.0.1:41205";
constexpr const char* kMdFront = "tcp://127.0.0.1:41213";
// The ErrorID recorded when a callback's info pointer is null, so that "no response info" can be
// told apart from an ErrorID of 0 sent by the front.
constexpr int kNoInfo = -999;

// Clears the whole array first, then copies at most N-1 bytes. A longer text is cut, and the tail
// is always zero, which lets RecordsEveryRequestWithItsRecord compare a sent record with memcmp.
template <std::size_t N>
void Put(char (&dst)[N], std::string_view src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// ---- Recording SPIs ----------------------------------------------------------------------

using Record = std::variant<std::monostate, int, CThostFtdcRspAuthenticateField,
                            CThostFtdcRspUserLoginField, CThostFtdcSettlementInfoConfirmField,
                            CThostFtdcInstrumentField, CThostFtdcInvestorPositionField,
                            CThostFtdcInputOrderField, CThostFtdcInputOrderActionField,
                            CThostFtdcOrderField, CThostFtdcTradeField, CThostFtdcOrderActionField,
                            CThostFtdcSpecificInstrumentField, CThostFtdcDepthMarketDataField,
                            CThostFtdcTradingAccountField, CThostFtdcInstrumentStatusField,
                            CThostFtdcInstrumentMarginRateField,
                            CThostFtdcInstrumentCommissionRateField,
                            CThostFtdcInvestorPositionDetailField, CThostFtdcSettlementInfoField>;

// One callback as recorded. Rec holds a copy of the record, monostate for a null record pointer,
// or the int reason of a disconnection.
struct Event {
    std::string Name;
    Record Rec;
    int ErrorID = kNoInfo;  // kNoInfo: no response info
    std::string ErrorMsg;   // the bytes the front sent
    bool Last = false;
    int RequestID = 0;
    // Thread and At are taken inside the callback, so tests can check which thread answered and
    // when.
    std::thread::id Thread;
    std::int64_t At = 0;  // monotonic ns
};

// The callbacks of one API object, in arrival order, with waits that end at a deadline.
class EventLog {
  public:
    // Called on the API's callback thread. The event is built outside the lock, appended under it,
    // and waiters are woken after unlocking.
    void Add(std::string name, Record rec = {}, int errorID = kNoInfo, bool last = false,
             int requestID = 0, std::string errorMsg = {}) {
        Event e;
        e.Name = std::move(name);
        e.Rec = std::move(rec);
        e.ErrorID = errorID;
        e.ErrorMsg = std::move(errorMsg);
        e.Last = last;
        e.RequestID = requestID;
        e.Thread = std::this_thread::get_id();
        e.At = orvalis::MonotonicNanos();
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
    }

    // Copies *p into the variant when p is non-null, so T must be one of Record's alternatives.
    // ErrorMsg keeps the front's raw bytes, cut at the first zero, or at the end of the field when
    // it has none.
    template <class T>
    void AddRsp(const char* name, T* p, CThostFtdcRspInfoField* info, int id, bool last) {
        Add(name, p ? Record{*p} : Record{}, info ? info->ErrorID : kNoInfo, last, id,
            info ? std::string(info->ErrorMsg, ::strnlen(info->ErrorMsg, sizeof info->ErrorMsg))
                 : std::string());
    }

    // Returns a copy taken under the lock. The helpers below filter that copy, so none of them
    // holds the lock while the caller works with the result.
    std::vector<Event> All() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<Event> Named(std::string_view name) const {
        std::vector<Event> out;
        for (Event& e : All()) {
            if (e.Name == name) out.push_back(std::move(e));
        }
        return out;
    }

    // Events whose Rec holds another type are skipped, such as the empty answer of a query with no
    // records, so the result can be shorter than Count(name).
    template <class T>
    std::vector<T> Records(std::string_view name) const {
        std::vector<T> out;
        for (const Event& e : Named(name)) {
            if (const T* r = std::get_if<T>(&e.Rec)) out.push_back(*r);
        }
        return out;
    }

    std::size_t Count(std::string_view name) const { return Named(name).size(); }

    // done runs with the mutex held, on the live vector. It must read the vector it is given and
    // never call All, Named or Count, which lock the same non-recursive mutex. Returns done's
    // value at the deadline.
    bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& done,
                   std::chrono::milliseconds limit = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }

    // True once at least n events of that name are logged. Callers pass the count seen before plus
    // one to wait for the next answer.
    bool WaitCount(std::string_view name, std::size_t n,
                   std::chrono::milliseconds limit = 5s) const {
        return WaitUntil(
            [&](const std::vector<Event>& es) {
                return static_cast<std::size_t>(std::count_if(
                           es.begin(), es.end(), [&](const Event& e) { return e.Name == name; })) >=
                       n;
            },
            limit);
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

// Records every trading callback under a fixed name. Tests find answers by these names, so a
// renamed string leaves their waits running to the deadline.
class TraderSpy : public CThostFtdcTraderSpi, public EventLog {
  public:
    void OnFrontConnected() override { Add("Connected"); }
    void OnFrontDisconnected(int reason) override { Add("Disconnected", Record{reason}); }
    void OnRspAuthenticate(CThostFtdcRspAuthenticateField* p, CThostFtdcRspInfoField* i, int id,
                           bool last) override {
        AddRsp("RspAuthenticate", p, i, id, last);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField* p, CThostFtdcRspInfoField* i, int id,
                        bool last) override {
        AddRsp("RspUserLogin", p, i, id, last);
    }
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* p,
                                    CThostFtdcRspInfoField* i, int id, bool last) override {
        AddRsp("RspSettlementInfoConfirm", p, i, id, last);
    }
    void OnRspQryInstrument(CThostFtdcInstrumentField* p, CThostFtdcRspInfoField* i, int id,
                            bool last) override {
        AddRsp("RspQryInstrument", p, i, id, last);
        // Runs after the record is logged and on the callback thread, so a test can act in the
        // middle of an answer, for example by disconnecting or by sending another query.
        if (onInstrument) onInstrument(last);
    }
    void OnRspQryOrder(CThostFtdcOrderField* p, CThostFtdcRspInfoField* i, int id,
                       bool last) override {
        AddRsp("RspQryOrder", p, i, id, last);
    }
    void OnRspQryTrade(CThostFtdcTradeField* p, CThostFtdcRspInfoField* i, int id,
                       bool last) override {
        AddRsp("RspQryTrade", p, i, id, last);
    }
    void OnRspQryTradingAccount(CThostFtdcTradingAccountField* p, CThostFtdcRspInfoField* i, int id,
                                bool last) override {
        AddRsp("RspQryTradingAccount", p, i, id, last);
    }
    void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* p, CThostFtdcRspInfoField* i,
                                 int id, bool last) override {
        AddRsp("RspQryDepthMarketData", p, i, id, last);
    }
    void OnRspQryInstrumentMarginRate(CThostFtdcInstrumentMarginRateField* p,
                                      CThostFtdcRspInfoField* i, int id, bool last) override {
        AddRsp("RspQryInstrumentMarginRate", p, i, id, last);
    }
    void OnRspQryInstrumentCommissionRate(CThostFtdcInstrumentCommissionRateField* p,
                                          CThostFtdcRspInfoField* i, int id, bool last) override {
        AddRsp("RspQryInstrumentCommissionRate", p, i, id, last);
    }
    void OnRspQryInvestorPositionDetail(CThostFtdcInvestorPositionDetailField* p,
                                        CThostFtdcRspInfoField* i, int id, bool last) override {
        AddRsp("RspQryInvestorPositionDetail", p, i, id, last);
    }
    void OnRspQrySettlementInfo(CThostFtdcSettlementInfoField* p, CThostFtdcRspInfoField* i,
                                int id, bool last) override {
        AddRsp("RspQrySettlementInfo", p, i, id, last);
    }
    void OnRspError(CThostFtdcRspInfoField* i, int id, bool last) override {
        // The null int* only picks a template argument; the event gets no record.
        AddRsp("RspError", static_cast<int*>(nullptr), i, id, last);
    }
    void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* p) override {
        AddRsp("RtnInstrumentStatus", p, nullptr, 0, false);
    }
    // Runs inside each instrument-answer callback, with its last flag.
    std::function<void(bool)> onInstrument;
    void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* p, CThostFtdcRspInfoField* i,
                                  int id, bool last) override {
        AddRsp("RspQryInvestorPosition", p, i, id, last);
    }
    void OnRspOrderInsert(CThostFtdcInputOrderField* p, CThostFtdcRspInfoField* i, int id,
                          bool last) override {
        AddRsp("RspOrderInsert", p, i, id, last);
    }
    void OnRspOrderAction(CThostFtdcInputOrderActionField* p, CThostFtdcRspInfoField* i, int id,
                          bool last) override {
        AddRsp("RspOrderAction", p, i, id, last);
    }
    void OnRtnOrder(CThostFtdcOrderField* p) override { AddRsp("RtnOrder", p, nullptr, 0, false); }
    void OnRtnTrade(CThostFtdcTradeField* p) override { AddRsp("RtnTrade", p, nullptr, 0, false); }
    void OnErrRtnOrderInsert(CThostFtdcInputOrderField* p, CThostFtdcRspInfoField* i) override {
        AddRsp("ErrRtnOrderInsert", p, i, 0, false);
    }
    void OnErrRtnOrderAction(CThostFtdcOrderActionField* p, CThostFtdcRspInfoField* i) override {
        AddRsp("ErrRtnOrderAction", p, i, 0, false);
    }

    // The order returns of one OrderRef of one session, in order.
    std::vector<CThostFtdcOrderField> OrdersOf(const std::string& ref, int session = 0) const {
        // OrderRef is compared as a C string. Session 0 takes the returns of every session, which
        // matters when several sessions of one account see the same ref.
        std::vector<CThostFtdcOrderField> out;
        for (const auto& o : Records<CThostFtdcOrderField>("RtnOrder")) {
            if (ref == o.OrderRef && (session == 0 || o.SessionID == session)) out.push_back(o);
        }
        return out;
    }

    // Waits until the order of this ref reached one of `statuses`.
    bool WaitOrder(const std::string& ref, std::string_view statuses) const {
        // Scans the whole log on each wake. It returns true once any order record with this ref
        // reached one of the listed statuses, whatever came after it and whichever session sent
        // it. Order records of query answers count too.
        return WaitUntil([&](const std::vector<Event>& es) {
            for (const Event& e : es) {
                const auto* o = std::get_if<CThostFtdcOrderField>(&e.Rec);
                if (o && ref == o->OrderRef &&
                    statuses.find(o->OrderStatus) != std::string_view::npos) {
                    return true;
                }
            }
            return false;
        });
    }
};

// Records the market-data callbacks; snapshots are logged under the name Quote.
class MdSpy : public CThostFtdcMdSpi, public EventLog {
  public:
    void OnFrontConnected() override { Add("Connected"); }
    void OnFrontDisconnected(int reason) override { Add("Disconnected", Record{reason}); }
    void OnRspUserLogin(CThostFtdcRspUserLoginField* p, CThostFtdcRspInfoField* i, int id,
                        bool last) override {
        AddRsp("RspUserLogin", p, i, id, last);
    }
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* p, CThostFtdcRspInfoField* i, int id,
                            bool last) override {
        AddRsp("RspSubMarketData", p, i, id, last);
    }
    void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* p, CThostFtdcRspInfoField* i,
                              int id, bool last) override {
        AddRsp("RspUnSubMarketData", p, i, id, last);
    }
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* p) override {
        AddRsp("Quote", p, nullptr, 0, false);
    }
};

// ---- API object owners -------------------------------------------------------------------

// The exchange a listed code trades at, as a client fills ExchangeID; "" for an unknown code.
std::string ExchangeOf(std::string_view code) {
    // Looks in the current instrument list, not the default one, so it follows SetInstruments.
    for (const CThostFtdcInstrumentField& f : ctpsim::GetInstruments()) {
        if (code == f.InstrumentID) return f.ExchangeID;
    }
    return "";
}

// A plain limit order of the default account: speculation, immediate trigger, minimum volume 1.
// OrderRef is left empty so that Trader::Insert numbers it.
CThostFtdcInputOrderField NewOrder(std::string_view code, char direction, char offset, double price,
                                   int volume, char time = THOST_FTDC_TC_GFD,
                                   char volumeCondition = THOST_FTDC_VC_AV) {
    CThostFtdcInputOrderField o{};
    Put(o.BrokerID, ctpsim::kDefaultBrokerID);
    Put(o.InvestorID, ctpsim::kDefaultUserID);
    Put(o.InstrumentID, code);
    Put(o.ExchangeID, ExchangeOf(code));
    o.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    o.Direction = direction;
    o.CombOffsetFlag[0] = offset;
    o.CombHedgeFlag[0] = THOST_FTDC_HF_Speculation;
    o.LimitPrice = price;
    o.VolumeTotalOriginal = volume;
    o.TimeCondition = time;
    o.VolumeCondition = volumeCondition;
    o.MinVolume = 1;
    o.ContingentCondition = THOST_FTDC_CC_Immediately;
    o.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    return o;
}

class Trader {
  public:
    // front_ owns the address, because RegisterFront takes char*. Init only starts the connection,
    // and Login waits for OnFrontConnected before it sends anything.
    explicit Trader(std::string front = kFront) : front_(std::move(front)) {
        api = CThostFtdcTraderApi::CreateFtdcTraderApi("", true);
        api->RegisterSpi(&spy);
        api->RegisterFront(front_.data());
        api->SubscribePrivateTopic(THOST_TERT_QUICK);
        api->Init();
    }
    ~Trader() { Release(); }
    Trader(const Trader&) = delete;
    Trader& operator=(const Trader&) = delete;

    // Safe to call twice: the destructor calls it again after a test has released early.
    void Release() {
        if (api) api->Release();
        api = nullptr;
    }

    // Authenticates, logs in and, unless told otherwise, confirms the settlement statement.
    bool Login(std::string_view broker = ctpsim::kDefaultBrokerID,
               std::string_view user = ctpsim::kDefaultUserID, bool confirm = true) {
        // The counts taken first let Login run again on the same object: each wait is for one
        // answer more than already seen. Connected is waited for only when none was ever seen, so
        // after a reconnection the caller waits for the new one itself. The authentication's
        // ErrorID is not checked; the login's is.
        const std::size_t connects = spy.Count("Connected"), auths = spy.Count("RspAuthenticate"),
                          logins = spy.Count("RspUserLogin"),
                          confirms = spy.Count("RspSettlementInfoConfirm");
        if (connects == 0 && !spy.WaitCount("Connected", 1)) return false;
        CThostFtdcReqAuthenticateField a{};
        Put(a.BrokerID, broker);
        Put(a.UserID, user);
        Put(a.AppID, "orvalis_test");
        Put(a.AuthCode, "0000000000000000");
        if (api->ReqAuthenticate(&a, ++requestID) != 0 ||
            !spy.WaitCount("RspAuthenticate", auths + 1)) {
            return false;
        }
        CThostFtdcReqUserLoginField l{};
        Put(l.BrokerID, broker);
        Put(l.UserID, user);
        Put(l.Password, "secret");
        if (api->ReqUserLogin(&l, ++requestID) != 0 || !spy.WaitCount("RspUserLogin", logins + 1)) {
            return false;
        }
        // frontID and sessionID are kept for CancelByRef, which names orders by front, session and
        // ref.
        if (spy.Named("RspUserLogin").back().ErrorID != 0) return false;
        const auto login = spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin").back();
        frontID = login.FrontID;
        sessionID = login.SessionID;
        // With confirm false the session stays unconfirmed, and the front then refuses its orders
        // with kErrSettlementNotConfirmed.
        if (!confirm) return true;
        CThostFtdcSettlementInfoConfirmField c{};
        Put(c.BrokerID, broker);
        Put(c.InvestorID, user);
        return api->ReqSettlementInfoConfirm(&c, ++requestID) == 0 &&
               spy.WaitCount("RspSettlementInfoConfirm", confirms + 1) &&
               spy.Named("RspSettlementInfoConfirm").back().ErrorID == 0;
    }

    // Sends the order, giving it the next OrderRef when it has none.
    int Insert(CThostFtdcInputOrderField& o) {
        // The ref is written into the caller's record before the request goes out, even when the
        // call then fails, so the caller can read it back. nextRef only moves when a ref is
        // assigned here.
        if (o.OrderRef[0] == 0) Put(o.OrderRef, std::to_string(++nextRef));
        return api->ReqOrderInsert(&o, ++requestID);
    }

    // `exchange`: the ExchangeID sent; by default the code's.
    int CancelByRef(std::string_view code, std::string_view ref,
                    std::optional<std::string_view> exchange = std::nullopt) {
        // With no exchange given, the code's exchange is sent; an explicit "" sends an empty
        // ExchangeID.
        CThostFtdcInputOrderActionField a{};
        Put(a.BrokerID, ctpsim::kDefaultBrokerID);
        Put(a.InvestorID, ctpsim::kDefaultUserID);
        Put(a.InstrumentID, code);
        Put(a.ExchangeID, exchange ? std::string(*exchange) : ExchangeOf(code));
        Put(a.OrderRef, ref);
        a.FrontID = frontID;
        a.SessionID = sessionID;
        a.ActionFlag = THOST_FTDC_AF_Delete;
        return api->ReqOrderAction(&a, ++requestID);
    }

    // Names the order by exchange and OrderSysID only; no front, session or ref is sent.
    int CancelBySysID(std::string_view exchange, std::string_view sysID) {
        CThostFtdcInputOrderActionField a{};
        Put(a.BrokerID, ctpsim::kDefaultBrokerID);
        Put(a.InvestorID, ctpsim::kDefaultUserID);
        Put(a.ExchangeID, exchange);
        Put(a.OrderSysID, sysID);
        a.ActionFlag = THOST_FTDC_AF_Delete;
        return api->ReqOrderAction(&a, ++requestID);
    }

    TraderSpy spy;
    CThostFtdcTraderApi* api = nullptr;
    int requestID = 0;
    int nextRef = 0;
    int frontID = 0;
    int sessionID = 0;

  private:
    std::string front_;
};

class Md {
  public:
    // With spi null the object reports to its own spy; a test that passes its own SPI leaves spy
    // empty.
    explicit Md(CThostFtdcMdSpi* spi = nullptr, std::string front = kMdFront)
        : front_(std::move(front)) {
        api = CThostFtdcMdApi::CreateFtdcMdApi("", false, false, true);
        api->RegisterSpi(spi ? spi : &spy);
        api->RegisterFront(front_.data());
        api->Init();
    }
    ~Md() { Release(); }
    Md(const Md&) = delete;
    Md& operator=(const Md&) = delete;

    void Release() {
        if (api) api->Release();
        api = nullptr;
    }

    // Sends an all-zero login with request id 0, which the simulated market-data front accepts.
    int Login() {
        CThostFtdcReqUserLoginField l{};
        return api->ReqUserLogin(&l, 0);
    }

    // codes is taken by value, so the char pointers handed to SubscribeMarketData stay valid until
    // the call returns.
    int Subscribe(std::vector<std::string> codes) {
        std::vector<char*> ptrs;
        for (std::string& c : codes) ptrs.push_back(c.data());
        return api->SubscribeMarketData(ptrs.data(), static_cast<int>(ptrs.size()));
    }

    MdSpy spy;
    CThostFtdcMdApi* api = nullptr;

  private:
    std::string front_;
};

// Only the code is set; every other field keeps QuoteUpdate's default.
ctpsim::QuoteUpdate QuoteOf(const std::string& code) {
    ctpsim::QuoteUpdate u;
    u.InstrumentID = code;
    return u;
}

// The front's GB18030 text as UTF-8, to compare with the vendor's words written plainly.
std::string Utf8(std::string_view gb18030) {
    // Three output bytes per input byte plus one; the string is then cut to the length Decode
    // reports written.
    orvalis::Gb18030Decoder decoder;
    std::string out(3 * gb18030.size() + 1, '\0');  // three UTF-8 bytes at most per byte
    out.resize(decoder.Decode(gb18030, out.data(), out.size()));
    return out;
}

// Waits for a condition the test cannot be told about.
bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 5s) {
    // Polls once a millisecond, for state that no callback announces, such as atomics set by a
    // test's own SPI.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The first listed month of a product.
std::string CodeOf(std::string_view exchange, std::string_view product) {
    // Searches the default list, so it names the same code even after SetInstruments; "" when the
    // product is not there.
    for (const auto& f : ctpsim::DefaultInstruments()) {
        if (exchange == f.ExchangeID && product == f.ProductID) return f.InstrumentID;
    }
    return "";
}

// When the code is not held, returns a record built from the code alone, so a test can read its
// counts without first checking that it exists.
ctpsim::AccountPosition PositionIn(const std::string& code) {
    for (const auto& p : ctpsim::GetPositions()) {
        if (p.InstrumentID == code) return p;
    }
    return {code};
}

class CtpSim : public ::testing::Test {
  protected:
    // The simulator is process-wide, so it is reset before and after each test. Automatic quotes
    // and query pacing stay off unless a test turns them on, so quotes arrive and queries are
    // refused only when a test arranges it.
    void SetUp() override {
        ctpsim::Reset();
        ctpsim::SetAutoQuotes(false);
        ctpsim::SetQueryFlowControl(false);  // on in the tests of flow control
        // rb and m are the first listed months of these products; the tests below use them
        // throughout.
        rb = CodeOf("SHFE", "rb");
        m = CodeOf("DCE", "m");
        ctpsim::SetPreSettlementPrice(rb, 3000);  // bid 3000, ask 3001, limits 2790..3210
        ctpsim::SetPreSettlementPrice(m, 2900);
    }
    void TearDown() override { ctpsim::Reset(); }

    std::string rb, m;
};

// ---- Session start -----------------------------------------------------------------------

TEST_F(CtpSim, LoginChainAnswersOnTheObjectsOwnThread) {
    // The version string and the trading day are process settings, read statically, before any API
    // object exists.
    EXPECT_STREQ(CThostFtdcTraderApi::GetApiVersion(), ctpsim::kDefaultApiVersion);
    ctpsim::SetApiVersion("sim-test 2.1");
    EXPECT_STREQ(CThostFtdcTraderApi::GetApiVersion(), "sim-test 2.1");
    EXPECT_STREQ(CThostFtdcMdApi::GetApiVersion(), "sim-test 2.1");
    EXPECT_EQ(ctpsim::GetTradingDay(),
              orvalis::FormatDate(orvalis::TradingDayOf(orvalis::BeijingNow())));
    ctpsim::SetTradingDay("20260105");

    Trader t;
    ASSERT_TRUE(t.spy.WaitCount("Connected", 1));
    // Nothing but authentication and login before the login.
    auto order = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3000, 1);
    // Connected but not logged in: orders and queries are refused locally with kNotConnected. A
    // login is accepted, but answered with kErrNotAuthenticated, because no authentication came
    // first.
    EXPECT_EQ(t.Insert(order), ctpsim::kNotConnected);
    CThostFtdcQryInstrumentField q{};
    EXPECT_EQ(t.api->ReqQryInstrument(&q, 1), ctpsim::kNotConnected);
    CThostFtdcReqUserLoginField early{};
    ASSERT_EQ(t.api->ReqUserLogin(&early, 1), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspUserLogin", 1));
    EXPECT_EQ(t.spy.Named("RspUserLogin")[0].ErrorID, ctpsim::kErrNotAuthenticated);

    // Authentication and login without the confirmation. The login answer carries the day set
    // above, and so does the API's own GetTradingDay.
    ASSERT_TRUE(t.Login("4040", "u1", /*confirm=*/false));
    const auto login = t.spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin").back();
    EXPECT_STREQ(login.TradingDay, "20260105");
    EXPECT_STREQ(t.api->GetTradingDay(), "20260105");
    const auto sessions = ctpsim::Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].FrontID, login.FrontID);
    EXPECT_EQ(sessions[0].SessionID, login.SessionID);
    EXPECT_TRUE(sessions[0].LoggedIn);
    EXPECT_EQ(sessions[0].UserID, "u1");

    // Orders wait for the settlement confirmation.
    auto unconfirmed = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3000, 1);
    // Accepted as a request (0) but answered with kErrSettlementNotConfirmed.
    ASSERT_EQ(t.Insert(unconfirmed), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspOrderInsert", 1));
    EXPECT_EQ(t.spy.Named("RspOrderInsert")[0].ErrorID, ctpsim::kErrSettlementNotConfirmed);

    // An empty confirmation record is enough; its answer echoes request id 9.
    CThostFtdcSettlementInfoConfirmField c{};
    ASSERT_EQ(t.api->ReqSettlementInfoConfirm(&c, 9), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspSettlementInfoConfirm", 1));
    EXPECT_EQ(t.spy.Named("RspSettlementInfoConfirm")[0].RequestID, 9);

    // Every callback so far came on one thread, and that thread is not the test's.
    std::set<std::thread::id> threads;
    for (const Event& e : t.spy.All()) threads.insert(e.Thread);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Two trading sessions of the same account and one market-data session each get their own
// (FrontID, SessionID) pair; the set would shrink if any two repeated.
TEST_F(CtpSim, SessionsGetDistinctIdentities) {
    Trader a, b;
    Md md;
    ASSERT_TRUE(a.Login());
    ASSERT_TRUE(b.Login());
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    const auto mdLogin = md.spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin")[0];
    std::set<std::pair<int, int>> ids{
        {a.frontID, a.sessionID}, {b.frontID, b.sessionID}, {mdLogin.FrontID, mdLogin.SessionID}};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ctpsim::Sessions().size(), 3u);
}

// ---- Queries -----------------------------------------------------------------------------

TEST_F(CtpSim, DefaultInstrumentsCarryTheExchangesTicksAndMultipliers) {
    // Checks how wide the default list is, then every listed month of the sampled products: tick,
    // multiplier, code length, and a market one tick wide inside its price limits.
    const auto all = ctpsim::GetInstruments();
    EXPECT_GE(all.size(), 200u);
    std::map<std::string, int> perExchange;
    for (const auto& f : all) ++perExchange[f.ExchangeID];
    for (const char* x : {"CFFEX", "CZCE", "DCE", "GFEX", "INE", "SHFE"}) {
        EXPECT_GE(perExchange[x], 3) << x;
    }
    struct Case {
        const char* exchange;
        const char* product;
        double tick;
        int multiplier;
    };
    const Case cases[] = {
        {"SHFE", "rb", 1, 10},  {"SHFE", "cu", 10, 5},     {"SHFE", "au", 0.02, 1000},
        {"SHFE", "ag", 1, 15},  {"INE", "sc", 0.1, 1000},  {"DCE", "m", 1, 10},
        {"DCE", "i", 0.5, 100}, {"CZCE", "CF", 5, 5},      {"CZCE", "MA", 1, 10},
        {"CZCE", "SR", 1, 10},  {"CFFEX", "IF", 0.2, 300}, {"CFFEX", "T", 0.005, 10000},
        {"GFEX", "si", 5, 5},   {"GFEX", "lc", 50, 1}};
    for (const Case& c : cases) {
        int months = 0;
        for (const auto& f : all) {
            if (std::string_view(f.ExchangeID) != c.exchange ||
                std::string_view(f.ProductID) != c.product) {
                continue;
            }
            ++months;
            EXPECT_DOUBLE_EQ(f.PriceTick, c.tick) << f.InstrumentID;
            EXPECT_EQ(f.VolumeMultiple, c.multiplier) << f.InstrumentID;
            // CZCE codes carry one year digit, the others two: SR605, rb2605, IF2601.
            const std::size_t digits = std::string_view(c.exchange) == "CZCE" ? 3 : 4;
            EXPECT_EQ(std::strlen(f.InstrumentID), std::strlen(c.product) + digits)
                << f.InstrumentID;
            const ctpsim::MarketState s = ctpsim::GetMarket(f.InstrumentID);
            EXPECT_GT(s.PreSettlementPrice, 0);
            // The relative tolerance lets ticks such as 0.005 pass despite floating-point rounding
            // in the subtraction.
            EXPECT_NEAR(s.AskPrice1 - s.BidPrice1, c.tick, c.tick * 1e-6) << f.InstrumentID;
            EXPECT_LT(s.LowerLimitPrice, s.BidPrice1);
            EXPECT_GT(s.UpperLimitPrice, s.AskPrice1);
        }
        EXPECT_GE(months, 3) << c.product;
    }
}

// A query for all instruments gets one callback per instrument under request id 41, with Last set
// only on the final one.
TEST_F(CtpSim, InstrumentQueryAnswersOneCallbackPerRecord) {
    Trader t;
    ASSERT_TRUE(t.Login());
    const std::size_t expected = ctpsim::GetInstruments().size();
    CThostFtdcQryInstrumentField all{};
    ASSERT_EQ(t.api->ReqQryInstrument(&all, 41), 0);
    // Waiting for the Last flag rather than for a count shows that the answer is complete.
    ASSERT_TRUE(t.spy.WaitUntil([](const std::vector<Event>& es) {
        return std::any_of(es.begin(), es.end(),
                           [](const Event& e) { return e.Name == "RspQryInstrument" && e.Last; });
    }));
    auto answers = t.spy.Named("RspQryInstrument");
    ASSERT_EQ(answers.size(), expected);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].Last, i + 1 == answers.size());
        EXPECT_EQ(answers[i].RequestID, 41);
        EXPECT_TRUE(std::holds_alternative<CThostFtdcInstrumentField>(answers[i].Rec));
    }

    // An ExchangeID filter. Every answer after the first query's must be GFEX, and their number is
    // worked out from the same list.
    CThostFtdcQryInstrumentField gfex{};
    Put(gfex.ExchangeID, "GFEX");
    ASSERT_EQ(t.api->ReqQryInstrument(&gfex, 42), 0);
    const auto listed = ctpsim::GetInstruments();
    const std::size_t gfexCount =
        static_cast<std::size_t>(std::count_if(listed.begin(), listed.end(), [](const auto& f) {
            return std::string_view(f.ExchangeID) == "GFEX";
        }));
    ASSERT_TRUE(t.spy.WaitCount("RspQryInstrument", expected + gfexCount));
    answers = t.spy.Named("RspQryInstrument");
    EXPECT_TRUE(answers.back().Last);
    for (std::size_t i = expected; i < answers.size(); ++i) {
        EXPECT_STREQ(std::get<CThostFtdcInstrumentField>(answers[i].Rec).ExchangeID, "GFEX");
    }

    // With an empty list the query still gets exactly one callback, with no record and Last set.
    // The wait checks the newest event, since Last answers of the earlier queries are already
    // logged.
    ctpsim::SetInstruments({});
    ASSERT_EQ(t.api->ReqQryInstrument(&all, 43), 0);
    ASSERT_TRUE(t.spy.WaitUntil([](const std::vector<Event>& es) {
        return es.back().Name == "RspQryInstrument" && es.back().RequestID == 43;
    }));
    const Event empty = t.spy.Named("RspQryInstrument").back();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.Rec));
    EXPECT_TRUE(empty.Last);
}

// The setups read {code, long, long today, short, short today}. rb's 5 long with 2 today becomes
// two long records, today 2 and older 3. sc's 3 short, all today, is one record. m's 4 short with
// 1 today is one record on DCE, dated today. That makes four records, with Last on the fourth.
TEST_F(CtpSim, PositionQueryAnswersInTheBrokersShape) {
    const std::string sc = CodeOf("INE", "sc");
    ctpsim::SetPosition("", "", {rb, 5, 2, 0, 0});  // SHFE: today's and older lots apart
    ctpsim::SetPosition("", "", {sc, 0, 0, 3, 3});  // INE, only today's lots
    ctpsim::SetPosition("", "", {m, 0, 0, 4, 1});   // DCE: one record per direction
    Trader t;
    ASSERT_TRUE(t.Login());
    CThostFtdcQryInvestorPositionField q{};
    ASSERT_EQ(t.api->ReqQryInvestorPosition(&q, 7), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryInvestorPosition", 4));
    const auto answers = t.spy.Named("RspQryInvestorPosition");
    ASSERT_EQ(answers.size(), 4u);
    struct Shape {
        std::string code;
        char direction, date;
        int position, today;
    };
    std::vector<Shape> got;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].Last, i == 3);
        const auto& p = std::get<CThostFtdcInvestorPositionField>(answers[i].Rec);
        got.push_back(
            {p.InstrumentID, p.PosiDirection, p.PositionDate, p.Position, p.TodayPosition});
    }
    // Direction '2' is long and '3' short; date '1' is today and '2' older, as the setups above
    // produce them. The order of the records is not checked.
    const std::vector<Shape> want{
        {m, '3', '1', 4, 1}, {rb, '2', '1', 2, 2}, {rb, '2', '2', 3, 0}, {sc, '3', '1', 3, 3}};
    for (const Shape& w : want) {
        EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                                [&](const Shape& g) {
                                    return g.code == w.code && g.direction == w.direction &&
                                           g.date == w.date && g.position == w.position &&
                                           g.today == w.today;
                                }))
            << w.code << " " << w.direction << w.date;
    }

    // An account with nothing held gets one callback with no record.
    Trader empty;
    ASSERT_TRUE(empty.Login("1111", "nobody"));
    ASSERT_EQ(empty.api->ReqQryInvestorPosition(&q, 8), 0);
    ASSERT_TRUE(empty.spy.WaitCount("RspQryInvestorPosition", 1));
    const Event none = empty.spy.Named("RspQryInvestorPosition")[0];
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.Rec));
    EXPECT_TRUE(none.Last);
}

// ---- Orders ------------------------------------------------------------------------------

TEST_F(CtpSim, RefusesBadOrdersWithTheirErrorIDs) {
    // rb held long 3, of which 1 today and 2 older; the close cases below are measured against
    // these lots.
    ctpsim::SetPosition("", "", {rb, 3, 1, 0, 0});  // SHFE: 1 today, 2 older
    Trader t;
    ASSERT_TRUE(t.Login());
    struct Case {
        const char* what;
        std::function<void(CThostFtdcInputOrderField&)> change;
        int errorID;
    };
    const std::string mm = m;
    // Each case changes one field of a plain one-lot buy of rb at 3000, and names the ErrorID the
    // front must refuse it with.
    const Case cases[] = {
        {"unknown instrument", [](auto& o) { Put(o.InstrumentID, "zz9999"); },
         ctpsim::kErrInstrumentNotFound},
        {"no ExchangeID", [](auto& o) { Put(o.ExchangeID, ""); }, ctpsim::kErrExchangeIDMissing},
        {"another exchange's ExchangeID", [](auto& o) { Put(o.ExchangeID, "DCE"); },
         ctpsim::kErrInstrumentNotFound},
        {"zero volume", [](auto& o) { o.VolumeTotalOriginal = 0; }, ctpsim::kErrBadOrderField},
        {"negative volume", [](auto& o) { o.VolumeTotalOriginal = -2; }, ctpsim::kErrBadOrderField},
        {"volume above the maximum", [](auto& o) { o.VolumeTotalOriginal = 1001; },
         ctpsim::kErrBadOrderField},
        {"unknown direction", [](auto& o) { o.Direction = '7'; }, ctpsim::kErrBadOrderField},
        {"forced close flag", [](auto& o) { o.CombOffsetFlag[0] = THOST_FTDC_OF_ForceClose; },
         ctpsim::kErrBadOrderField},
        {"market price type", [](auto& o) { o.OrderPriceType = THOST_FTDC_OPT_AnyPrice; },
         ctpsim::kErrBadOrderField},
        {"GFD with complete volume", [](auto& o) { o.VolumeCondition = THOST_FTDC_VC_CV; },
         ctpsim::kErrBadOrderField},
        {"price off the tick", [](auto& o) { o.LimitPrice = 3000.5; }, ctpsim::kErrPriceOffTick},
        {"close on DCE without position",
         [&](auto& o) {
             // m on DCE, with the exchange set to match. Nothing of m is held, so any close fails.
             Put(o.InstrumentID, mm);
             Put(o.ExchangeID, "DCE");
             o.LimitPrice = 2900;
             o.Direction = THOST_FTDC_D_Sell;
             o.CombOffsetFlag[0] = THOST_FTDC_OF_Close;
         },
         ctpsim::kErrCloseExceedsPosition},
        {"close-today beyond today's lots",
         [](auto& o) {
             // Only 1 lot is today's, so closing 2 today exceeds it.
             o.Direction = THOST_FTDC_D_Sell;
             o.CombOffsetFlag[0] = THOST_FTDC_OF_CloseToday;
             o.VolumeTotalOriginal = 2;
         },
         ctpsim::kErrCloseTodayExceeds},
        {"close-yesterday beyond older lots",
         [](auto& o) {
             // Only 2 lots are older, so closing 3 of them exceeds them.
             o.Direction = THOST_FTDC_D_Sell;
             o.CombOffsetFlag[0] = THOST_FTDC_OF_CloseYesterday;
             o.VolumeTotalOriginal = 3;
         },
         ctpsim::kErrCloseYesterdayExceeds},
        {"plain close on SHFE takes older lots only",
         [](auto& o) {
             // On SHFE a plain close may only take older lots. 3 is more than the 2 older ones, so
             // it fails like a close-yesterday.
             o.Direction = THOST_FTDC_D_Sell;
             o.CombOffsetFlag[0] = THOST_FTDC_OF_Close;
             o.VolumeTotalOriginal = 3;
         },
         ctpsim::kErrCloseYesterdayExceeds},
        {"buy close without a short side",
         [](auto& o) { o.CombOffsetFlag[0] = THOST_FTDC_OF_CloseToday; },
         ctpsim::kErrCloseTodayExceeds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every refusal sends both an RspOrderInsert and an ErrRtnOrderInsert. The wait is on the
        // latter, so the RspOrderInsert read next must arrive no later.
        auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3000, 1);
        c.change(o);
        const std::size_t before = t.spy.Count("ErrRtnOrderInsert");
        ASSERT_EQ(t.Insert(o), 0);
        ASSERT_TRUE(t.spy.WaitCount("ErrRtnOrderInsert", before + 1));
        const Event rsp = t.spy.Named("RspOrderInsert").back();
        const Event err = t.spy.Named("ErrRtnOrderInsert").back();
        EXPECT_EQ(rsp.ErrorID, c.errorID);
        EXPECT_EQ(err.ErrorID, c.errorID);
        EXPECT_STREQ(std::get<CThostFtdcInputOrderField>(rsp.Rec).OrderRef, o.OrderRef);
        // No order return at all: a broker-level refusal never creates an order.
        EXPECT_TRUE(t.spy.OrdersOf(o.OrderRef).empty());
    }
    EXPECT_EQ(PositionIn(rb).Long, 3);  // nothing frozen or changed by the refusals

    // A reference must be above the session's largest so far: the same one again, or a
    // lower one never used, is refused.
    auto first = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    // first takes the next number from nextRef. Afterwards the same number, and the one below it,
    // are both refused as duplicates.
    ASSERT_EQ(t.Insert(first), 0);
    const std::string lower = std::to_string(std::atoll(first.OrderRef) - 1);
    for (const std::string& ref : {std::string(first.OrderRef), lower}) {
        SCOPED_TRACE(ref);
        auto again = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
        Put(again.OrderRef, ref.c_str());
        const std::size_t before = t.spy.Count("RspOrderInsert");
        ASSERT_EQ(t.Insert(again), 0);
        ASSERT_TRUE(t.spy.WaitCount("RspOrderInsert", before + 1));
        EXPECT_EQ(t.spy.Named("RspOrderInsert").back().ErrorID, ctpsim::kErrDuplicateOrder);
    }
}

// With 100 lots shown at each level, the three lots fill at once, in one trade.
TEST_F(CtpSim, AcceptedOrderReportsInTheFrontsSequence) {
    ctpsim::SetShownSize(100);
    Trader t;
    ASSERT_TRUE(t.Login());
    auto buy = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3005, 3);  // crosses ask 3001
    ASSERT_EQ(t.Insert(buy), 0);
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 1));
    const auto orders = t.spy.OrdersOf(buy.OrderRef);
    ASSERT_EQ(orders.size(), 3u);
    // The first return comes before the exchange has the order: status unknown and no OrderSysID.
    // The exchange number appears on the next return.
    EXPECT_EQ(orders[0].OrderStatus, THOST_FTDC_OST_Unknown);
    EXPECT_STREQ(orders[0].OrderSysID, "");
    EXPECT_EQ(orders[1].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);
    EXPECT_EQ(orders[2].OrderStatus, THOST_FTDC_OST_AllTraded);
    EXPECT_EQ(orders[2].VolumeTraded, 3);
    EXPECT_EQ(orders[2].VolumeTotal, 0);
    for (const auto& o : orders) {
        EXPECT_EQ(o.FrontID, t.frontID);
        EXPECT_EQ(o.SessionID, t.sessionID);
        EXPECT_STREQ(o.ExchangeID, "SHFE");
        EXPECT_EQ(o.VolumeTotalOriginal, 3);
    }
    // The exchange number, padded on the left with blanks, reads as a number.
    const std::string sysID = orders[1].OrderSysID;
    ASSERT_EQ(sysID.size(), 12u);
    EXPECT_EQ(sysID.front(), ' ');
    // atoll skips the leading blanks, so the padded number reads as a positive value.
    EXPECT_GT(std::atoll(sysID.c_str()), 0);
    EXPECT_EQ(sysID, orders[2].OrderSysID);

    // The AllTraded order return must come before the trade return in the log.
    const auto all = t.spy.All();
    const auto orderAt = std::find_if(all.begin(), all.end(), [](const Event& e) {
        const auto* o = std::get_if<CThostFtdcOrderField>(&e.Rec);
        return o && o->OrderStatus == THOST_FTDC_OST_AllTraded;
    });
    const auto tradeAt =
        std::find_if(all.begin(), all.end(), [](const Event& e) { return e.Name == "RtnTrade"; });
    EXPECT_LT(orderAt - all.begin(), tradeAt - all.begin());
    const auto trade = std::get<CThostFtdcTradeField>(tradeAt->Rec);
    EXPECT_EQ(trade.OrderSysID, sysID);
    EXPECT_STREQ(trade.OrderRef, buy.OrderRef);
    EXPECT_STREQ(trade.ExchangeID, "SHFE");
    EXPECT_EQ(trade.Direction, THOST_FTDC_D_Buy);
    EXPECT_EQ(trade.OffsetFlag, THOST_FTDC_OF_Open);
    // Fills at the resting price it crosses, 3001, rather than at its own limit of 3005.
    EXPECT_DOUBLE_EQ(trade.Price, 3001);  // the best ask, not the limit
    EXPECT_EQ(trade.Volume, 3);
    EXPECT_GT(std::atoll(trade.TradeID), 0);
    EXPECT_EQ((PositionIn(rb).Long), 3);
    EXPECT_EQ((PositionIn(rb).LongToday), 3);

    // A sell open does not offset the long: it fills at the best bid, 3000, and opens a separate
    // short of 2.
    auto sell = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_Open, 2995, 2);  // crosses bid 3000
    ASSERT_EQ(t.Insert(sell), 0);
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 2));
    EXPECT_DOUBLE_EQ(t.spy.Records<CThostFtdcTradeField>("RtnTrade")[1].Price, 3000);
    EXPECT_EQ(PositionIn(rb).Short, 2);
}

// With 2 lots shown on each level: a FAK for 5 takes 2 and the rest is cancelled; a FOK for 5
// finds only 2 and fills nothing; a FOK for 2 fills whole; a GFD for 4 takes 2 and leaves 2
// resting.
TEST_F(CtpSim, TimeConditionsDecideWhatHappensToTheRest) {
    ctpsim::SetShownSize(2);
    Trader t;
    ASSERT_TRUE(t.Login());
    struct Case {
        const char* what;
        char time, volume;
        int lots;
        std::vector<char> statuses;  // after 'a' and '3'
        int traded;
    };
    const Case cases[] = {
        {"FAK fills what is shown and cancels the rest",
         THOST_FTDC_TC_IOC,
         THOST_FTDC_VC_AV,
         5,
         {THOST_FTDC_OST_PartTradedQueueing, THOST_FTDC_OST_Canceled},
         2},
        {"FOK larger than shown fills nothing",
         THOST_FTDC_TC_IOC,
         THOST_FTDC_VC_CV,
         5,
         {THOST_FTDC_OST_Canceled},
         0},
        {"FOK within what is shown fills whole",
         THOST_FTDC_TC_IOC,
         THOST_FTDC_VC_CV,
         2,
         {THOST_FTDC_OST_AllTraded},
         2},
        {"GFD fills what is shown and rests",
         THOST_FTDC_TC_GFD,
         THOST_FTDC_VC_AV,
         4,
         {THOST_FTDC_OST_PartTradedQueueing},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh 2 lots at 3001, since the case before took them.
        ctpsim::SetShownSize(2);  // renews the shown lots
        auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, c.lots, c.time, c.volume);
        const std::size_t trades = t.spy.Count("RtnTrade");
        ASSERT_EQ(t.Insert(o), 0);
        // Only the final status is waited for; the test then checks every return after the first
        // two.
        ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, std::string(1, c.statuses.back())));
        const auto orders = t.spy.OrdersOf(o.OrderRef);
        ASSERT_EQ(orders.size(), 2 + c.statuses.size());
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            EXPECT_EQ(orders[2 + i].OrderStatus, c.statuses[i]);
        }
        EXPECT_EQ(orders.back().VolumeTraded, c.traded);
        EXPECT_EQ(orders.back().VolumeTotal, c.lots - c.traded);
        // A fill's trade follows its order return.
        ASSERT_TRUE(t.spy.WaitCount("RtnTrade", trades + (c.traded > 0 ? 1 : 0)));
        EXPECT_EQ(t.spy.Count("RtnTrade"), trades + (c.traded > 0 ? 1 : 0));
    }
    // The resting GFD remainder fills when the level is renewed.
    const std::string last = std::to_string(t.nextRef);
    const std::size_t tradesBefore = t.spy.Count("RtnTrade");
    // nextRef is the ref of the last case, the resting GFD. A pushed quote renews the shown lots,
    // and the GFD's remaining 2 fill.
    ctpsim::PushQuote(QuoteOf(rb));
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", tradesBefore + 1));
    EXPECT_EQ(t.spy.OrdersOf(last).back().OrderStatus, THOST_FTDC_OST_AllTraded);
    const auto trades = t.spy.Records<CThostFtdcTradeField>("RtnTrade");
    EXPECT_EQ(trades.back().Volume, 2);
    // 2 from the FAK, 2 from the whole FOK, 2 from the GFD and 2 from its remainder; the FOK that
    // filled nothing adds none.
    EXPECT_EQ(PositionIn(rb).Long, 2 + 2 + 2 + 2);
}

// A bid of 2998 rests below the ask of 3001. An ask of 2999 does not reach it; an ask of 2997
// crosses, and the bid fills at 2998, its own price.
TEST_F(CtpSim, RestingOrderFillsAtItsPriceWhenTheMarketComesThrough) {
    Trader t;
    ASSERT_TRUE(t.Login());
    auto bid = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2998, 4);
    ASSERT_EQ(t.Insert(bid), 0);
    ASSERT_TRUE(t.spy.WaitOrder(bid.OrderRef, "3"));
    auto quote = QuoteOf(rb);
    quote.AskPrice1 = 2999;
    ctpsim::PushQuote(quote);
    EXPECT_EQ(t.spy.OrdersOf(bid.OrderRef).back().OrderStatus, THOST_FTDC_OST_NoTradeQueueing);
    quote.AskPrice1 = 2997;
    ctpsim::PushQuote(quote);
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 1));
    EXPECT_EQ(t.spy.OrdersOf(bid.OrderRef).back().OrderStatus, THOST_FTDC_OST_AllTraded);
    EXPECT_DOUBLE_EQ(t.spy.Records<CThostFtdcTradeField>("RtnTrade").back().Price, 2998);
}

// Both products start long 5 with 2 today. rb: close-today 2 leaves 3 with 0 today;
// close-yesterday 1 leaves 2; an open of 1 makes 3 with 1 today; a plain close of 2 on SHFE takes
// the 2 older, leaving 1 with 1 today. m: a close of 4 takes its 3 older lots, then 1 today,
// leaving 1 with 1 today; a DCE close-today then closes the last lot.
TEST_F(CtpSim, ClosesMoveTheRightLots) {
    ctpsim::SetPosition("", "", {rb, 5, 2, 0, 0});
    ctpsim::SetPosition("", "", {m, 5, 2, 0, 0});
    Trader t;
    ASSERT_TRUE(t.Login());
    struct Step {
        const char* what;
        std::string code;
        char direction, offset;
        int lots;
        int wantLong, wantLongToday;
    };
    const Step steps[] = {
        {"SHFE close-today takes today's lots", rb, '1', THOST_FTDC_OF_CloseToday, 2, 3, 0},
        {"SHFE close-yesterday takes older lots", rb, '1', THOST_FTDC_OF_CloseYesterday, 1, 2, 0},
        {"an open adds to total and today", rb, '0', THOST_FTDC_OF_Open, 1, 3, 1},
        {"SHFE plain close takes older lots", rb, '1', THOST_FTDC_OF_Close, 2, 1, 1},
        {"DCE close takes older lots first", m, '1', THOST_FTDC_OF_Close, 4, 1, 1},
        {"DCE close-today closes like a close", m, '1', THOST_FTDC_OF_CloseToday, 1, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Buys at the ask and sells at the bid, so each FAK fills whole at once.
        const double price = s.direction == '0' ? ctpsim::GetMarket(s.code).AskPrice1
                                                : ctpsim::GetMarket(s.code).BidPrice1;
        auto o = NewOrder(s.code, s.direction, s.offset, price, s.lots, THOST_FTDC_TC_IOC);
        ASSERT_EQ(t.Insert(o), 0);
        // Waits for either all traded or cancelled, then requires all traded, so a partial fill
        // shows as a failure rather than a timeout.
        ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "05"));
        EXPECT_EQ(t.spy.OrdersOf(o.OrderRef).back().OrderStatus, THOST_FTDC_OST_AllTraded);
        const auto p = PositionIn(s.code);
        EXPECT_EQ(p.Long, s.wantLong);
        EXPECT_EQ(p.LongToday, s.wantLongToday);
    }

    // Lots held by a working close cannot be closed twice; a cancel frees them.
    ctpsim::SetPosition("", "", {rb, 3, 3, 0, 0});
    // rb is set to long 3, all today. A resting close-today of 2 at 3100, above the bid, holds 2
    // of them, so a second close of 2 finds only 1 free.
    auto resting = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, 3100, 2);
    ASSERT_EQ(t.Insert(resting), 0);
    ASSERT_TRUE(t.spy.WaitOrder(resting.OrderRef, "3"));
    auto second = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, 3100, 2);
    const std::size_t refusals = t.spy.Count("RspOrderInsert");
    ASSERT_EQ(t.Insert(second), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspOrderInsert", refusals + 1));
    EXPECT_EQ(t.spy.Named("RspOrderInsert").back().ErrorID, ctpsim::kErrCloseTodayExceeds);
    // Cancelling the resting close frees its 2 lots, so a close of all 3 is then accepted and
    // rests.
    ASSERT_EQ(t.CancelByRef(rb, resting.OrderRef), 0);
    ASSERT_TRUE(t.spy.WaitOrder(resting.OrderRef, "5"));
    auto third = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, 3100, 3);
    ASSERT_EQ(t.Insert(third), 0);
    ASSERT_TRUE(t.spy.WaitOrder(third.OrderRef, "3"));
}

// a bids 2990 and b offers 3010, both away from the market, so both rest.
TEST_F(CtpSim, CancelsRestingOrdersAndRefusesTheOthers) {
    Trader t;
    ASSERT_TRUE(t.Login());
    auto a = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    auto b = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_Open, 3010, 1);
    ASSERT_EQ(t.Insert(a), 0);
    ASSERT_EQ(t.Insert(b), 0);
    ASSERT_TRUE(t.spy.WaitOrder(b.OrderRef, "3"));

    ASSERT_EQ(t.CancelByRef(rb, a.OrderRef), 0);
    ASSERT_TRUE(t.spy.WaitOrder(a.OrderRef, "5"));
    EXPECT_EQ(t.spy.OrdersOf(a.OrderRef).back().VolumeTotal, 1);
    const std::string sysB = t.spy.OrdersOf(b.OrderRef).back().OrderSysID;
    // The OrderSysID is passed with its leading blanks, just as the return gave it.
    ASSERT_EQ(t.CancelBySysID("SHFE", sysB), 0);
    ASSERT_TRUE(t.spy.WaitOrder(b.OrderRef, "5"));
    auto c = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2980, 1);
    ASSERT_EQ(t.Insert(c), 0);
    ASSERT_TRUE(t.spy.WaitOrder(c.OrderRef, "3"));

    struct Case {
        const char* what;
        std::function<int()> send;
        int errorID;
    };
    // Each refused cancel must bring both an RspOrderAction and an ErrRtnOrderAction with the same
    // ErrorID. The latter's record carries this session's front and session.
    const Case cases[] = {
        {"finished order", [&] { return t.CancelByRef(rb, a.OrderRef); },
         ctpsim::kErrOrderFinished},
        {"unknown OrderRef", [&] { return t.CancelByRef(rb, "987654"); },
         ctpsim::kErrOrderNotFound},
        {"unknown OrderSysID", [&] { return t.CancelBySysID("SHFE", "  99999999"); },
         ctpsim::kErrOrderNotFound},
        {"number of another exchange", [&] { return t.CancelBySysID("DCE", sysB); },
         ctpsim::kErrOrderNotFound},
        {"no ExchangeID", [&] { return t.CancelByRef(rb, c.OrderRef, ""); },
         ctpsim::kErrExchangeIDMissing},
        {"reference at another exchange", [&] { return t.CancelByRef(rb, c.OrderRef, "DCE"); },
         ctpsim::kErrOrderNotFound},
        // Orders are found by number: the same number written otherwise names no order.
        {"reference with a leading zero",
         [&] { return t.CancelByRef(rb, "0" + std::string(c.OrderRef)); },
         ctpsim::kErrOrderNotFound},
        {"exchange number with a leading zero",
         [&] {
             // The exchange number with its blanks stripped and a zero put in front: the same
             // value, written differently.
             std::string digits = t.spy.OrdersOf(c.OrderRef).back().OrderSysID;
             digits.erase(0, digits.find_first_not_of(' '));
             return t.CancelBySysID("SHFE", "0" + digits);
         },
         ctpsim::kErrOrderNotFound},
    };
    // The loop's c hides the order c inside the loop only; after the loop, c is the order again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = t.spy.Count("ErrRtnOrderAction");
        ASSERT_EQ(c.send(), 0);
        // Waits on the ErrRtnOrderAction, so the RspOrderAction read next must arrive no later.
        ASSERT_TRUE(t.spy.WaitCount("ErrRtnOrderAction", before + 1));
        EXPECT_EQ(t.spy.Named("RspOrderAction").back().ErrorID, c.errorID);
        const Event err = t.spy.Named("ErrRtnOrderAction").back();
        EXPECT_EQ(err.ErrorID, c.errorID);
        const auto& action = std::get<CThostFtdcOrderActionField>(err.Rec);
        EXPECT_EQ(action.FrontID, t.frontID);
        EXPECT_EQ(action.SessionID, t.sessionID);
    }
    EXPECT_EQ(t.spy.OrdersOf(c.OrderRef).back().OrderStatus, THOST_FTDC_OST_NoTradeQueueing)
        << "refused cancels leave the order working";
}

// a and b log in to the default account, other to another one. An order of a reaches b too, with
// a's front and session.
TEST_F(CtpSim, ReturnsReachEverySessionOfTheAccountAndInjectionsTheirTargets) {
    Trader a, b, other;
    ASSERT_TRUE(a.Login());
    ASSERT_TRUE(b.Login());
    ASSERT_TRUE(other.Login("4040", "someone"));
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(a.Insert(o), 0);
    ASSERT_TRUE(b.spy.WaitOrder(o.OrderRef, "3"));
    const auto seen = b.spy.OrdersOf(o.OrderRef);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].FrontID, a.frontID);
    EXPECT_EQ(seen[1].SessionID, a.sessionID);

    // An order record claiming a front, a session and ref 31 that none of the three sessions has.
    CThostFtdcOrderField foreign = seen[1];
    foreign.FrontID = 77;
    foreign.SessionID = 7777;
    Put(foreign.OrderRef, "31");
    // The result counts the sessions reached. The record's account has two sessions; naming b's
    // session reaches only b.
    EXPECT_EQ(ctpsim::InjectOrderReturn(foreign), 2);  // a and b: the record's account
    EXPECT_EQ(ctpsim::InjectOrderReturn(foreign, b.frontID, b.sessionID), 1);
    CThostFtdcTradeField trade{};
    Put(trade.BrokerID, ctpsim::kDefaultBrokerID);
    Put(trade.InvestorID, ctpsim::kDefaultUserID);
    Put(trade.InstrumentID, rb);
    Put(trade.TradeID, "   1");
    trade.Volume = 2;
    EXPECT_EQ(ctpsim::InjectTradeReturn(trade, a.frontID, a.sessionID), 1);
    // A trade record that names no account goes to all three sessions.
    CThostFtdcTradeField anyone{};
    EXPECT_EQ(ctpsim::InjectTradeReturn(anyone), 3);  // no account named: every session

    // b gets both injected order returns, a only the untargeted one, and other no order return at
    // all. a gets two trades: the one aimed at it and the one sent to all; other only the latter.
    ASSERT_TRUE(b.spy.WaitUntil([](const std::vector<Event>& es) {
        return std::count_if(es.begin(), es.end(), [](const Event& e) {
                   const auto* r = std::get_if<CThostFtdcOrderField>(&e.Rec);
                   return r && r->SessionID == 7777;
               }) == 2;
    }));
    ASSERT_TRUE(a.spy.WaitCount("RtnTrade", 2));
    EXPECT_EQ(a.spy.OrdersOf("31", 7777).size(), 1u);
    EXPECT_EQ(a.spy.Records<CThostFtdcTradeField>("RtnTrade")[0].Volume, 2);
    ASSERT_TRUE(other.spy.WaitCount("RtnTrade", 1));
    EXPECT_TRUE(other.spy.Named("RtnOrder").empty());
}

// ---- Faults ------------------------------------------------------------------------------

TEST_F(CtpSim, FailNextRequestReturnsItsCodeOnceAndQueues) {
    Trader t;
    ASSERT_TRUE(t.Login());
    // Faults queue per request kind and each is used once. The first two inserts return the two
    // armed codes in order, the third goes through, and the instrument query uses its own fault.
    ctpsim::FailNextRequest(ctpsim::RequestKind::OrderInsert, ctpsim::kTooManyWaiting);
    ctpsim::FailNextRequest(ctpsim::RequestKind::OrderInsert, ctpsim::kTooManyPerSecond);
    ctpsim::FailNextRequest(ctpsim::RequestKind::QryInstrument, -1);
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
        auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
        results.push_back(t.Insert(o));
    }
    CThostFtdcQryInstrumentField q{};
    results.push_back(t.api->ReqQryInstrument(&q, 5));
    EXPECT_EQ(results, (std::vector<int>{-2, -3, 0, -1}));
    ASSERT_TRUE(t.spy.WaitCount("RtnOrder", 2));
    // Only the third order reached the front: its two returns are waited for, and the front holds
    // one order.
    EXPECT_EQ(ctpsim::GetOrders().size(), 1u);
}

// One resting order gives the cancel case something to refuse. Each kind is armed with its own
// ErrorID, 901 to 905, and its single answer must carry it and be flagged last.
TEST_F(CtpSim, RejectNextAnswerCarriesItsErrorID) {
    Trader t;
    ASSERT_TRUE(t.Login());
    auto resting = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(resting), 0);
    ASSERT_TRUE(t.spy.WaitOrder(resting.OrderRef, "3"));
    struct Case {
        ctpsim::RequestKind kind;
        const char* answer;
        std::function<int()> send;
    };
    const Case cases[] = {
        {ctpsim::RequestKind::QryInstrument, "RspQryInstrument",
         [&] {
             CThostFtdcQryInstrumentField q{};
             return t.api->ReqQryInstrument(&q, 1);
         }},
        {ctpsim::RequestKind::QryInvestorPosition, "RspQryInvestorPosition",
         [&] {
             CThostFtdcQryInvestorPositionField q{};
             return t.api->ReqQryInvestorPosition(&q, 1);
         }},
        {ctpsim::RequestKind::OrderInsert, "RspOrderInsert",
         [&] {
             auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
             return t.Insert(o);
         }},
        {ctpsim::RequestKind::OrderAction, "RspOrderAction",
         [&] { return t.CancelByRef(rb, resting.OrderRef); }},
        {ctpsim::RequestKind::SettlementInfoConfirm, "RspSettlementInfoConfirm",
         [&] {
             CThostFtdcSettlementInfoConfirmField c{};
             return t.api->ReqSettlementInfoConfirm(&c, 1);
         }},
    };
    int errorID = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ctpsim::RejectNextAnswer(c.kind, ++errorID);
        const std::size_t before = t.spy.Count(c.answer);
        ASSERT_EQ(c.send(), 0);
        ASSERT_TRUE(t.spy.WaitCount(c.answer, before + 1));
        const Event e = t.spy.Named(c.answer).back();
        EXPECT_EQ(e.ErrorID, errorID);
        EXPECT_TRUE(e.Last);
    }
    // The refused cancel left the order working; the refused order was never placed.
    EXPECT_EQ(ctpsim::GetOrders().size(), 1u);
    EXPECT_EQ(ctpsim::GetOrders()[0].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);

    // A refused login makes Login return false, with the ErrorID and the text ErrorText gives for
    // it. The fault is then used up, so the same Trader's next Login succeeds.
    ctpsim::RejectNextAnswer(ctpsim::RequestKind::UserLogin, 3);
    Trader refused;
    EXPECT_FALSE(refused.Login());
    EXPECT_EQ(refused.spy.Named("RspUserLogin").back().ErrorID, 3);
    EXPECT_EQ(refused.spy.Named("RspUserLogin").back().ErrorMsg, ctpsim::ErrorText(3));
    EXPECT_TRUE(refused.Login());
}

// Fronts from 6.5.1 on want the exchange named; the control lets an older client through.
TEST_F(CtpSim, ExchangeIDIsRequiredUnlessTurnedOff) {
    // "CTP:缺少ExchangeID字段，请填入ExchangeID", as the vendor's fronts send it.
    const std::string missing =
        "CTP:\xC8\xB1\xC9\xD9"
        "ExchangeID\xD7\xD6\xB6\xCE\xA3\xAC\xC7\xEB\xCC\xEE\xC8\xEB"
        "ExchangeID";
    // The text for a missing exchange is compared as raw bytes.
    EXPECT_EQ(ctpsim::ErrorText(ctpsim::kErrExchangeIDMissing), missing);
    Trader t;
    ASSERT_TRUE(t.Login());
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    // Refused at the broker: both answers carry the ErrorID and the text, and no order exists
    // afterwards.
    Put(o.ExchangeID, "");
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitCount("ErrRtnOrderInsert", 1));
    for (const char* answer : {"RspOrderInsert", "ErrRtnOrderInsert"}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(t.spy.Named(answer).back().ErrorID, ctpsim::kErrExchangeIDMissing);
        EXPECT_EQ(t.spy.Named(answer).back().ErrorMsg, missing);
    }
    EXPECT_TRUE(ctpsim::GetOrders().empty());

    // With the check off, an order without ExchangeID is accepted, its returns carry the exchange
    // of its code, and a cancel without ExchangeID still finds it.
    ctpsim::SetExchangeIDRequired(false);
    auto older = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    Put(older.ExchangeID, "");
    ASSERT_EQ(t.Insert(older), 0);
    ASSERT_TRUE(t.spy.WaitOrder(older.OrderRef, "3"));
    EXPECT_STREQ(t.spy.OrdersOf(older.OrderRef).back().ExchangeID, "SHFE");
    ASSERT_EQ(t.CancelByRef(rb, older.OrderRef, ""), 0);
    ASSERT_TRUE(t.spy.WaitOrder(older.OrderRef, "5"));

    // Reset puts the requirement back. t's session survives Reset, and automatic quotes are turned
    // off again, as SetUp does. The ErrRtnOrderInsert count reaching 2 covers the first refusal
    // and this one.
    ctpsim::Reset();
    ctpsim::SetAutoQuotes(false);
    auto again = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    Put(again.ExchangeID, "");
    ASSERT_EQ(t.Insert(again), 0);
    ASSERT_TRUE(t.spy.WaitCount("ErrRtnOrderInsert", 2));
    EXPECT_EQ(t.spy.Named("RspOrderInsert").back().ErrorID, ctpsim::kErrExchangeIDMissing)
        << "required again after Reset";
}

// The vendor's error table: each ErrorID goes out with its prompt, in GB18030.
TEST_F(CtpSim, EveryErrorGoesOutWithTheVendorsPrompt) {
    // The decoder must be available, or every comparison below would fail for another reason.
    ASSERT_TRUE(orvalis::Gb18030Decoder().Available());
    const std::pair<int, const char*> prompts[] = {
        {0, "CTP:正确"},
        {3, "CTP:不合法的登录"},
        {5, "CTP:重复的登录"},
        {6, "CTP:还没有登录"},
        {8, "CTP:前置不活跃"},
        {15, "CTP:报单字段有误"},
        {16, "CTP:找不到合约"},
        {17, "CTP:合约不能交易"},
        {22, "CTP:报单错误：不允许重复报单"},
        {23, "CTP:错误的报单操作字段"},
        {24, "CTP:撤单已报送，不允许重复撤单"},
        {25, "CTP:撤单找不到相应报单"},
        {26, "CTP:报单已全成交或已撤销，不能再撤"},
        {27, "CTP:不支持的功能"},
        {29, "CTP:只能平仓"},
        {30, "CTP:平仓量超过持仓量"},
        {31, "CTP:资金不足"},
        {42, "CTP:结算结果未确认"},
        {48, "CTP:无效的投资者或者密码"},
        {50, "CTP:平今仓位不足"},
        {51, "CTP:平昨仓位不足"},
        {63, "CTP:客户端认证失败"},
        {64, "CTP:客户端未认证"},
        {75, "CTP:连续登录失败次数超限，登录被禁止"},
        {90, "CTP：查询未就绪，请稍后重试"},
        {91, "CTP：交易所返回的错误"},
        {147, "CTP:缺少ExchangeID字段，请填入ExchangeID"},
        {7, "CTP:未知错误"},  // outside the table
    };
    for (const auto& [id, prompt] : prompts) {
        SCOPED_TRACE(id);
        // The text goes out in GB18030. Decoded, it matches the prompt; raw, it differs from the
        // UTF-8 literal. An ErrorID outside the table gets the generic prompt listed last.
        const std::string wire = ctpsim::ErrorText(id);
        EXPECT_EQ(Utf8(wire), prompt);
        EXPECT_NE(wire, prompt) << "GB18030, not UTF-8";
    }

    // On the wire: a refusal of the broker's checks, and a request the front does not model.
    Trader t;
    // Broker 9999 and another user, left unconfirmed, so the order is refused for the missing
    // confirmation. ReqQryExchange is a request the front does not model, and it comes back as
    // RspError.
    ASSERT_TRUE(t.Login("9999", "simuser", /*confirm=*/false));
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3000, 1);
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitCount("ErrRtnOrderInsert", 1));
    EXPECT_EQ(Utf8(t.spy.Named("RspOrderInsert").back().ErrorMsg), "CTP:结算结果未确认");
    EXPECT_EQ(Utf8(t.spy.Named("ErrRtnOrderInsert").back().ErrorMsg), "CTP:结算结果未确认");
    ASSERT_EQ(t.api->ReqQryExchange(nullptr, 5), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspError", 1));
    EXPECT_EQ(Utf8(t.spy.Named("RspError").back().ErrorMsg), "CTP:不支持的功能");
}

// A text set goes out as set, as bytes, until Reset brings the vendor's back.
TEST_F(CtpSim, AnErrorTextSetIsWhatTheFrontSends) {
    // The vendor's text is kept to compare with after Reset. A text that is set replaces the table
    // entry, a 100-byte text is kept to its first 80 bytes, and ErrorID 0 cannot be given a text.
    const std::string vendor = ctpsim::ErrorText(ctpsim::kErrInvalidLogin);
    const std::string other = "CTP:\xB5\xC7\xC2\xBC";  // "CTP:登录"
    ctpsim::SetErrorText(ctpsim::kErrInvalidLogin, other);
    ctpsim::SetErrorText(901, std::string(100, 'x'));
    EXPECT_EQ(ctpsim::ErrorText(ctpsim::kErrInvalidLogin), other);
    EXPECT_EQ(ctpsim::ErrorText(901), std::string(80, 'x')) << "cut to the field";
    EXPECT_THROW(ctpsim::SetErrorText(0, "ok"), std::invalid_argument);

    // The bytes that were set go out unchanged in the refused login's ErrorMsg.
    ctpsim::RejectNextAnswer(ctpsim::RequestKind::UserLogin, ctpsim::kErrInvalidLogin);
    Trader refused;
    EXPECT_FALSE(refused.Login());
    EXPECT_EQ(refused.spy.Named("RspUserLogin").back().ErrorMsg, other);

    ctpsim::Reset();
    EXPECT_EQ(ctpsim::ErrorText(ctpsim::kErrInvalidLogin), vendor);
}

// With the address unreachable, t gets no connection within 200 ms; a Trader with an empty front
// address never connects at all.
TEST_F(CtpSim, UnreachableFrontNeverConnectsUntilReachable) {
    const std::string dead = "tcp://unreachable.invalid:1";
    ctpsim::SetFrontReachable(dead, false);
    Trader t(dead);
    Trader noFront("");
    EXPECT_FALSE(t.spy.WaitCount("Connected", 1, 200ms));
    EXPECT_EQ(noFront.spy.Count("Connected"), 0u);
    ctpsim::SetFrontReachable(dead, true);
    // Once the address is reachable, the pending connection completes with no call from the test,
    // and Login goes through.
    ASSERT_TRUE(t.Login());
    // Losing the front drops the session; it comes back by itself.
    ctpsim::SetFrontReachable(dead, false);
    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 1));
    // The drop is reported with kReasonReadFailure.
    EXPECT_EQ(std::get<int>(t.spy.Named("Disconnected")[0].Rec), ctpsim::kReasonReadFailure);
    ctpsim::SetFrontReachable(dead, true);
    EXPECT_TRUE(t.spy.WaitCount("Connected", 2));
    EXPECT_EQ(noFront.spy.Count("Connected"), 0u);
}

// Disconnect by kind reaches only the trading session and reports the reason given; the
// market-data session is untouched.
TEST_F(CtpSim, DisconnectAndReconnect) {
    Trader t;
    Md md;
    ASSERT_TRUE(t.Login());
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    const int session = t.sessionID;

    EXPECT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonHeartbeatTimeout), 1);
    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 1));
    EXPECT_EQ(std::get<int>(t.spy.Named("Disconnected")[0].Rec), ctpsim::kReasonHeartbeatTimeout);
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    // While down, requests are refused locally with kNotConnected.
    EXPECT_EQ(t.Insert(o), ctpsim::kNotConnected);
    EXPECT_FALSE(ctpsim::Sessions()[0].Connected);
    EXPECT_EQ(md.spy.Count("Disconnected"), 0u);

    // After Reconnect the object connects again but must log in anew, and the new login is a new
    // session.
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    ASSERT_TRUE(t.spy.WaitCount("Connected", 2));
    ASSERT_TRUE(t.Login());
    EXPECT_NE(t.sessionID, session);  // a new login is a new session
    // o kept the ref 1 that Insert wrote before the refused call. The new session accepts it,
    // since refs are counted per session.
    EXPECT_EQ(t.Insert(o), 0);

    // Kind Any together with a front address picks the session by address, here only the
    // market-data one.
    EXPECT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Any, 0x1002, kMdFront), 1);
    ASSERT_TRUE(md.spy.WaitCount("Disconnected", 1));
    EXPECT_EQ(md.Subscribe({rb}), ctpsim::kNotConnected);
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Md), 1);
    EXPECT_TRUE(md.spy.WaitCount("Connected", 2));
}

// ---- Market data -------------------------------------------------------------------------

TEST_F(CtpSim, SubscribedInstrumentsQuoteAtTheInterval) {
    // Subscribing before the login is refused locally. Two codes subscribed in one call get two
    // answers, and only the second is flagged last.
    Md md;
    ASSERT_TRUE(md.spy.WaitCount("Connected", 1));
    EXPECT_EQ(md.Subscribe({rb}), ctpsim::kNotConnected);
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    // set is taken just before the interval changes, so the ticker cannot start before set.
    const std::int64_t set = orvalis::MonotonicNanos();
    ctpsim::SetAutoQuotes(true, 40);
    ASSERT_EQ(md.Subscribe({rb, m}), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspSubMarketData", 2));
    const auto subs = md.spy.Named("RspSubMarketData");
    EXPECT_FALSE(subs[0].Last);
    EXPECT_TRUE(subs[1].Last);
    EXPECT_EQ(subs[1].ErrorID, 0);

    // 24 snapshots over both codes; each code must then have at least 10.
    ASSERT_TRUE(md.spy.WaitCount("Quote", 2 * 12));
    std::map<std::string, std::vector<Event>> byCode;
    for (const Event& e : md.spy.Named("Quote")) {
        byCode[std::get<CThostFtdcDepthMarketDataField>(e.Rec).InstrumentID].push_back(e);
    }
    ASSERT_EQ(byCode.size(), 2u);
    const std::string day = ctpsim::GetTradingDay();
    char today[9];
    const std::string now = orvalis::FormatDate(orvalis::BeijingNow());
    // snprintf copies at most 8 characters and the terminator into today.
    std::snprintf(today, sizeof today, "%s", now.c_str());
    for (const auto& [code, quotes] : byCode) {
        SCOPED_TRACE(code);
        ASSERT_GE(quotes.size(), 10u);
        constexpr double tick = 1;  // rb and m alike
        int volume = 0;
        for (std::size_t i = 0; i < quotes.size(); ++i) {
            const auto& q = std::get<CThostFtdcDepthMarketDataField>(quotes[i].Rec);
            EXPECT_STREQ(q.TradingDay, day.c_str());
            EXPECT_STREQ(q.ActionDay, today);
            // Volume never goes down from one snapshot of a code to the next.
            EXPECT_GE(q.Volume, volume);
            volume = q.Volume;
            EXPECT_NEAR(q.AskPrice1 - q.BidPrice1, tick, 1e-9);
            EXPECT_GE(q.BidPrice1, q.LowerLimitPrice);
            EXPECT_LE(q.AskPrice1, q.UpperLimitPrice);
            EXPECT_NEAR(q.LastPrice / tick, std::round(q.LastPrice / tick), 1e-6);
            // Stamped in Beijing time: close to now.
            const orvalis::TimePoint stamp =
                orvalis::MarketTimeNear(q.UpdateTime, q.UpdateMillisec, orvalis::BeijingNow());
            // MarketTimeNear places UpdateTime on the day nearest now, so the snapshot's stamp
            // must lie within a minute of now.
            EXPECT_LT(std::llabs(orvalis::BeijingNow() - stamp), 60 * orvalis::kSecond);
        }
        // Snapshots after the first come at the interval: the k-th no earlier than k intervals
        // after it was set (the ticker counts from then), and not at the default 500 ms.
        const auto ticked = static_cast<std::int64_t>(quotes.size() - 1);
        // With n snapshots, the last comes after n-1 ticks, so at least (n-1) × 40 ms after set.
        // The mean spacing from the second snapshot on must stay below 120 ms, well short of the
        // default 500 ms.
        EXPECT_GE(quotes.back().At - set, ticked * 40'000'000);
        const double spanMs = (quotes.back().At - quotes[1].At) / 1e6;
        const double meanMs = spanMs / static_cast<double>(quotes.size() - 2);
        EXPECT_LT(meanMs, 120);
    }

    // After rb is unsubscribed, a pushed rb quote reaches no session (0), and an m quote reaches
    // this one (1).
    ctpsim::SetAutoQuotes(false);
    std::vector<char*> codes{rb.data()};
    ASSERT_EQ(md.api->UnSubscribeMarketData(codes.data(), 1), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUnSubMarketData", 1));
    const std::size_t quotes = md.spy.Count("Quote");
    EXPECT_EQ(ctpsim::PushQuote(QuoteOf(rb)), 0);
    EXPECT_EQ(ctpsim::PushQuote(QuoteOf(m)), 1);
    ASSERT_TRUE(md.spy.WaitCount("Quote", quotes + 1));
}

// Automatic quotes stay off, so not even the snapshot sent on subscription arrives.
TEST_F(CtpSim, HandMadeQuotesCarryTheGivenFields) {
    Md md;
    ASSERT_TRUE(md.spy.WaitCount("Connected", 1));
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    ASSERT_EQ(md.Subscribe({rb}), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspSubMarketData", 1));
    EXPECT_EQ(md.spy.Count("Quote"), 0u);  // no automatic quotes, not even the first

    auto handMade = QuoteOf(rb);
    handMade.LastPrice = 3020;
    handMade.Volume = 77;
    handMade.UpdateTime = "23:59:59";
    handMade.UpdateMillisec = 500;
    // Only the given fields are set. The front builds a one-tick book on the last price, bid 3020
    // and ask 3021, and keeps the given volume and time.
    EXPECT_EQ(ctpsim::PushQuote(handMade), 1);
    CThostFtdcDepthMarketDataField raw{};
    Put(raw.InstrumentID, "not-listed");
    Put(raw.UpdateTime, "00:00:01");
    raw.LastPrice = 1.5;
    // A raw record goes out as given and reaches the one logged-in session, although its code is
    // neither listed nor subscribed.
    EXPECT_EQ(ctpsim::PushQuoteRecord(raw), 1);
    ASSERT_TRUE(md.spy.WaitCount("Quote", 2));
    const auto quotes = md.spy.Records<CThostFtdcDepthMarketDataField>("Quote");
    EXPECT_DOUBLE_EQ(quotes[0].LastPrice, 3020);
    EXPECT_DOUBLE_EQ(quotes[0].BidPrice1, 3020);
    EXPECT_DOUBLE_EQ(quotes[0].AskPrice1, 3021);
    EXPECT_EQ(quotes[0].Volume, 77);
    EXPECT_STREQ(quotes[0].UpdateTime, "23:59:59");
    EXPECT_EQ(quotes[0].UpdateMillisec, 500);
    EXPECT_STREQ(quotes[1].InstrumentID, "not-listed");
    EXPECT_STREQ(quotes[1].UpdateTime, "00:00:01");
    // The push also updates the market state that GetMarket reports.
    EXPECT_DOUBLE_EQ(ctpsim::GetMarket(rb).LastPrice, 3020);
}

// cu is listed but not subscribed here.
TEST_F(CtpSim, BurstIsDeliveredCompletelyAndInOrder) {
    const std::string cu = CodeOf("SHFE", "cu");
    Md md;
    ASSERT_TRUE(md.spy.WaitCount("Connected", 1));
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    ASSERT_EQ(md.Subscribe({rb, m}), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspSubMarketData", 2));
    // Room for 65536 stamps, more than the 20001 snapshots expected.
    ctpsim::EnableStamps(1 << 16);
    const int startVolume = ctpsim::GetMarket(rb).Volume;

    // cu is not subscribed: its snapshots are left out of this session's burst.
    constexpr std::int64_t kCount = 30001;
    // The three codes are taken in turn, so 30001 snapshots give rb 10001, cu 10000 and m 10000.
    // cu's are left out for this session, so 20001 are queued, and they arrive alternating rb, m,
    // starting with rb.
    const std::int64_t queued = ctpsim::PushQuoteBurst({rb, cu, m}, kCount);
    EXPECT_EQ(queued, 10001 + 10000);
    ASSERT_TRUE(ctpsim::WaitQuoteBursts(10000));
    const auto quotes = md.spy.Records<CThostFtdcDepthMarketDataField>("Quote");
    ASSERT_EQ(static_cast<std::int64_t>(quotes.size()), queued);
    // m's starting volume is worked back from its final volume, since each of its 10000 snapshots
    // adds one.
    std::map<std::string, int> lastVolume{{rb, startVolume},
                                          {m, ctpsim::GetMarket(m).Volume - 10000}};
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        const std::string code = quotes[i].InstrumentID;
        ASSERT_EQ(code, i % 2 == 0 ? rb : m) << i;
        ASSERT_EQ(quotes[i].Volume, lastVolume[code] + 1) << i;
        lastVolume[code] = quotes[i].Volume;
        ASSERT_GE(quotes[i].BidPrice1, quotes[i].LowerLimitPrice);
    }
    EXPECT_EQ(ctpsim::GetMarket(rb).Volume, startVolume + 10001);

    // One stamp per queued snapshot, in nondecreasing order.
    const auto stamps = ctpsim::QuoteStamps();
    ASSERT_EQ(static_cast<std::int64_t>(stamps.size()), queued);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    // A burst with an unknown code is refused outright.
    EXPECT_THROW(ctpsim::PushQuoteBurst({"zz0000"}, 10), std::invalid_argument);
}

// ---- Lifetime ----------------------------------------------------------------------------

// Counts snapshots slowly enough that a burst is still running when Release comes.
class CountingSpi : public CThostFtdcMdSpi {
  public:
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField*) override {
        count.fetch_add(1, std::memory_order_relaxed);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override {
        loggedIn.store(true);
    }
    void OnFrontConnected() override { connected.store(true); }
    // Atomic, since the callbacks run on the API's thread and the test reads the values from its
    // own.
    std::atomic<std::int64_t> count{0};
    std::atomic<bool> connected{false}, loggedIn{false};
};

// WaitCallbacks returns once what was queued has been handled, a slow answer included.
TEST_F(CtpSim, WaitCallbacksReturnsOnceQueuedAnswersWereHandled) {
    // The login answer takes 50 ms. WaitCallbacks must not return before it finishes, so loggedIn
    // is already true afterwards.
    struct SlowLogin : CountingSpi {
        void OnRspUserLogin(CThostFtdcRspUserLoginField* p, CThostFtdcRspInfoField* i, int id,
                            bool last) override {
            std::this_thread::sleep_for(50ms);
            CountingSpi::OnRspUserLogin(p, i, id, last);
        }
    } spi;
    Md md(&spi);
    ASSERT_TRUE(Eventually([&] { return spi.connected.load(); }));
    ASSERT_EQ(md.Login(), 0);
    EXPECT_TRUE(ctpsim::WaitCallbacks(10'000));
    EXPECT_TRUE(spi.loggedIn.load());
    md.Release();
    // With no API object left, a zero timeout is enough.
    EXPECT_TRUE(ctpsim::WaitCallbacks(0)) << "no API object: nothing to wait for";
}

TEST_F(CtpSim, NoCallbackAfterReleaseReturns) {
    CountingSpi spi;
    Md md(&spi);
    ASSERT_TRUE(Eventually([&] { return spi.connected.load(); }));
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(Eventually([&] { return spi.loggedIn.load(); }));
    ASSERT_EQ(md.Subscribe({rb}), 0);
    // A burst of two billion cannot finish before the Release below; the second burst of 10 waits
    // behind it.
    ASSERT_GT(ctpsim::PushQuoteBurst({rb}, 2'000'000'000), 0);
    ASSERT_GT(ctpsim::PushQuoteBurst({rb}, 10), 0);  // queued behind, dropped by Release
    ASSERT_TRUE(Eventually([&] { return spi.count.load() > 1000; }));
    md.Release();
    // The count at Release must never move again: no callback may run after Release returns, and
    // the session list is empty.
    const std::int64_t atRelease = spi.count.load();
    EXPECT_LT(atRelease, 2'000'000'000);
    EXPECT_TRUE(ctpsim::WaitQuoteBursts(1000));  // both bursts ended or dropped
    std::this_thread::sleep_for(50ms);           // a late callback would show here
    EXPECT_EQ(spi.count.load(), atRelease);
    EXPECT_TRUE(ctpsim::Sessions().empty());

    // Returns flooding a trading session: Release in the middle is just as clean.
    Trader t;
    ASSERT_TRUE(t.Login());
    CThostFtdcOrderField o{};
    // 20000 injected returns flood the trading session; an empty record is enough for that.
    for (int i = 0; i < 20000; ++i) ctpsim::InjectOrderReturn(o, t.frontID, t.sessionID);
    // Released in the middle of the flood; the count read after Release must be the same 50 ms
    // later.
    t.Release();
    const std::size_t seen = t.spy.Count("RtnOrder");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.spy.Count("RtnOrder"), seen);
}

// Releases its own API object from inside a callback.
class SelfReleasingSpi : public CThostFtdcTraderSpi {
  public:
    // Release runs on the callback thread, inside the callback. released is set only after Release
    // returns there, so seeing it true shows the call came back.
    void OnFrontConnected() override {
        api->Release();
        released.store(true);
    }
    CThostFtdcTraderApi* api = nullptr;
    std::atomic<bool> released{false};
};

TEST_F(CtpSim, ReleaseFromInsideACallbackIsClean) {
    SelfReleasingSpi spi;
    spi.api = CThostFtdcTraderApi::CreateFtdcTraderApi();
    spi.api->RegisterSpi(&spi);
    std::string front = kFront;
    spi.api->RegisterFront(front.data());
    spi.api->Init();
    ASSERT_TRUE(Eventually([&] { return spi.released.load(); }));
    EXPECT_TRUE(ctpsim::Sessions().empty());
}

// Join must block until Release: after 20 ms the joiner has not returned, and after Release it
// has.
TEST_F(CtpSim, JoinReturnsOnceReleased) {
    auto* api = CThostFtdcTraderApi::CreateFtdcTraderApi();
    std::string front = kFront;
    api->RegisterFront(front.data());
    api->Init();
    std::atomic<bool> joined{false};
    std::thread joiner([&, api] {
        api->Join();
        joined.store(true);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(joined.load());
    api->Release();
    joiner.join();
    EXPECT_TRUE(joined.load());
}

// The block runs in a child process. It starts automatic quotes every 1 ms, connects both kinds of
// object, logs the market-data one in and exits without releasing anything. The child must exit
// with code 0, so exiting with both objects still running ends cleanly.
TEST_F(CtpSim, UnreleasedObjectsAreStoppedAtExit) {
    // The threadsafe style runs the child as a fresh run of the test program rather than as a
    // plain fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ctpsim::SetAutoQuotes(true, 1);
            auto* trader = CThostFtdcTraderApi::CreateFtdcTraderApi();
            auto* md = CThostFtdcMdApi::CreateFtdcMdApi();
            std::string front = kFront;
            trader->RegisterFront(front.data());
            md->RegisterFront(front.data());
            trader->Init();
            md->Init();
            CThostFtdcReqUserLoginField login{};
            Eventually([&] { return md->ReqUserLogin(&login, 0) == 0; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Records -----------------------------------------------------------------------------

TEST_F(CtpSim, RecordsEveryRequestWithItsRecord) {
    // ClearRequests comes after Login, so only the three requests below are recorded; EnableStamps
    // gives room for order stamps.
    Trader t;
    ASSERT_TRUE(t.Login());
    ctpsim::EnableStamps(16);
    ctpsim::ClearRequests();
    auto sent = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 2);
    Put(sent.OrderRef, "12");
    ASSERT_EQ(t.Insert(sent), 0);
    // The armed -3 is the first cancel's result, and that request is still recorded, with its
    // result.
    ctpsim::FailNextRequest(ctpsim::RequestKind::OrderAction, -3);
    EXPECT_EQ(t.CancelByRef(rb, "12"), -3);
    ASSERT_EQ(t.CancelByRef(rb, "12"), 0);

    const auto records = ctpsim::Requests();
    ASSERT_EQ(records.size(), 3u);
    const std::vector<ctpsim::RequestKind> kinds{ctpsim::RequestKind::OrderInsert,
                                                 ctpsim::RequestKind::OrderAction,
                                                 ctpsim::RequestKind::OrderAction};
    const std::vector<int> results{0, -3, 0};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Kind, kinds[i]);
        EXPECT_EQ(records[i].Result, results[i]);
        EXPECT_EQ(records[i].FrontID, t.frontID);
        EXPECT_EQ(records[i].SessionID, t.sessionID);
        EXPECT_GT(records[i].EnteredNanos, 0);
        if (i > 0) {
            EXPECT_GE(records[i].EnteredNanos, records[i - 1].EnteredNanos);
        }
    }
    // The insert, the failed cancel and the cancel each took the next request id, so the insert's
    // is requestID - 2.
    EXPECT_EQ(records[0].RequestID, t.requestID - 2);
    const auto& copy = std::get<CThostFtdcInputOrderField>(records[0].Body);
    // The recorded body is the sent record byte for byte; Put's zeroed tails make memcmp
    // meaningful.
    EXPECT_EQ(std::memcmp(&copy, &sent, sizeof sent), 0);
    EXPECT_STREQ(std::get<CThostFtdcInputOrderActionField>(records[2].Body).OrderRef, "12");

    const auto stamps = ctpsim::OrderStamps();
    // One order stamp for the one insert, equal to its record's entry time.
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0], records[0].EnteredNanos);

    Md md;
    ASSERT_TRUE(md.spy.WaitCount("Connected", 1));
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    // A subscription's body keeps the codes as given, in order, the unknown xx included.
    ASSERT_EQ(md.Subscribe({rb, "xx"}), 0);
    const auto all = ctpsim::Requests();
    ASSERT_EQ(all.back().Kind, ctpsim::RequestKind::SubscribeMarketData);
    EXPECT_EQ(std::get<std::vector<std::string>>(all.back().Body),
              (std::vector<std::string>{rb, "xx"}));

    // With a capacity of 1, the second subscription is not kept and is counted in RequestsDropped
    // instead.
    ctpsim::SetRequestCapacity(1);
    ctpsim::ClearRequests();
    ASSERT_EQ(md.Subscribe({m}), 0);
    ASSERT_EQ(md.Subscribe({m}), 0);
    EXPECT_EQ(ctpsim::Requests().size(), 1u);
    EXPECT_EQ(ctpsim::RequestsDropped(), 1u);
}

// Reset clears orders and positions but keeps the live session logged in, and the session can
// still query afterwards.
TEST_F(CtpSim, ResetKeepsLiveSessions) {
    Trader t;
    ASSERT_TRUE(t.Login());
    ctpsim::SetPosition("", "", {rb, 2, 2, 0, 0});
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(o), 0);
    ctpsim::Reset();
    EXPECT_TRUE(ctpsim::GetOrders().empty());
    EXPECT_TRUE(ctpsim::GetPositions().empty());
    ASSERT_EQ(ctpsim::Sessions().size(), 1u);
    EXPECT_TRUE(ctpsim::Sessions()[0].LoggedIn);
    CThostFtdcQryInvestorPositionField q{};
    EXPECT_EQ(t.api->ReqQryInvestorPosition(&q, 3), 0);
}

// Each call gives the control surface something it must refuse with invalid_argument: two bad
// positions, a malformed day, time or version, unknown codes, a zero fault code, an unknown
// request kind, a zero quote interval, a negative shown size, a zero tick, and a list with one
// code twice.
TEST_F(CtpSim, ControlRefusesBadArguments) {
    const std::function<void()> calls[] = {
        [] {
            ctpsim::SetPosition("", "", {"rb", 1, 2, 0, 0});
        },
        [] {
            ctpsim::SetPosition("", "", {"rb", 0, 0, 1, -1});
        },
        [] { ctpsim::SetTradingDay("2026-01-05"); },
        [] { ctpsim::SetApiVersion(std::string(64, 'v')); },
        [] { ctpsim::PushQuote(QuoteOf("zz0000")); },
        [this] {
            auto q = QuoteOf(rb);
            q.UpdateTime = "9:30";
            ctpsim::PushQuote(q);
        },
        [] { ctpsim::GetMarket("zz0000"); },
        [] { ctpsim::FailNextRequest(ctpsim::RequestKind::OrderInsert, 0); },
        [] { ctpsim::RejectNextAnswer(ctpsim::RequestKind::OrderInsert, 0); },
        [] { ctpsim::DropDuringNextAnswer(ctpsim::RequestKind::QryTrade, -1); },
        [] { ctpsim::DropDuringNextAnswer(static_cast<ctpsim::RequestKind>(99), 0); },
        [] { ctpsim::SetAutoQuotes(true, 0); },
        [] { ctpsim::SetShownSize(-1); },
        [] {
            ctpsim::MakeInstrument({"ab2601", "SHFE", 0, 10});
        },
        [] {
            auto f = ctpsim::MakeInstrument({"ab2601", "SHFE", 1, 10});
            ctpsim::SetInstruments({f, f});
        },
    };
    // The index names the failing call in the message.
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_THROW(calls[i](), std::invalid_argument) << "call " << i;
    }
    // The refused duplicate list left the default instruments in place.
    EXPECT_GE(ctpsim::GetInstruments().size(), 200u);  // the refused list changed nothing
}

// A single-instrument list replaces the default one. Its market is built from the tick: 1000 ticks
// of 0.5 give a pre-settlement of 500 and an ask of 500.5.
TEST_F(CtpSim, ReplacedInstrumentListTrades) {
    ctpsim::SetInstruments({ctpsim::MakeInstrument({"ab2601", "SHFE", 0.5, 7})});
    const ctpsim::MarketState s = ctpsim::GetMarket("ab2601");
    EXPECT_DOUBLE_EQ(s.PreSettlementPrice, 500);  // 1000 ticks
    EXPECT_DOUBLE_EQ(s.AskPrice1, 500.5);
    Trader t;
    ASSERT_TRUE(t.Login());
    // A FAK at the ask fills the lot and makes a today long.
    auto o = NewOrder("ab2601", THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 500.5, 1, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "0"));
    EXPECT_EQ(PositionIn("ab2601").LongToday, 1);
}

// ---- Sessions ----------------------------------------------------------------------------

TEST_F(CtpSim, EveryLoginIsANewSessionAndCarriesMaxOrderRef) {
    Trader t;
    ASSERT_TRUE(t.Login());
    const int front = t.frontID, first = t.sessionID;
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    Put(o.OrderRef, "41");
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder("41", "3"));
    // A second Login on the same connection keeps the FrontID but opens a new session.
    ASSERT_TRUE(t.Login());  // again on the same connection
    EXPECT_EQ(t.frontID, front);
    EXPECT_NE(t.sessionID, first);
    // The new session's login answer carries 41, the largest ref used so far.
    EXPECT_STREQ(t.spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin").back().MaxOrderRef,
                 "41");
    // The new session may use OrderRef 41 again: refs are per session.
    auto again = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    Put(again.OrderRef, "41");
    ASSERT_EQ(t.Insert(again), 0);
    // Two returns of ref 41 within the new session: the ref is free again there.
    ASSERT_TRUE(Eventually([&] { return t.spy.OrdersOf("41", t.sessionID).size() == 2; }));
}

// With a 50 ms reconnect delay the object reconnects by itself but comes back logged out. With the
// delay at 0 it stays down through 300 ms, until Reconnect.
TEST_F(CtpSim, DroppedObjectsReconnectByThemselvesAfterTheDelay) {
    ctpsim::SetReconnectDelay(50);
    Trader t;
    ASSERT_TRUE(t.Login());
    const int first = t.sessionID;
    ASSERT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
    ASSERT_TRUE(t.spy.WaitCount("Connected", 2));  // no Reconnect call
    EXPECT_FALSE(ctpsim::Sessions()[0].LoggedIn);  // the client logs in again
    ASSERT_TRUE(t.Login());
    EXPECT_NE(t.sessionID, first);

    ctpsim::SetReconnectDelay(0);  // off: down until Reconnect
    ASSERT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure), 1);
    EXPECT_FALSE(t.spy.WaitCount("Connected", 3, 300ms));
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    EXPECT_TRUE(t.spy.WaitCount("Connected", 3));
}

// The fronts restart between the day session and the night session: the next login is the
// new day's, which has no orders or trades of the old one and numbers them from 1 again.
TEST_F(CtpSim, ANewTradingDayRestartsTheFrontAndItsNumbers) {
    // Delay 0, so that every drop stays down until the test reconnects.
    ctpsim::SetReconnectDelay(0);
    Trader t;
    Md md;
    ASSERT_TRUE(t.Login());
    ASSERT_EQ(md.Login(), 0);
    // Starting a trading day drops both sessions.
    ctpsim::StartTradingDay("20300102");  // numbers from 1 in this process as well
    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 1));
    ASSERT_TRUE(md.spy.WaitCount("Disconnected", 1));
    for (const ctpsim::SessionInfo& s : ctpsim::Sessions()) EXPECT_FALSE(s.Connected);
    // Any reconnects both sessions.
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Any), 2);
    ASSERT_TRUE(t.Login());
    // The old day: a fill, and an order left resting at its end.
    auto fill = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2901, 2);
    // m's ask is 2901, one tick over its pre-settlement of 2900, so the buy at 2901 fills; the rb
    // bid at 2990 rests.
    auto rest = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(fill), 0);
    ASSERT_EQ(t.Insert(rest), 0);
    ASSERT_TRUE(t.spy.WaitOrder(rest.OrderRef, "3"));
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 1));
    const CThostFtdcTradeField oldFill = t.spy.Records<CThostFtdcTradeField>("RtnTrade")[0];
    EXPECT_EQ(PositionIn(m).LongToday, 2);

    // The new day ends the resting order and its frozen margin, and m's 2 today lots become older
    // lots; only the trader is reconnected.
    ctpsim::StartTradingDay("20300103");
    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 2));
    EXPECT_EQ(ctpsim::GetTradingDay(), "20300103");
    EXPECT_TRUE(ctpsim::GetOrders().empty()) << "the old day's orders end with it";
    EXPECT_EQ(ctpsim::GetTradingAccount().FrozenMargin, 0.0);
    const ctpsim::AccountPosition held = PositionIn(m);
    EXPECT_EQ(held.Long, 2);
    EXPECT_EQ(held.LongToday, 0) << "today's lots are older lots on the new day";
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    ASSERT_TRUE(t.Login());
    const auto login = t.spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin").back();
    EXPECT_STREQ(login.TradingDay, "20300103");
    // MaxOrderRef is 0 on the new day, and the trade query answers with a single empty callback.
    EXPECT_STREQ(login.MaxOrderRef, "0") << "order references start afresh";
    CThostFtdcQryTradeField qt{};
    ASSERT_EQ(t.api->ReqQryTrade(&qt, 40), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryTrade", 1));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.spy.Named("RspQryTrade")[0].Rec));

    // The new day's first fill repeats the old day's numbers; its market starts from the
    // settlement at the last price (bid 2901, ask 2902).
    auto again = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2902, 1);
    // The same ref fills at the new day's ask. Both days number from 1, so its TradeID and
    // OrderSysID equal the old fill's.
    Put(again.OrderRef, fill.OrderRef);
    ASSERT_EQ(t.Insert(again), 0);
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 2));
    const CThostFtdcTradeField newFill = t.spy.Records<CThostFtdcTradeField>("RtnTrade")[1];
    EXPECT_STREQ(newFill.TradeID, oldFill.TradeID);
    EXPECT_STREQ(newFill.OrderSysID, oldFill.OrderSysID);
    EXPECT_STREQ(newFill.TradingDay, "20300103");

    // Starting the current day again, or a day written with dashes, is refused.
    EXPECT_THROW(ctpsim::StartTradingDay("20300103"), std::invalid_argument);
    EXPECT_THROW(ctpsim::StartTradingDay("2030-01-04"), std::invalid_argument);
}

// The exchange never answers a stalled order: the broker keeps it as submitted.
TEST_F(CtpSim, AStalledOrderStaysSubmittedUntilCancelled) {
    Trader t;
    ASSERT_TRUE(t.Login());
    // Only the next order stalls: it gets its first return and nothing more, while the order after
    // it rests normally.
    ctpsim::StallNextOrder();
    auto stalled = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2901, 1);  // would fill
    auto next = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2890, 1);
    ASSERT_EQ(t.Insert(stalled), 0);
    ASSERT_EQ(t.Insert(next), 0);
    ASSERT_TRUE(t.spy.WaitOrder(next.OrderRef, "3"));
    const auto returns = t.spy.OrdersOf(stalled.OrderRef);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0].OrderStatus, THOST_FTDC_OST_Unknown);
    EXPECT_EQ(t.spy.Count("RtnTrade"), 0u);
    CThostFtdcQryOrderField q{};
    // The order query lists the stalled order first, still unknown and without an exchange number.
    ASSERT_EQ(t.api->ReqQryOrder(&q, 50), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryOrder", 2));
    const auto answer = t.spy.Records<CThostFtdcOrderField>("RspQryOrder");
    EXPECT_EQ(answer[0].OrderStatus, THOST_FTDC_OST_Unknown);
    EXPECT_STREQ(answer[0].OrderSysID, "");
    // A cancel by ref still ends it.
    ASSERT_EQ(t.CancelByRef(m, stalled.OrderRef), 0);
    EXPECT_TRUE(t.spy.WaitOrder(stalled.OrderRef, "5"));
}

// The third instrument answer disconnects the trader from inside its own callback. With the
// reconnect delay at 0 the session stays down, so the answer stops short: at least 3 callbacks,
// fewer than the list, and the last one not flagged.
TEST_F(CtpSim, AnAnswerInFlightAtTheDisconnectionIsCutShort) {
    ctpsim::SetReconnectDelay(0);
    Trader t;
    ASSERT_TRUE(t.Login());
    std::atomic<int> seen{0};
    t.spy.onInstrument = [&](bool) {
        if (++seen == 3)
            ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure);
    };
    CThostFtdcQryInstrumentField q{};
    ASSERT_EQ(t.api->ReqQryInstrument(&q, 7), 0);
    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 1));
    const auto answers = t.spy.Named("RspQryInstrument");
    EXPECT_LT(answers.size(), ctpsim::GetInstruments().size());
    EXPECT_GE(answers.size(), 3u);
    EXPECT_FALSE(answers.back().Last);
}

// ---- Query flow control ------------------------------------------------------------------

TEST_F(CtpSim, QueriesArePacedOneAtATimeAndPerSecond) {
    // With pacing at one query a second, a query sent inside the instrument answer's first
    // callback is refused with kTooManyWaiting, since one is still being answered. At the last
    // callback the answer is done, but this second's query was already spent, so
    // kTooManyPerSecond.
    ctpsim::SetQueryFlowControl(true);  // one a second
    Trader t;
    ASSERT_TRUE(t.Login());
    // Results of queries sent from inside the answer: at its first record, and at its last.
    std::atomic<int> sent{0}, atFirst{1}, atLast{1};
    t.spy.onInstrument = [&](bool last) {
        CThostFtdcQryInvestorPositionField p{};
        if (sent.load() == 0) {
            atFirst = t.api->ReqQryInvestorPosition(&p, 9);
            sent = 1;
        } else if (sent.load() == 1 && last) {
            atLast = t.api->ReqQryInvestorPosition(&p, 9);
            sent = 2;
        }
    };
    CThostFtdcQryInstrumentField q{};
    ASSERT_EQ(t.api->ReqQryInstrument(&q, 8), 0);
    // atFirst and atLast start at 1, neither success nor a refusal, so a query that was never sent
    // would show.
    ASSERT_TRUE(Eventually([&] { return sent.load() == 2; }));
    // While answering: one at a time; at the last record the answer is complete, but the
    // second's budget is spent.
    EXPECT_EQ(atFirst.load(), ctpsim::kTooManyWaiting);
    EXPECT_EQ(atLast.load(), ctpsim::kTooManyPerSecond);
    const auto start = std::chrono::steady_clock::now();
    CThostFtdcQryTradingAccountField a{};
    int rc = ctpsim::kTooManyPerSecond;
    // Retries every 20 ms, for up to 3 s, until the next second's budget lets one through.
    while (rc == ctpsim::kTooManyPerSecond && std::chrono::steady_clock::now() - start < 3s) {
        std::this_thread::sleep_for(20ms);
        rc = t.api->ReqQryTradingAccount(&a, 10);
    }
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(t.spy.WaitCount("RspQryTradingAccount", 1));

    // At 100 a second, two more account queries go through, the second within 100 ms.
    ctpsim::SetQueryFlowControl(true, 100);  // the limit is settable
    ASSERT_TRUE(Eventually([&] { return t.api->ReqQryTradingAccount(&a, 11) == 0; }));
    ASSERT_TRUE(t.spy.WaitCount("RspQryTradingAccount", 2));
    EXPECT_TRUE(Eventually([&] { return t.api->ReqQryTradingAccount(&a, 12) == 0; }, 100ms));
}

// ---- Exchange refusals -------------------------------------------------------------------

TEST_F(CtpSim, TheExchangeRefusesPricesBeyondTheLimitsWithAnOrderReturn) {
    // rb long 2 older, so the sell below passes the broker's position check. 3211 is above the
    // upper limit of 3210, and 2789 below the lower limit of 2790.
    ctpsim::SetPosition("", "", {rb, 2, 0, 0, 0});
    Trader t;
    ASSERT_TRUE(t.Login());
    const std::pair<char, double> cases[] = {{THOST_FTDC_D_Buy, 3211}, {THOST_FTDC_D_Sell, 2789}};
    for (const auto& [direction, price] : cases) {
        SCOPED_TRACE(price);
        // The sell closes: its frozen lots come back with the refusal.
        auto o = NewOrder(rb, direction,
                          direction == THOST_FTDC_D_Buy ? THOST_FTDC_OF_Open : THOST_FTDC_OF_Close,
                          price, 2);
        ASSERT_EQ(t.Insert(o), 0);
        // The exchange refuses with an order return: unknown first, then insert-rejected and
        // cancelled, still without an exchange number, and carrying the vendor's refusal text.
        ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "5"));
        const auto orders = t.spy.OrdersOf(o.OrderRef);
        ASSERT_EQ(orders.size(), 2u);
        EXPECT_EQ(orders[0].OrderStatus, THOST_FTDC_OST_Unknown);
        EXPECT_EQ(orders[1].OrderSubmitStatus, THOST_FTDC_OSS_InsertRejected);
        EXPECT_STREQ(orders[1].OrderSysID, "");
        EXPECT_EQ(Utf8(orders[1].StatusMsg), "已撤单报单被拒绝SHFE:报单价格超出涨跌停板");
    }
    // No RspOrderInsert or ErrRtnOrderInsert: those answers are for refusals at the broker.
    EXPECT_EQ(t.spy.Count("ErrRtnOrderInsert"), 0u);  // broker-level refusals only
    EXPECT_EQ(t.spy.Count("RspOrderInsert"), 0u);
    // The refused close froze its 2 lots and gave them back, so a close of 2 at the bid fills
    // whole.
    auto close = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_Close, 3000, 2);
    ASSERT_EQ(t.Insert(close), 0);
    EXPECT_TRUE(t.spy.WaitOrder(close.OrderRef, "0"));
}

// ---- Trading hours -----------------------------------------------------------------------

TEST_F(CtpSim, TradingHoursFollowEachProductsSessions) {
    // SetSimulatedClock sets the time that phases are judged by.
    ctpsim::SetTradingHours(true);
    const std::string cu = CodeOf("SHFE", "cu"), au = CodeOf("SHFE", "au"),
                      jd = CodeOf("DCE", "jd"), IF = CodeOf("CFFEX", "IF"),
                      T = CodeOf("CFFEX", "T");
    struct Case {
        std::string code;
        const char* clock;  // 2026-12-14 is a Monday
        char phase;
    };
    // rb: ordering and matching auction before 09:00, no trading at 10:20 and at noon, closed from
    // 15:00; at night an auction before 21:00, trading until 23:00. cu trades past midnight and au
    // later still; jd has no night session. IF is closed at 09:10 and at 15:10, while T still
    // trades at 15:10. Friday's night counts for Monday and runs into Saturday's small hours;
    // Saturday's day is closed.
    const Case cases[] = {
        {rb, "20261214 08:56:00", THOST_FTDC_IS_AuctionOrdering},
        {rb, "20261214 08:59:30", THOST_FTDC_IS_AuctionMatch},
        {rb, "20261214 09:00:00", THOST_FTDC_IS_Continous},
        {rb, "20261214 10:20:00", THOST_FTDC_IS_NoTrading},
        {rb, "20261214 12:00:00", THOST_FTDC_IS_NoTrading},
        {rb, "20261214 14:59:59", THOST_FTDC_IS_Continous},
        {rb, "20261214 15:00:00", THOST_FTDC_IS_Closed},
        {rb, "20261214 20:57:00", THOST_FTDC_IS_AuctionOrdering},
        {rb, "20261214 22:59:00", THOST_FTDC_IS_Continous},
        {rb, "20261214 23:00:00", THOST_FTDC_IS_Closed},
        {cu, "20261215 00:59:00", THOST_FTDC_IS_Continous},
        {cu, "20261215 01:00:00", THOST_FTDC_IS_Closed},
        {au, "20261215 02:29:00", THOST_FTDC_IS_Continous},
        {jd, "20261214 21:30:00", THOST_FTDC_IS_Closed},  // no night session
        {IF, "20261214 09:10:00", THOST_FTDC_IS_Closed},
        {IF, "20261214 09:26:00", THOST_FTDC_IS_AuctionOrdering},
        {IF, "20261214 13:00:00", THOST_FTDC_IS_Continous},
        {IF, "20261214 15:10:00", THOST_FTDC_IS_Closed},
        {T, "20261214 15:10:00", THOST_FTDC_IS_Continous},
        {rb, "20261218 21:30:00", THOST_FTDC_IS_Continous},  // Friday night, for Monday
        {cu, "20261219 00:30:00", THOST_FTDC_IS_Continous},
        {rb, "20261219 10:00:00", THOST_FTDC_IS_Closed},  // Saturday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + c.clock);
        ctpsim::SetSimulatedClock(c.clock);
        EXPECT_EQ(ctpsim::InstrumentPhase(c.code), c.phase);
    }
    // No night session before a holiday.
    ctpsim::SetHolidays({"20261215"});
    // A holiday on the 15th removes the night session of the 14th and the 15th's own day session.
    ctpsim::SetSimulatedClock("20261214 21:30:00");
    EXPECT_EQ(ctpsim::InstrumentPhase(rb), THOST_FTDC_IS_Closed);
    ctpsim::SetSimulatedClock("20261215 10:00:00");
    EXPECT_EQ(ctpsim::InstrumentPhase(rb), THOST_FTDC_IS_Closed);

    // With the hours off, every phase reads continuous.
    ctpsim::SetTradingHours(false);
    EXPECT_EQ(ctpsim::InstrumentPhase(rb), THOST_FTDC_IS_Continous);
}

TEST_F(CtpSim, OutsideTradingPhasesTheExchangeRefusesAndAuctionsHoldOrders) {
    // At 10:20, in the break, the exchange rejects the order with an order return.
    ctpsim::SetSimulatedClock("20261214 10:20:00");
    ctpsim::SetTradingHours(true);
    Trader t;
    ASSERT_TRUE(t.Login());
    auto inBreak = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 1);
    ASSERT_EQ(t.Insert(inBreak), 0);
    ASSERT_TRUE(t.spy.WaitOrder(inBreak.OrderRef, "5"));
    EXPECT_EQ(t.spy.OrdersOf(inBreak.OrderRef).back().OrderSubmitStatus,
              THOST_FTDC_OSS_InsertRejected);

    // Moving to 10:30 brings a status return for product rb with status '2', trading again.
    ctpsim::SetSimulatedClock("20261214 10:30:00");  // trading again: a status return
    ASSERT_TRUE(Eventually([&] {
        for (const auto& st :
             t.spy.Records<CThostFtdcInstrumentStatusField>("RtnInstrumentStatus")) {
            if (std::string(st.InstrumentID) == "rb" && st.InstrumentStatus == '2') return true;
        }
        return false;
    }));

    // In the night auction the GFD is held, resting, while the FAK is cancelled. Neither trades
    // until 21:00, when the GFD fills.
    ctpsim::SetSimulatedClock("20261214 20:56:00");  // night auction
    auto gfd = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 1);
    auto fak = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 1, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(gfd), 0);
    ASSERT_EQ(t.Insert(fak), 0);
    ASSERT_TRUE(t.spy.WaitOrder(fak.OrderRef, "5"));
    ASSERT_TRUE(t.spy.WaitOrder(gfd.OrderRef, "3"));
    EXPECT_EQ(t.spy.Count("RtnTrade"), 0u);  // held through the auction
    ctpsim::SetSimulatedClock("20261214 21:00:00");
    EXPECT_TRUE(t.spy.WaitOrder(gfd.OrderRef, "0"));
}

// ---- Funds and margin --------------------------------------------------------------------

TEST_F(CtpSim, FundsFreezeMarginAndRefuseWhatIsNotCovered) {
    // rb margin 0.1 of value and 2.5 a lot, funds 10,000. After 8970 and 7.5 are frozen, 1022.5 is
    // left, less than the 2990 margin and 2.5 commission of one more lot, so that lot is refused
    // with kErrInsufficientMoney.
    ctpsim::SetProductFees("SHFE", "rb", 0.1, 2.5);
    ctpsim::SetFunds("", "", 10'000);
    Trader t;
    ASSERT_TRUE(t.Login());
    // 3 lots at 2990 x 10 x 0.1 = 8970 margin and 7.5 commission: covered.
    auto rest = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 3);
    ASSERT_EQ(t.Insert(rest), 0);
    ASSERT_TRUE(t.spy.WaitOrder(rest.OrderRef, "3"));
    auto acct = ctpsim::GetTradingAccount();
    EXPECT_DOUBLE_EQ(acct.FrozenMargin, 8970);
    EXPECT_DOUBLE_EQ(acct.FrozenCommission, 7.5);
    EXPECT_DOUBLE_EQ(acct.Available, 10'000 - 8970 - 7.5);

    auto more = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(more), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspOrderInsert", 1));
    EXPECT_EQ(t.spy.Named("RspOrderInsert")[0].ErrorID, ctpsim::kErrInsufficientMoney);

    // Cancelling frees all the frozen money.
    ASSERT_EQ(t.CancelByRef(rb, rest.OrderRef), 0);
    ASSERT_TRUE(t.spy.WaitOrder(rest.OrderRef, "5"));
    acct = ctpsim::GetTradingAccount();
    EXPECT_DOUBLE_EQ(acct.FrozenMargin, 0);
    EXPECT_DOUBLE_EQ(acct.Available, 10'000);

    // A fill moves frozen margin to the position (at its fill price) and pays commission.
    auto fill = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 2, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(fill), 0);
    ASSERT_TRUE(t.spy.WaitOrder(fill.OrderRef, "0"));
    acct = ctpsim::GetTradingAccount();
    EXPECT_DOUBLE_EQ(acct.FrozenMargin, 0);
    // 2 lots filled at 3001: 6002 margin and 5 commission, leaving 3993 available.
    EXPECT_DOUBLE_EQ(acct.CurrMargin, 2 * 3001 * 10 * 0.1);
    EXPECT_DOUBLE_EQ(acct.Commission, 5);
    EXPECT_DOUBLE_EQ(acct.Available, 10'000 - 5 - 6002);

    CThostFtdcQryTradingAccountField q{};
    // The account query answers with the same figures, under the default user's AccountID.
    ASSERT_EQ(t.api->ReqQryTradingAccount(&q, 20), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryTradingAccount", 1));
    const auto answer = t.spy.Records<CThostFtdcTradingAccountField>("RspQryTradingAccount");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_DOUBLE_EQ(answer[0].Available, acct.Available);
    EXPECT_STREQ(answer[0].AccountID, ctpsim::kDefaultUserID);
}

// Trades at exactly `price`: the opposite best level is moved there first.
void Deal(Trader& t, const std::string& code, char direction, char offset, double price, int lots) {
    // Sets the opposite best level to price, with its own side one tick away and 100 lots on each,
    // so a FAK at price fills whole at exactly that price. The tick comes from the current list
    // and stays 0 for a code not listed.
    double tick = 0;
    for (const auto& f : ctpsim::GetInstruments()) {
        if (f.InstrumentID == code) tick = f.PriceTick;
    }
    ctpsim::MarketState m = ctpsim::GetMarket(code);
    const bool buy = direction == THOST_FTDC_D_Buy;
    m.BidPrice1 = buy ? price - tick : price;
    m.AskPrice1 = buy ? price : price + tick;
    m.BidVolume1 = m.AskVolume1 = 100;
    ctpsim::SetMarket(m);
    auto o = NewOrder(code, direction, offset, price, lots, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "05"));
    ASSERT_EQ(t.spy.OrdersOf(o.OrderRef).back().OrderStatus, THOST_FTDC_OST_AllTraded);
}

// Moves only the last price, which position profits are marked to.
void MarkAt(const std::string& code, double last) {
    ctpsim::MarketState m = ctpsim::GetMarket(code);
    m.LastPrice = last;
    ctpsim::SetMarket(m);
}

// Every record of one position query.
std::vector<CThostFtdcInvestorPositionField> QueryPositions(Trader& t) {
    // Counts the answers first, so the wait and the collection see only this query's. The request
    // id is the Trader's next.
    const std::size_t before = t.spy.Count("RspQryInvestorPosition");
    CThostFtdcQryInvestorPositionField q{};
    EXPECT_EQ(t.api->ReqQryInvestorPosition(&q, ++t.requestID), 0);
    EXPECT_TRUE(Eventually([&] {
        const auto e = t.spy.Named("RspQryInvestorPosition");
        return e.size() > before && e.back().Last;
    }));
    std::vector<CThostFtdcInvestorPositionField> out;
    const auto e = t.spy.Named("RspQryInvestorPosition");
    for (std::size_t i = before; i < e.size(); ++i) {
        if (auto* p = std::get_if<CThostFtdcInvestorPositionField>(&e[i].Rec)) out.push_back(*p);
    }
    return out;
}

// One position record as a broker computes it by hand.
struct PositionMoney {
    // The figures of one position record as worked out by hand.
    std::string code;
    char direction, date;
    int position, today;
    double cost, openCost, profit, closeProfit, margin;
    int frozen;  // lots held by working closes
};

// Records are matched by code, direction and date. Lots held by a working close appear in the
// closing side's frozen field: ShortFrozen for a long record, LongFrozen for a short one.
void ExpectPositions(const std::vector<CThostFtdcInvestorPositionField>& got,
                     const std::vector<PositionMoney>& want) {
    EXPECT_EQ(got.size(), want.size());
    for (const PositionMoney& w : want) {
        SCOPED_TRACE(w.code + " " + w.direction + w.date);
        const auto it = std::find_if(got.begin(), got.end(), [&](const auto& p) {
            return p.InstrumentID == w.code && p.PosiDirection == w.direction &&
                   p.PositionDate == w.date;
        });
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->Position, w.position);
        EXPECT_EQ(it->TodayPosition, w.today);
        EXPECT_NEAR(it->PositionCost, w.cost, 1e-6);
        EXPECT_NEAR(it->OpenCost, w.openCost, 1e-6);
        EXPECT_NEAR(it->PositionProfit, w.profit, 1e-6);
        EXPECT_NEAR(it->CloseProfit, w.closeProfit, 1e-6);
        EXPECT_NEAR(it->UseMargin, w.margin, 1e-6);
        EXPECT_EQ(w.direction == THOST_FTDC_PD_Long ? it->ShortFrozen : it->LongFrozen, w.frozen);
    }
}

// A day of trades on the four position rules, every figure worked out by hand; then the
// settlement with a working close order and open positions, and the next day.
TEST_F(CtpSim, PositionsAndTheAccountFollowTheMoneyAcrossASettlement) {
    // sc's pre-settlement of 500 and SR's of 6000 are the prices their older lots cost.
    const std::string sc = CodeOf("INE", "sc"), sr = CodeOf("CZCE", "SR");
    ctpsim::SetPreSettlementPrice(sc, 500);
    ctpsim::SetPreSettlementPrice(sr, 6000);
    for (const auto& [exchange, product] : std::vector<std::pair<std::string, std::string>>{
             {"SHFE", "rb"}, {"INE", "sc"}, {"CZCE", "SR"}, {"DCE", "m"}}) {
        // Every traded product: 2 a lot in commission, long margin 0.1 and short margin 0.12 of
        // the value.
        ctpsim::SetProductFees(exchange, product, 0.1, 2, 0.12);  // short side: its own rate
    }
    // SR starts short 3 older at 6000, beside rb's long 2 older.
    ctpsim::SetPosition("", "", {rb, 2, 0, 0, 0});  // older lots, at the pre-settlement 3000
    ctpsim::SetPosition("", "", {sr, 0, 0, 3, 0});  // at 6000
    ctpsim::SetReconnectDelay(0);
    Trader t;
    ASSERT_TRUE(t.Login());
    struct Trade {
        std::string code;
        char direction, offset;
        double price;
        int lots;
        double closeProfit;
    };
    // Close profits: rb 200 + 1700 + 500; sc -1200 + 500; SR 1000 + 600, both closes taking the
    // older lots; m 200 from the earlier 2910 lot. That is 3500 in all, over 18 lots traded.
    const Trade trades[] = {
        // SHFE: today's and older lots closed apart, older lots at the pre-settlement price.
        {rb, '0', THOST_FTDC_OF_Open, 3150, 2, 0},
        {rb, '1', THOST_FTDC_OF_CloseToday, 3170, 1, (3170 - 3150) * 10},
        {rb, '1', THOST_FTDC_OF_Close, 3170, 1, (3170 - 3000) * 10},
        {rb, '1', THOST_FTDC_OF_Open, 3100, 2, 0},
        {rb, '0', THOST_FTDC_OF_CloseToday, 3050, 1, (3100 - 3050) * 10},
        // INE: the same rules, a tick of 0.1 and 1000 a lot; closed out, the day's profit stays.
        {sc, '0', THOST_FTDC_OF_Open, 501.5, 2, 0},
        {sc, '1', THOST_FTDC_OF_CloseToday, 500.3, 1, -1200},
        {sc, '1', THOST_FTDC_OF_CloseToday, 502, 1, 500},
        // CZCE: any close takes older lots first.
        {sr, '0', THOST_FTDC_OF_Close, 5950, 2, (6000 - 5950) * 10 * 2},
        {sr, '1', THOST_FTDC_OF_Open, 5960, 1, 0},
        {sr, '0', THOST_FTDC_OF_Close, 5940, 1, (6000 - 5940) * 10},
        // DCE: today's lots close in the order they were opened.
        {m, '0', THOST_FTDC_OF_Open, 2910, 1, 0},
        {m, '0', THOST_FTDC_OF_Open, 2920, 1, 0},
        {m, '1', THOST_FTDC_OF_Close, 2930, 1, (2930 - 2910) * 10},
    };
    double closeProfit = 0;
    int lots = 0;
    // Each deal's close profit is added up and compared with the account right after it.
    for (const Trade& d : trades) {
        SCOPED_TRACE(d.code + " " + d.direction + d.offset + " " + std::to_string(d.price));
        Deal(t, d.code, d.direction, d.offset, d.price, d.lots);
        closeProfit += d.closeProfit;
        lots += d.lots;
        EXPECT_NEAR(ctpsim::GetTradingAccount().CloseProfit, closeProfit, 1e-6);
    }
    // A working close holds one older lot of rb; rb is marked away from its last fill.
    auto hold = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseYesterday, 3200, 1);
    // Resting at 3200, above the market, it freezes one older rb lot.
    ASSERT_EQ(t.Insert(hold), 0);
    ASSERT_TRUE(t.spy.WaitOrder(hold.OrderRef, "3"));
    // Marked at 3080: rb's today long from 3150 shows -700, its older long from 3000 shows +800,
    // and its today short from 3100 shows +200.
    MarkAt(rb, 3080);

    // In the records expected below, SR's remaining short is the lot opened at 5960, marked at its
    // last trade of 5940 for +200, with its close profits 1000 + 600. m's remaining long is the
    // 2920 lot, +100 at 2930. sc, closed out, keeps a zero record with its -700.
    const char L = THOST_FTDC_PD_Long, S = THOST_FTDC_PD_Short, T = THOST_FTDC_PSD_Today,
               H = THOST_FTDC_PSD_History;
    ExpectPositions(QueryPositions(t),
                    {
                        {rb, L, T, 1, 1, 31500, 31500, -700, 200, 3150, 0},
                        {rb, L, H, 1, 0, 30000, 30000, 800, 1700, 3000, 1},
                        {rb, S, T, 1, 1, 31000, 31000, 200, 500, 31000 * 0.12, 0},
                        {sc, L, T, 0, 0, 0, 0, 0, -700, 0, 0},
                        {sr, S, T, 1, 1, 59600, 59600, 200, 1600, 59600 * 0.12, 0},
                        {m, L, T, 1, 1, 29200, 29200, 100, 200, 2920, 0},
                    });
    // Commission 2 × 18 lots = 36; position profit 600; margin 3150 + 3000 + 3720 + 7152 + 2920 =
    // 19942.
    const double commission = 2.0 * lots, positionProfit = -700 + 800 + 200 + 200 + 100;
    const double margin = 3150 + 3000 + 31000 * 0.12 + 59600 * 0.12 + 2920;
    auto acct = ctpsim::GetTradingAccount();
    EXPECT_NEAR(acct.CloseProfit, 3500, 1e-6);
    EXPECT_NEAR(acct.PositionProfit, positionProfit, 1e-6);
    EXPECT_NEAR(acct.Commission, commission, 1e-6);
    EXPECT_NEAR(acct.CurrMargin, margin, 1e-6);
    // Balance 10,000,000 + 3500 + 600 - 36 = 10,004,064; available is that less the margin.
    const double balance = 10'000'000 + 3500 + positionProfit - commission;
    EXPECT_NEAR(acct.Balance, balance, 1e-6);
    EXPECT_NEAR(acct.Available, balance - margin, 1e-6);
    // A net deposit of 600 moves the balance by 600; withdrawing the whole balance is refused.
    ctpsim::Deposit("", "", 1000);
    ctpsim::Deposit("", "", -400);
    EXPECT_NEAR(ctpsim::GetTradingAccount().Balance, balance + 600, 1e-6);
    EXPECT_THROW(ctpsim::Deposit("", "", -balance), std::invalid_argument);

    // Settlement: rb at a given price, the others at their last prices.
    ctpsim::StartTradingDay("20300104", {{rb, 3100}});
    // Settled at rb 3100, SR 5940 and m 2930: rb today long -500, older long +1000, short 0; SR
    // +200; m +100; 800 in all. The carried balance drops the 600 of marks and adds these 800:
    // 10,004,664 - 600 + 800 = 10,004,864.
    const double settledProfit = -500 + 1000 + 0 + 200 + 100;
    const double carried = balance + 600 - positionProfit + settledProfit;
    ASSERT_NEAR(carried, 10'004'864, 1e-6);
    const std::string statement = ctpsim::GetSettlementStatement();
    EXPECT_NE(statement.find(": 10004864.00\n"), std::string::npos) << "the balance carried";
    // rb's line: long 2 at an average of (3150 + 3000) / 2 = 3075, short 1 at 3100, pre-settlement
    // 3000, settlement 3100, settled profit -500 + 1000 + 0 = 500.
    EXPECT_NE(statement.find(rb + "|2|3075|1|3100|3000|3100|500.00|"), std::string::npos)
        << "rb: long 2 at 3075 on average, short 1 at 3100, settled at 3100";
    // Settlement also ends the working close.
    EXPECT_TRUE(ctpsim::GetOrders().empty());

    ASSERT_TRUE(t.spy.WaitCount("Disconnected", 1));
    ASSERT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    ASSERT_TRUE(t.spy.WaitCount("Connected", 2));
    // Logged in without confirming on the new day, so an order is refused for the missing
    // confirmation.
    ASSERT_TRUE(t.Login(ctpsim::kDefaultBrokerID, ctpsim::kDefaultUserID, false));
    ASSERT_EQ(t.spy.Records<CThostFtdcRspUserLoginField>("RspUserLogin").back().TradingDay,
              std::string("20300104"));
    auto early = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2930, 1);
    const std::size_t refusals = t.spy.Count("RspOrderInsert");
    ASSERT_EQ(t.Insert(early), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspOrderInsert", refusals + 1));
    EXPECT_EQ(t.spy.Named("RspOrderInsert").back().ErrorID, ctpsim::kErrSettlementNotConfirmed);

    // The new day: every lot older, costing the settlement price, nothing frozen.
    ExpectPositions(QueryPositions(t),
                    {
                        {rb, L, H, 2, 0, 62000, 61500, 0, 0, 6200, 0},
                        {rb, S, H, 1, 0, 31000, 31000, 0, 0, 31000 * 0.12, 0},
                        {sr, S, T, 1, 0, 59400, 59600, 0, 0, 59400 * 0.12, 0},
                        {m, L, T, 1, 0, 29300, 29200, 0, 0, 2930, 0},
                    });
    // In the positions above, cost is the settlement price times lots times 10 (rb 2 × 3100 × 10 =
    // 62000), while OpenCost keeps the opening prices ((3150 + 3000) × 10 = 61500), and margin
    // follows cost: 6200. sc, closed out, has no record any more.
    acct = ctpsim::GetTradingAccount();
    EXPECT_NEAR(acct.PreBalance, carried, 1e-6);
    EXPECT_NEAR(acct.Balance, carried, 1e-6);
    EXPECT_EQ(acct.CloseProfit, 0);
    EXPECT_EQ(acct.Commission, 0);
    EXPECT_EQ(acct.FrozenMargin, 0);
    // Current margin on the new day comes from the settlement prices.
    EXPECT_NEAR(acct.CurrMargin, 6200 + 31000 * 0.12 + 59400 * 0.12 + 2930, 1e-6);
    EXPECT_EQ(ctpsim::GetMarket(rb).PreSettlementPrice, 3100);

    // An unknown code or a zero settlement price is refused, and the day stays as it was.
    EXPECT_THROW(ctpsim::StartTradingDay("20300105", {{"nothing", 1}}), std::invalid_argument);
    EXPECT_THROW(ctpsim::StartTradingDay("20300105", {{rb, 0}}), std::invalid_argument);
    EXPECT_EQ(ctpsim::GetTradingDay(), "20300104");
}

// ---- Book --------------------------------------------------------------------------------

TEST_F(CtpSim, SnapshotsCarryFiveLevelsAndOrdersSweepThem) {
    // 2 lots on each level. The snapshot shows five levels on each side, one tick apart, and a FAK
    // for 7 up to 3004 takes 2 at each of 3001, 3002 and 3003 and the last 1 at 3004.
    ctpsim::SetShownSize(2);
    Md md;
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    ASSERT_EQ(md.Subscribe({rb}), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspSubMarketData", 1));
    ASSERT_EQ(ctpsim::PushQuote(QuoteOf(rb)), 1);
    ASSERT_TRUE(md.spy.WaitCount("Quote", 1));
    const auto q = md.spy.Records<CThostFtdcDepthMarketDataField>("Quote").back();
    const double bids[] = {q.BidPrice1, q.BidPrice2, q.BidPrice3, q.BidPrice4, q.BidPrice5};
    const double asks[] = {q.AskPrice1, q.AskPrice2, q.AskPrice3, q.AskPrice4, q.AskPrice5};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(bids[k], 3000 - k);
        EXPECT_DOUBLE_EQ(asks[k], 3001 + k);
    }
    EXPECT_EQ(q.AskVolume3, 2);

    Trader t;
    ASSERT_TRUE(t.Login());
    // Seven lots at up to 3004 sweep the ask levels in price order.
    auto sweep = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3004, 7, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(sweep), 0);
    ASSERT_TRUE(t.spy.WaitOrder(sweep.OrderRef, "0"));
    // The order's final report may come before its last trade return, as on a real front.
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 4));
    std::vector<std::pair<double, int>> fills;
    for (const auto& tr : t.spy.Records<CThostFtdcTradeField>("RtnTrade")) {
        fills.emplace_back(tr.Price, tr.Volume);
    }
    EXPECT_EQ(fills,
              (std::vector<std::pair<double, int>>{{3001, 2}, {3002, 2}, {3003, 2}, {3004, 1}}));
    EXPECT_EQ(PositionIn(rb).Long, 7);
}

TEST_F(CtpSim, ALimitLockedBookHasOneSideEmpty) {
    Md md;
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    ASSERT_EQ(md.Subscribe({rb}), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspSubMarketData", 1));
    // Locked at the upper limit: the bid sits at 3210 and the ask side is empty, with price
    // DBL_MAX and volume 0 where checked, so a FAK buy at the limit is cancelled without a trade.
    ctpsim::LockLimit(rb, true);
    ASSERT_EQ(ctpsim::PushQuote(QuoteOf(rb)), 1);
    ASSERT_TRUE(md.spy.WaitCount("Quote", 1));
    const auto q = md.spy.Records<CThostFtdcDepthMarketDataField>("Quote").back();
    EXPECT_DOUBLE_EQ(q.BidPrice1, 3210);  // the upper limit
    EXPECT_EQ(q.AskPrice1, DBL_MAX);
    EXPECT_EQ(q.AskVolume1, 0);
    EXPECT_EQ(q.AskPrice5, DBL_MAX);

    Trader t;
    ASSERT_TRUE(t.Login());
    auto buy = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3210, 1, THOST_FTDC_TC_IOC);
    ASSERT_EQ(t.Insert(buy), 0);
    ASSERT_TRUE(t.spy.WaitOrder(buy.OrderRef, "5"));  // nobody sells
    EXPECT_EQ(t.spy.Count("RtnTrade"), 0u);
}

TEST_F(CtpSim, TheFirstSnapshotMayBeThePreviousClose) {
    // An interval of a minute leaves only the snapshot sent on subscription within the test. With
    // a stale first snapshot, it carries 15:00:00 of the day before.
    ctpsim::SetAutoQuotes(true, 60'000);  // the subscription's own snapshot only
    ctpsim::SetStaleFirstSnapshot(true);
    Md md;
    ASSERT_EQ(md.Login(), 0);
    ASSERT_TRUE(md.spy.WaitCount("RspUserLogin", 1));
    ASSERT_EQ(md.Subscribe({rb}), 0);
    ASSERT_TRUE(md.spy.WaitCount("Quote", 1));
    const auto q = md.spy.Records<CThostFtdcDepthMarketDataField>("Quote")[0];
    EXPECT_STREQ(q.UpdateTime, "15:00:00");
    EXPECT_EQ(orvalis::FormatDate(orvalis::BeijingNow() - orvalis::kDay), q.ActionDay);
}

// ---- Return ordering ---------------------------------------------------------------------

TEST_F(CtpSim, TradesMayComeBeforeTheirOrderReturns) {
    // With trade-before-order on, the fill's trade comes between the first return and the final
    // one, with no resting return in between.
    ctpsim::SetTradeBeforeOrder(true);
    Trader t;
    ASSERT_TRUE(t.Login());
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 1);
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "0"));
    std::vector<std::string> seen;
    for (const Event& e : t.spy.All()) {
        if (const auto* r = std::get_if<CThostFtdcOrderField>(&e.Rec)) {
            seen.push_back(std::string("order ") + r->OrderStatus);
        } else if (e.Name == "RtnTrade") {
            seen.push_back("trade");
        }
    }
    // The fill's trade comes before any order return carrying the exchange's number.
    EXPECT_EQ(seen, (std::vector<std::string>{"order a", "trade", "order 0"}));
    EXPECT_STREQ(t.spy.OrdersOf(o.OrderRef).back().OrderSysID,
                 t.spy.Records<CThostFtdcTradeField>("RtnTrade")[0].OrderSysID);
}

// An accepted cancel gives four returns: unknown, resting, cancel submitted with the status still
// resting, then cancelled.
TEST_F(CtpSim, AnAcceptedCancelReportsCancelSubmittedFirst) {
    Trader t;
    ASSERT_TRUE(t.Login());
    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "3"));
    ASSERT_EQ(t.CancelByRef(rb, o.OrderRef), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "5"));
    const auto orders = t.spy.OrdersOf(o.OrderRef);
    ASSERT_EQ(orders.size(), 4u);
    EXPECT_EQ(orders[2].OrderSubmitStatus, THOST_FTDC_OSS_CancelSubmitted);
    EXPECT_EQ(orders[2].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);
    EXPECT_EQ(orders[3].OrderStatus, THOST_FTDC_OST_Canceled);

    // With the cancel-submitted return turned off, the same cancel gives three returns.
    ctpsim::SetCancelSubmittedReturn(false);
    auto p = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    ASSERT_EQ(t.Insert(p), 0);
    ASSERT_TRUE(t.spy.WaitOrder(p.OrderRef, "3"));
    ASSERT_EQ(t.CancelByRef(rb, p.OrderRef), 0);
    ASSERT_TRUE(t.spy.WaitOrder(p.OrderRef, "5"));
    EXPECT_EQ(t.spy.OrdersOf(p.OrderRef).size(), 3u);
}

// Each return says its order's state in the vendor's words; a cancel-submitted return keeps
// the words of the state it leaves unchanged.
TEST_F(CtpSim, OrderReturnsCarryTheVendorsStatusTexts) {
    // Shown size 2 sets each case's fills: 3 lots at 3001 take 2 and leave 1, and 3211 is above
    // the limit.
    Trader t;
    ASSERT_TRUE(t.Login());
    struct Case {
        const char* what;
        double price;
        int lots;
        char time, volume;
        bool cancel;
        std::vector<std::string> texts;  // StatusMsg of each return, in order
    };
    const Case cases[] = {
        {"fills whole", 3001, 1, THOST_FTDC_TC_GFD, THOST_FTDC_VC_AV, false,
         {"报单已提交", "未成交", "全部成交"}},
        {"fills part, rests, is cancelled", 3001, 3, THOST_FTDC_TC_GFD, THOST_FTDC_VC_AV, true,
         {"报单已提交", "未成交", "部分成交", "部分成交", "已撤单"}},
        {"FAK remainder", 3001, 3, THOST_FTDC_TC_IOC, THOST_FTDC_VC_AV, false,
         {"报单已提交", "未成交", "部分成交", "已撤单"}},
        {"FOK not fillable", 3001, 3, THOST_FTDC_TC_IOC, THOST_FTDC_VC_CV, false,
         {"报单已提交", "未成交", "已撤单"}},
        {"refused by the exchange", 3211, 1, THOST_FTDC_TC_GFD, THOST_FTDC_VC_AV, false,
         {"报单已提交", "已撤单报单被拒绝SHFE:报单价格超出涨跌停板"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctpsim::SetShownSize(2);  // renews the shown lots
        auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, c.price, c.lots, c.time,
                          c.volume);
        ASSERT_EQ(t.Insert(o), 0);
        // The order is cancelled only once it reached part traded, so the cancel meets a resting
        // remainder.
        if (c.cancel) {
            ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "1"));
            ASSERT_EQ(t.CancelByRef(rb, o.OrderRef), 0);
        }
        // The two-return case ends in a refusal, which can only end cancelled; the others may end
        // all traded or cancelled.
        ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, c.texts.size() > 2 ? "05" : "5"));
        // WaitCallbacks makes sure that returns queued after the final status are in the log
        // before the texts are read.
        ASSERT_TRUE(ctpsim::WaitCallbacks(5000));
        std::vector<std::string> texts;
        for (const auto& r : t.spy.OrdersOf(o.OrderRef)) texts.push_back(Utf8(r.StatusMsg));
        EXPECT_EQ(texts, c.texts);
    }
}

// ---- Recovery queries --------------------------------------------------------------------

TEST_F(CtpSim, OrderAndTradeQueriesAnswerTheAccountsDayOverAllSessions) {
    // a and b share the default account, while other has its own. a's order query answers the
    // account's day over both sessions, in insertion order: a's resting order, then b's fill.
    Trader a, b, other;
    ASSERT_TRUE(a.Login());
    ASSERT_TRUE(b.Login());
    ASSERT_TRUE(other.Login("9999", "someone"));
    auto rest = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 1);
    auto fill = NewOrder(m, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2901, 2);
    ASSERT_EQ(a.Insert(rest), 0);
    ASSERT_EQ(b.Insert(fill), 0);
    ASSERT_TRUE(a.spy.WaitOrder(rest.OrderRef, "3"));
    ASSERT_TRUE(b.spy.WaitOrder(fill.OrderRef, "0"));

    CThostFtdcQryOrderField qo{};
    ASSERT_EQ(a.api->ReqQryOrder(&qo, 30), 0);
    ASSERT_TRUE(Eventually([&] { return a.spy.Count("RspQryOrder") == 2; }));
    const auto orders = a.spy.Records<CThostFtdcOrderField>("RspQryOrder");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].SessionID, a.sessionID);
    EXPECT_EQ(orders[0].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);
    EXPECT_EQ(orders[1].SessionID, b.sessionID);
    EXPECT_EQ(orders[1].OrderStatus, THOST_FTDC_OST_AllTraded);
    EXPECT_TRUE(a.spy.Named("RspQryOrder").back().Last);

    CThostFtdcQryTradeField qt{};
    // Filtered to m, the trade query returns b's single trade of 2.
    Put(qt.InstrumentID, m);
    ASSERT_EQ(a.api->ReqQryTrade(&qt, 31), 0);
    ASSERT_TRUE(a.spy.WaitCount("RspQryTrade", 1));
    const auto trades = a.spy.Records<CThostFtdcTradeField>("RspQryTrade");
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].Volume, 2);
    EXPECT_STREQ(trades[0].OrderRef, fill.OrderRef);

    // Another account sees nothing: one callback without a record.
    ASSERT_EQ(other.api->ReqQryOrder(&qo, 32), 0);
    // Another account's order query gets one callback with no record.
    ASSERT_TRUE(other.spy.WaitCount("RspQryOrder", 1));
    const Event none = other.spy.Named("RspQryOrder")[0];
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.Rec));
    EXPECT_TRUE(none.Last);

    // The rejected query gets a single answer carrying kErrNeedRetry.
    ctpsim::RejectNextAnswer(ctpsim::RequestKind::QryTrade, ctpsim::kErrNeedRetry);
    ASSERT_EQ(a.api->ReqQryTrade(&qt, 33), 0);
    ASSERT_TRUE(a.spy.WaitCount("RspQryTrade", 2));
    EXPECT_EQ(a.spy.Named("RspQryTrade").back().ErrorID, ctpsim::kErrNeedRetry);
}

// ---- Client queries ----------------------------------------------------------------------

// The queries clients use besides the start-up ones, each sent with empty fields: name, send.
struct ClientQuery {
    // answer is the callback name the spy logs, kind the request kind that faults and records use,
    // and send makes the call with an empty record.
    const char* answer;
    ctpsim::RequestKind kind;
    std::function<int(CThostFtdcTraderApi&, int)> send;
};

// All five requests are sent with zeroed records, so each answer shows what the front sends when
// nothing narrows the query.
std::vector<ClientQuery> ClientQueries() {
    return {
        {"RspQryDepthMarketData", ctpsim::RequestKind::QryDepthMarketData,
         [](CThostFtdcTraderApi& api, int id) {
             CThostFtdcQryDepthMarketDataField q{};
             return api.ReqQryDepthMarketData(&q, id);
         }},
        {"RspQryInstrumentMarginRate", ctpsim::RequestKind::QryInstrumentMarginRate,
         [](CThostFtdcTraderApi& api, int id) {
             CThostFtdcQryInstrumentMarginRateField q{};
             return api.ReqQryInstrumentMarginRate(&q, id);
         }},
        {"RspQryInstrumentCommissionRate", ctpsim::RequestKind::QryInstrumentCommissionRate,
         [](CThostFtdcTraderApi& api, int id) {
             CThostFtdcQryInstrumentCommissionRateField q{};
             return api.ReqQryInstrumentCommissionRate(&q, id);
         }},
        {"RspQryInvestorPositionDetail", ctpsim::RequestKind::QryInvestorPositionDetail,
         [](CThostFtdcTraderApi& api, int id) {
             CThostFtdcQryInvestorPositionDetailField q{};
             return api.ReqQryInvestorPositionDetail(&q, id);
         }},
        {"RspQrySettlementInfo", ctpsim::RequestKind::QrySettlementInfo,
         [](CThostFtdcTraderApi& api, int id) {
             CThostFtdcQrySettlementInfoField q{};
             return api.ReqQrySettlementInfo(&q, id);
         }},
    };
}

// Each query is paced like the others, needs a login, answers its request id with the last
// record flagged, takes injected faults and is recorded.
TEST_F(CtpSim, ClientQueriesAreFlowControlledAndAnsweredLikeTheOthers) {
    ctpsim::SetPosition("", "", {rb, 2, 1, 0, 0});
    // A settled day, so that the statement query has a statement to answer with.
    ctpsim::StartTradingDay(ctpsim::GetTradingDay() == "20300104" ? "20300105" : "20300104");
    // Each query runs on a fresh Trader with pacing on. The starting day chosen above differs from
    // the current one, since starting the current day again is refused.
    for (const ClientQuery& q : ClientQueries()) {
        SCOPED_TRACE(q.answer);
        ctpsim::SetQueryFlowControl(true);  // one a second, a fresh count per object
        Trader t;
        ASSERT_TRUE(t.spy.WaitCount("Connected", 1));
        // Refused while connected but not yet logged in.
        EXPECT_EQ(q.send(*t.api, 1), ctpsim::kNotConnected) << "before the login";
        ASSERT_TRUE(t.Login());
        ASSERT_EQ(q.send(*t.api, 7), 0);
        const int again = q.send(*t.api, 8);
        EXPECT_TRUE(again == ctpsim::kTooManyWaiting || again == ctpsim::kTooManyPerSecond)
            << again;
        ASSERT_TRUE(t.spy.WaitUntil([&](const std::vector<Event>& es) {
            return std::any_of(es.begin(), es.end(),
                               [&](const Event& e) { return e.Name == q.answer && e.Last; });
        }));
        const auto answer = t.spy.Named(q.answer);
        ASSERT_FALSE(answer.empty());
        for (std::size_t i = 0; i < answer.size(); ++i) {
            EXPECT_EQ(answer[i].RequestID, 7);
            EXPECT_EQ(answer[i].Last, i + 1 == answer.size());
            EXPECT_EQ(answer[i].ErrorID, kNoInfo);
            // Every answer carries a record and no error info, so the setup must give each query
            // something to answer: a position and a settled day.
            EXPECT_FALSE(std::holds_alternative<std::monostate>(answer[i].Rec));
        }

        // Pacing off, so the query refused below is sent at once.
        ctpsim::SetQueryFlowControl(false);
        ctpsim::RejectNextAnswer(q.kind, ctpsim::kErrNeedRetry);
        ASSERT_EQ(q.send(*t.api, 9), 0);
        ASSERT_TRUE(t.spy.WaitCount(q.answer, answer.size() + 1));
        const Event refused = t.spy.Named(q.answer).back();
        EXPECT_EQ(refused.ErrorID, ctpsim::kErrNeedRetry);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(refused.Rec));
        EXPECT_TRUE(refused.Last);

        std::vector<int> results;
        for (const auto& r : ctpsim::Requests()) {
            if (r.Kind == q.kind && r.SessionID == t.sessionID) results.push_back(r.Result);
        }
        // The requests of this kind recorded for this session: the accepted one, the paced refusal
        // with its code, and the one whose answer was refused, itself accepted as a request. The
        // call before the login is not among them.
        EXPECT_EQ(results, (std::vector<int>{0, again, 0}));
    }
}

// By code: one record of rb's market. Empty: one record per instrument, last flagged only at the
// end. Exchange plus code: m. An unknown code: one empty callback, without error info.
TEST_F(CtpSim, DepthMarketDataQueryAnswersOneInstrumentOrAll) {
    Trader t;
    ASSERT_TRUE(t.Login());
    CThostFtdcQryDepthMarketDataField q{};
    Put(q.InstrumentID, rb);
    ASSERT_EQ(t.api->ReqQryDepthMarketData(&q, 1), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryDepthMarketData", 1));
    const auto one = t.spy.Records<CThostFtdcDepthMarketDataField>("RspQryDepthMarketData");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].InstrumentID, rb);
    EXPECT_STREQ(one[0].ExchangeID, "SHFE");
    EXPECT_DOUBLE_EQ(one[0].BidPrice1, 3000);
    EXPECT_DOUBLE_EQ(one[0].AskPrice1, 3001);
    EXPECT_DOUBLE_EQ(one[0].PreSettlementPrice, 3000);
    EXPECT_STREQ(one[0].TradingDay, ctpsim::GetTradingDay().c_str());

    CThostFtdcQryDepthMarketDataField all{};
    ASSERT_EQ(t.api->ReqQryDepthMarketData(&all, 2), 0);
    const std::size_t instruments = ctpsim::GetInstruments().size();
    ASSERT_TRUE(t.spy.WaitCount("RspQryDepthMarketData", 1 + instruments));
    const auto every = t.spy.Named("RspQryDepthMarketData");
    EXPECT_TRUE(every.back().Last);
    EXPECT_FALSE(every[every.size() - 2].Last);

    CThostFtdcQryDepthMarketDataField dce{};
    Put(dce.ExchangeID, "DCE");
    Put(dce.InstrumentID, m);
    CThostFtdcQryDepthMarketDataField unknown{};
    Put(unknown.InstrumentID, "xx9999");
    ASSERT_EQ(t.api->ReqQryDepthMarketData(&dce, 3), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryDepthMarketData", 2 + instruments));
    EXPECT_EQ(t.spy.Records<CThostFtdcDepthMarketDataField>("RspQryDepthMarketData").back()
                  .InstrumentID,
              m);
    ASSERT_EQ(t.api->ReqQryDepthMarketData(&unknown, 4), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryDepthMarketData", 3 + instruments));
    const Event none = t.spy.Named("RspQryDepthMarketData").back();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.Rec));
    EXPECT_TRUE(none.Last);
    EXPECT_EQ(none.ErrorID, kNoInfo);
}

// The rates answered are the ones the front charges: the margin an order freezes and the
// commission a fill costs follow from them.
TEST_F(CtpSim, RateQueriesAnswerWhatTheFrontCharges) {
    // rb margin 0.12 and 3.5 a lot; m held short 4, all today.
    ctpsim::SetProductFees("SHFE", "rb", 0.12, 3.5);
    ctpsim::SetPosition("", "", {m, 0, 0, 4, 4});
    Trader t;
    ASSERT_TRUE(t.Login());
    CThostFtdcQryInstrumentMarginRateField mq{};
    Put(mq.InstrumentID, rb);
    mq.HedgeFlag = THOST_FTDC_HF_Speculation;
    ASSERT_EQ(t.api->ReqQryInstrumentMarginRate(&mq, 1), 0);
    CThostFtdcQryInstrumentCommissionRateField cq{};
    Put(cq.InstrumentID, rb);
    ASSERT_TRUE(t.spy.WaitCount("RspQryInstrumentMarginRate", 1));
    ASSERT_EQ(t.api->ReqQryInstrumentCommissionRate(&cq, 2), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryInstrumentCommissionRate", 1));
    const auto margin = t.spy.Records<CThostFtdcInstrumentMarginRateField>(
        "RspQryInstrumentMarginRate")[0];
    const auto fee = t.spy.Records<CThostFtdcInstrumentCommissionRateField>(
        "RspQryInstrumentCommissionRate")[0];
    // The margin answer shows 0.12 on both sides, and the commission answer 3.5 for open, close
    // and close today.
    EXPECT_EQ(margin.InstrumentID, rb);
    EXPECT_STREQ(margin.InvestorID, ctpsim::kDefaultUserID);
    EXPECT_EQ(margin.HedgeFlag, THOST_FTDC_HF_Speculation);
    EXPECT_DOUBLE_EQ(margin.LongMarginRatioByMoney, 0.12);
    EXPECT_DOUBLE_EQ(margin.ShortMarginRatioByMoney, 0.12);
    EXPECT_EQ(fee.InstrumentID, rb);
    EXPECT_DOUBLE_EQ(fee.OpenRatioByVolume, 3.5);
    EXPECT_DOUBLE_EQ(fee.CloseRatioByVolume, 3.5);
    EXPECT_DOUBLE_EQ(fee.CloseTodayRatioByVolume, 3.5);

    auto o = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 2990, 2);  // rests
    ASSERT_EQ(t.Insert(o), 0);
    ASSERT_TRUE(t.spy.WaitOrder(o.OrderRef, "3"));
    const auto account = ctpsim::GetTradingAccount();
    // The 2 resting lots at 2990 freeze 2990 × 10 × 2 × 0.12 = 7176 of margin and 2 × 3.5 = 7 of
    // commission.
    EXPECT_NEAR(account.FrozenMargin, 2990 * 10 * 2 * margin.LongMarginRatioByMoney, 1e-6);
    EXPECT_NEAR(account.FrozenCommission, 2 * fee.OpenRatioByVolume, 1e-9);

    // No instrument named: the instruments held.
    CThostFtdcQryInstrumentMarginRateField held{};
    // Without a code the answer covers held instruments only. The resting rb order holds nothing,
    // so this query answers m alone, making two margin records in all.
    ASSERT_EQ(t.api->ReqQryInstrumentMarginRate(&held, 3), 0);
    ASSERT_TRUE(t.spy.WaitCount("RspQryInstrumentMarginRate", 2));
    const auto heldRates =
        t.spy.Records<CThostFtdcInstrumentMarginRateField>("RspQryInstrumentMarginRate");
    ASSERT_EQ(heldRates.size(), 2u);
    EXPECT_EQ(heldRates[1].InstrumentID, m);
    EXPECT_STREQ(heldRates[1].ExchangeID, "DCE");
}

// Older lots at the previous settlement; today's by the opening trades still held, the
// earliest closed first; profits marked to the last price.
TEST_F(CtpSim, PositionDetailsFollowTheOpeningTrades) {
    // rb 3 older at 3000. Buys 2 at 3001, then 1 at 3005 after the book moves up, then closes
    // today 1 at 3004. The close takes the earliest today lot, leaving 1 from each buy trade
    // beside the 3 older.
    ctpsim::SetShownSize(100);
    ctpsim::SetPosition("", "", {rb, 3, 0, 0, 0});
    Trader t;
    ASSERT_TRUE(t.Login());
    auto first = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3001, 2);  // at ask 3001
    ASSERT_EQ(t.Insert(first), 0);
    ASSERT_TRUE(t.spy.WaitOrder(first.OrderRef, "0"));
    ctpsim::MarketState moved = ctpsim::GetMarket(rb);
    moved.BidPrice1 = 3004;
    moved.AskPrice1 = 3005;
    ctpsim::SetMarket(moved);
    auto second = NewOrder(rb, THOST_FTDC_D_Buy, THOST_FTDC_OF_Open, 3005, 1);
    ASSERT_EQ(t.Insert(second), 0);
    ASSERT_TRUE(t.spy.WaitOrder(second.OrderRef, "0"));
    auto close = NewOrder(rb, THOST_FTDC_D_Sell, THOST_FTDC_OF_CloseToday, 3004, 1);
    ASSERT_EQ(t.Insert(close), 0);
    ASSERT_TRUE(t.spy.WaitOrder(close.OrderRef, "0"));
    // An order's last return comes before its trade's.
    ASSERT_TRUE(t.spy.WaitCount("RtnTrade", 3));
    const auto trades = t.spy.Records<CThostFtdcTradeField>("RtnTrade");
    ASSERT_EQ(trades.size(), 3u);

    CThostFtdcQryInvestorPositionDetailField q{};
    Put(q.InstrumentID, rb);
    ASSERT_EQ(t.api->ReqQryInvestorPositionDetail(&q, 1), 0);
    ASSERT_TRUE(t.spy.WaitUntil([](const std::vector<Event>& es) {
        return !es.empty() && es.back().Name == "RspQryInvestorPositionDetail" && es.back().Last;
    }));
    const auto details =
        t.spy.Records<CThostFtdcInvestorPositionDetailField>("RspQryInvestorPositionDetail");
    const double last = ctpsim::GetMarket(rb).LastPrice;
    struct Want {
        int volume;
        double open;
        std::string tradeID, openDate;
    };
    // Older lots have no trade id or open date; today's lots name their opening trade.
    const Want want[] = {{3, 3000, "", ""},
                         {1, 3001, trades[0].TradeID, trades[0].TradeDate},
                         {1, 3005, trades[1].TradeID, trades[1].TradeDate}};
    ASSERT_EQ(details.size(), std::size(want));
    for (std::size_t i = 0; i < details.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& d = details[i];
        EXPECT_EQ(d.InstrumentID, rb);
        EXPECT_EQ(d.Direction, THOST_FTDC_D_Buy);
        EXPECT_EQ(d.Volume, want[i].volume);
        EXPECT_DOUBLE_EQ(d.OpenPrice, want[i].open);
        EXPECT_EQ(d.TradeID, want[i].tradeID);
        EXPECT_EQ(d.OpenDate, want[i].openDate);
        // Each detail's profit is (last - open) × 10 × volume.
        EXPECT_DOUBLE_EQ(d.PositionProfitByTrade, (last - want[i].open) * 10 * want[i].volume);
        EXPECT_DOUBLE_EQ(d.LastSettlementPrice, 3000);
    }
    // 3 + 2 + 1 - 1 = 5.
    EXPECT_EQ(PositionIn(rb).Long, 5);
}

// The statement of the last settlement comes in pieces that each hold whole characters and
// add up to the statement itself. Investors of every name length from 1 to 8 shift the cuts
// through the text, so that some fall where a cut by bytes alone would split a character.
TEST_F(CtpSim, SettlementStatementComesInPiecesOfTheSettledDay) {
    // The first 30 default instruments, each set for the investors u through uuuuuuuu as 2 long
    // with 1 today and 3 short.
    std::vector<std::string> held;
    for (const auto& f : ctpsim::DefaultInstruments()) {
        if (held.size() == 30) break;
        held.push_back(f.InstrumentID);
    }
    for (std::size_t length = 1; length <= 8; ++length) {
        for (const std::string& code : held) {
            ctpsim::SetPosition(ctpsim::kDefaultBrokerID, std::string(length, 'u'),
                                {code, 2, 1, 3, 0});
        }
    }
    // Sends a settlement query for the given day, empty for the latest, and returns the records
    // answered under this request id once its last answer is in.
    const auto ask = [](Trader& t, std::string_view day, int id) {
        CThostFtdcQrySettlementInfoField q{};
        Put(q.TradingDay, day);
        EXPECT_EQ(t.api->ReqQrySettlementInfo(&q, id), 0);
        // The answers to this request end with its last one (an empty one when it has none).
        EXPECT_TRUE(t.spy.WaitUntil([&](const std::vector<Event>& es) {
            return std::any_of(es.begin(), es.end(), [&](const Event& e) {
                return e.Name == "RspQrySettlementInfo" && e.RequestID == id && e.Last;
            });
        }));
        std::vector<CThostFtdcSettlementInfoField> out;
        for (const Event& e : t.spy.Named("RspQrySettlementInfo")) {
            const auto* r = std::get_if<CThostFtdcSettlementInfoField>(&e.Rec);
            if (e.RequestID == id && r != nullptr) out.push_back(*r);
        }
        return out;
    };
    const std::string settled = ctpsim::GetTradingDay();
    {
        Trader t;
        ASSERT_TRUE(t.Login(ctpsim::kDefaultBrokerID, "u"));
        // Before any settlement the query has nothing to send back.
        EXPECT_TRUE(ask(t, "", 1).empty()) << "no settlement yet";
    }
    // A day other than the current one, since starting the current day again is refused.
    const std::string next = settled == "20300104" ? "20300105" : "20300104";
    ctpsim::StartTradingDay(next);

    for (std::size_t length = 1; length <= 8; ++length) {
        const std::string user(length, 'u');
        SCOPED_TRACE(user);
        Trader t;
        ASSERT_TRUE(t.Login(ctpsim::kDefaultBrokerID, user));
        // More than one piece. Pieces are numbered from 1, belong to the settled day and this
        // investor, hold at most 500 bytes, and decode without a replacement character, so no cut
        // falls inside a character.
        const auto pieces = ask(t, "", 2);
        ASSERT_GT(pieces.size(), 1u);
        std::string text;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].SequenceNo, static_cast<int>(i + 1));
            EXPECT_EQ(pieces[i].TradingDay, settled);
            EXPECT_EQ(pieces[i].InvestorID, user);
            const std::string piece(pieces[i].Content);
            EXPECT_LE(piece.size(), 500u);
            EXPECT_EQ(Utf8(piece).find("\uFFFD"), std::string::npos) << "a character cut: " << i;
            text += piece;
        }
        // Joined, the pieces are the statement itself, and they name every instrument held.
        EXPECT_EQ(text, ctpsim::GetSettlementStatement(ctpsim::kDefaultBrokerID, user));
        for (const std::string& code : held) {
            EXPECT_NE(text.find(code), std::string::npos) << code;
        }
        // The by-day checks run for one investor only.
        if (length > 1) continue;
        EXPECT_EQ(ask(t, settled, 3).size(), pieces.size()) << "the settled day by name";
        EXPECT_TRUE(ask(t, next, 4).empty()) << "the new day is not settled yet";
    }
}

// A new session hears every product's current phase right after its login, then changes.
TEST_F(CtpSim, ALoginHearsTheCurrentPhaseOfEveryProduct) {
    // off logs in before the trading hours come on, so it hears each product's change once when
    // they do.
    Trader off;
    ASSERT_TRUE(off.Login());
    ctpsim::SetSimulatedClock("20261214 10:20:00");  // the commodities' morning break
    ctpsim::SetTradingHours(true);
    Trader t;
    ASSERT_TRUE(t.Login());
    std::set<std::string> products;
    for (const auto& f : ctpsim::GetInstruments()) {
        products.insert(std::string(f.ExchangeID) + '/' + f.ProductID);
    }
    // WaitCallbacks, so the status returns after t's login are all in the log.
    ASSERT_TRUE(ctpsim::WaitCallbacks(5000));
    const auto events = t.spy.All();
    const auto login = std::find_if(events.begin(), events.end(),
                                    [](const Event& e) { return e.Name == "RspUserLogin"; });
    std::map<std::string, char> phases;
    // Only the returns after the login answer are collected, keyed by exchange and product.
    for (auto e = login; e != events.end(); ++e) {
        if (const auto* st = std::get_if<CThostFtdcInstrumentStatusField>(&e->Rec)) {
            phases[std::string(st->ExchangeID) + '/' + st->InstrumentID] = st->InstrumentStatus;
        }
    }
    EXPECT_EQ(phases.size(), products.size());
    // At 10:20 rb is in its break while IF trades.
    EXPECT_EQ(phases["SHFE/rb"], THOST_FTDC_IS_NoTrading);
    EXPECT_EQ(phases["CFFEX/IF"], THOST_FTDC_IS_Continous);
    EXPECT_EQ(t.spy.Count("RtnInstrumentStatus"), products.size()) << "once each";
    EXPECT_EQ(off.spy.Count("RtnInstrumentStatus"), products.size())
        << "the earlier session: the change when the hours came on";

    // With the hours off, a new login hears no phases at all.
    ctpsim::SetTradingHours(false);
    Trader later;
    ASSERT_TRUE(later.Login());
    ASSERT_TRUE(ctpsim::WaitCallbacks(5000));
    EXPECT_EQ(later.spy.Count("RtnInstrumentStatus"), 0u) << "no phases without trading hours";
}

}  // namespace

