// CTPGateway: trading session start-up, the contract cache file, order routing and the
// execution reports.
#include "ctp_gateway.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "contract_table.h"
#include "flow_path.h"
#include "log.h"
#include "lots.h"

namespace orvalis {

namespace {

// A fixed-size vendor text field as a view, bounded by the field even without a NUL.
template <std::size_t N>
std::string_view Text(const char (&field)[N]) noexcept {
    return {field, ::strnlen(field, N)};
}

// Copies `text` into a vendor field, cut to the field size minus one and NUL-terminated.
template <std::size_t N>
void Copy(char (&field)[N], std::string_view text) noexcept {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

bool HasError(const CThostFtdcRspInfoField* info) noexcept {
    return info != nullptr && info->ErrorID != 0;
}

// The reference text of an order: the decimal Ref, at most 12 characters. Written by hand:
// it runs for every order, and the digits of an int32 need no formatting machinery.
template <std::size_t N>
void WriteRef(char (&field)[N], std::int32_t ref) noexcept {
    static_assert(N >= 13);
    char digits[12];
    std::size_t n = 0;
    std::uint32_t magnitude =
        ref < 0 ? 0u - static_cast<std::uint32_t>(ref) : static_cast<std::uint32_t>(ref);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Cleared as a whole first: a fixed-size clear is a few stores, a measured one a call.
    std::memset(field, 0, N);
    std::size_t at = 0;
    if (ref < 0) field[at++] = '-';
    while (n > 0) field[at++] = digits[--n];
}

// Reads like strtoll, saturating instead of overflowing.
std::int64_t ReadDecimal(const char* text, std::size_t size, std::int64_t low,
                         std::int64_t high) noexcept {
    std::size_t i = 0;
    while (i < size && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (!negative) {
            value = value > (high - digit) / 10 ? high : value * 10 + digit;
        } else {
            value = value < (low + digit) / 10 ? low : value * 10 - digit;
        }
    }
    return value;
}

// Start-up queries meet the front's flow control (one query at a time, about one a second):
// a refusal (-2, -3, or ErrorID 90 in the answer) is retried after a pause, a bounded
// number of times, and fails the start-up only when the front keeps refusing.
constexpr int kQueryTries = 40;
constexpr std::int64_t kQueryPauseMillis = 250;
constexpr int kErrorNeedRetry = 90;

bool FlowControlled(int rc) noexcept {
    return rc == -2 || rc == -3;
}

bool NeedsRetry(const CThostFtdcRspInfoField* info) noexcept {
    return info != nullptr && info->ErrorID == kErrorNeedRetry;
}

template <class Send>
int SendPaced(const char* request, Send&& send) {
    int rc = send();
    for (int tries = 1; tries < kQueryTries && FlowControlled(rc); ++tries) {
        // Routine: a real front takes about one query a second, so the position query that
        // follows the instrument answer is often paced. Told, but not as a warning.
        logi("{} refused by flow control ({}), sent again shortly", request, rc);
        SleepMillis(kQueryPauseMillis);
        rc = send();
    }
    return rc;
}

// Exchanges give no ErrorID with a refusal: the engine reports the vendor's "the exchange
// returned an error", so the user sees a non-zero error on every rejected order.
constexpr std::int32_t kErrorExchangeRefused = 91;

// Login refusals that do not pass by themselves: wrong user or password (3, 48),
// authentication refused (63, a wrong AppID or AuthCode), logins forbidden after too many
// failures (75). Trying the same credentials again only adds to the front's count.
bool LoginRefusedForGood(std::int32_t errorId) noexcept {
    return errorId == 3 || errorId == 48 || errorId == 63 || errorId == 75;
}

static_assert(sizeof(CThostFtdcRspInfoField::ErrorMsg) == kVendorMessageBytes &&
              sizeof(CThostFtdcOrderField::StatusMsg) == kVendorMessageBytes);

}  // namespace

Market ParseMarket(std::string_view text) noexcept {
    static constexpr std::pair<std::string_view, Market> kMarkets[] = {
        {"OTHER", Market::OTHER}, {"CFFEX", Market::CFFEX}, {"CZCE", Market::CZCE},
        {"DCE", Market::DCE},     {"GFEX", Market::GFEX},   {"INE", Market::INE},
        {"SHFE", Market::SHFE},
    };
    for (const auto& [name, market] : kMarkets) {
        if (text == name) return market;
    }
    return Market::OTHER;
}

std::int32_t ReadInt32(const char* text, std::size_t size) noexcept {
    return static_cast<std::int32_t>(ReadDecimal(text, size,
                                                 std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int64_t ReadInt64(const char* text, std::size_t size) noexcept {
    return ReadDecimal(text, size, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max());
}

std::int64_t OrderSysKey(const char* orderSysId, std::size_t size, const char* exchangeId,
                         std::size_t exchangeSize) noexcept {
    const std::uint64_t number = static_cast<std::uint64_t>(ReadInt64(orderSysId, size));
    const auto market = static_cast<std::uint64_t>(
        ParseMarket(std::string_view(exchangeId, ::strnlen(exchangeId, exchangeSize))));
    // Wraps rather than overflows for absurd numbers; real ones are far below 2^56.
    return static_cast<std::int64_t>(number * 100 + market);
}

std::int64_t TradeKey(const CThostFtdcTradeField& t) noexcept {
    // FNV-1a over the trade number's text (blanks around it dropped), the exchange and the
    // direction: the text need not be a number for two fills to stay apart.
    std::uint64_t h = 14695981039346656037ULL;
    const auto mix = [&h](std::string_view text) {
        for (const char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        h ^= 0xff;  // ends the field, so "1"+"23" and "12"+"3" differ
        h *= 1099511628211ULL;
    };
    std::string_view id = Text(t.TradeID);
    while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    mix(id);
    mix(Text(t.ExchangeID));
    mix(std::string_view(&t.Direction, 1));
    return static_cast<std::int64_t>(h);
}

// ---- Own order keys ------------------------------------------------------------------------

void OrderKeySet::Reserve(std::size_t keys) {
    std::size_t slots = 1024;
    while (slots < 2 * keys) slots *= 2;
    const Table* latest = latest_.load(std::memory_order_relaxed);
    if (latest != nullptr && slots <= latest->Slots.size()) return;
    auto table = std::make_unique<Table>();
    table->Slots.assign(slots, kEmpty);
    tables_.push_back(std::move(table));
    latest_.store(tables_.back().get(), std::memory_order_release);
}

std::size_t OrderKeySet::Capacity() const noexcept {
    const Table* latest = latest_.load(std::memory_order_acquire);
    return latest == nullptr ? 0 : latest->Slots.size() / 2;
}

namespace {

std::size_t Home(std::int64_t key, std::size_t slots) noexcept {
    // splitmix64's finaliser: exchange numbers are sequential, their keys 100 apart.
    std::uint64_t x = static_cast<std::uint64_t>(key);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x) & (slots - 1);
}

}  // namespace

void OrderKeySet::Adopt() noexcept {
    Table* latest = latest_.load(std::memory_order_acquire);
    if (latest == current_) return;
    if (current_ != nullptr) {
        for (const std::int64_t key : current_->Slots) {
            if (key != kEmpty) Place(*latest, key);
        }
    }
    current_ = latest;
}

// Stores a key known to be absent into a table with a free slot.
bool OrderKeySet::Place(Table& table, std::int64_t key) noexcept {
    const std::size_t mask = table.Slots.size() - 1;
    for (std::size_t i = Home(key, table.Slots.size());; i = (i + 1) & mask) {
        if (table.Slots[i] == key) return false;
        if (table.Slots[i] == kEmpty) {
            table.Slots[i] = key;
            return true;
        }
    }
}

bool OrderKeySet::Insert(std::int64_t key) noexcept {
    Adopt();
    if (current_ == nullptr) return false;
    // Half the slots stay free, so every probe meets a free one soon.
    const bool full = size_ >= current_->Slots.size() / 2;
    if (key == kEmpty) {
        if (!holdsEmptyKey_ && full) return false;
        if (!holdsEmptyKey_) ++size_;
        holdsEmptyKey_ = true;
        return true;
    }
    if (Contains(key)) return true;
    if (full) return false;
    Place(*current_, key);
    ++size_;
    return true;
}

bool OrderKeySet::Contains(std::int64_t key) noexcept {
    Adopt();
    if (key == kEmpty) return holdsEmptyKey_;
    if (current_ == nullptr) return false;
    const std::size_t mask = current_->Slots.size() - 1;
    for (std::size_t i = Home(key, current_->Slots.size());; i = (i + 1) & mask) {
        if (current_->Slots[i] == key) return true;
        if (current_->Slots[i] == kEmpty) return false;
    }
}

CTPGateway::CTPGateway() {
    OwnOrderKeys.Reserve(0);
    SeenTrades.Reserve(0);
}

CTPGateway::~CTPGateway() {
    if (Api != nullptr) {
        Api->Release();
        Api = nullptr;
    }
}

// ---- Start-up ------------------------------------------------------------------------

void CTPGateway::Start(const Config& config, bool makeCache, std::int64_t timeoutNanos) {
    // Every order of this process may come back with an exchange number.
    const auto orders = static_cast<std::size_t>(std::max<std::int32_t>(config.MaxOrderCount, 0));
    OwnOrderKeys.Reserve(orders + 1);
    // Fills may outnumber orders (partial fills, other sessions' fills): room for two each,
    // and some for the day's fills before the start.
    SeenTrades.Reserve(2 * orders + 4096);
    if (OrderSessions.size() < orders + 1) OrderSessions.resize(orders + 1, -1);
    if (Api != nullptr) {
        // The running session stays: its orders and identity are what the engine relies on.
        // After a reconnection it is usable once its recovery is over.
        const std::int64_t start = MonotonicNanos();
        while (!TradingUp()) {
            if (SessionEnded()) throw std::runtime_error(EndReason());
            const bool stopped = StopRequested();
            if (stopped || MonotonicNanos() - start > timeoutNanos) {
                const std::string text = fmt::format(
                    "CTPGateway {}: the running session has not recovered from its reconnection",
                    stopped ? "start-up stopped" : "init timeout");
                loge("{}", text);
                throw std::runtime_error(text);
            }
            SleepMillis(kWaitPollMillis);
        }
        const SessionId session = CurrentSessionId();
        logi("CTPGateway running, session kept: FrontID:{}, SessionID:{}", session.FrontID,
             session.SessionID);
        for (const PositionEntry& entry : GetPositions()) {
            logi("PositionEntry: {}", entry);
        }
        return;
    }
    if (!Texts.Available()) {
        logw("CTPGateway: no GB18030 converter (glibc's gconv module is missing): the front's "
             "texts show U+FFFD for every character beyond ASCII");
    }
    Configuration = config;
    MakingCache = makeCache;
    FrontConnected.store(false, std::memory_order_relaxed);
    Awaiting(nullptr);
    Api = CThostFtdcTraderApi::CreateFtdcTraderApi(
        FlowPathFor(Configuration.FlowPath, "trade").c_str(), true);
    // Stored before Init, so the callback thread that compares it sees it.
    Copy(Cache.ApiVersion, CThostFtdcTraderApi::GetApiVersion());
    Api->RegisterSpi(this);
    Api->RegisterFront(Configuration.TradeFront.data());
    Api->SubscribePrivateTopic(THOST_TERT_QUICK);
    Api->Init();
    const WaitOutcome outcome = Await(timeoutNanos);
    if (outcome.End != WaitOutcome::Ready) {
        const std::string failure = StartFailure(outcome);
        Shutdown();
        throw std::runtime_error(failure);
    }
    if (MakingCache) {
        // The file is written: the session has done its work.
        Shutdown();
        return;
    }
    FillStandingRequests();
    for (const PositionEntry& entry : GetPositions()) {
        logi("PositionEntry: {}", entry);
    }
}

std::string CTPGateway::StartFailure(const WaitOutcome& outcome) const {
    std::string text;
    switch (outcome.End) {
        case WaitOutcome::Failed:
            return outcome.Message;
        case WaitOutcome::Stopped:
            text = outcome.Cause == StopCause::Interrupt
                       ? "CTPGateway start-up interrupted by Ctrl+C"
                   : outcome.Cause == StopCause::FrontLost
                       ? "CTPGateway start-up stopped: the trading front was lost"
                       : "CTPGateway start-up stopped by a stop request";
            break;
        default: {
            const char* awaited = AwaitedAnswer.load(std::memory_order_relaxed);
            if (!FrontConnected.load(std::memory_order_relaxed)) {
                text = fmt::format("CTPGateway init timeout: no connection to {}",
                                   Configuration.TradeFront);
            } else {
                text = fmt::format("CTPGateway init timeout: connected to {}, no answer to {}",
                                   Configuration.TradeFront, awaited ? awaited : "the connection");
            }
            break;
        }
    }
    loge("{}", text);
    return text;
}

void CTPGateway::Shutdown() {
    if (Api != nullptr) {
        Api->Release();  // joins the trading thread: no callback runs after this
        Api = nullptr;
    }
    Reset();
    FrontConnected.store(false, std::memory_order_relaxed);
    Awaiting(nullptr);
    OrderReq = {};
    ActionReq = {};
    std::memset(Cache.TradingDayText, 0, sizeof Cache.TradingDayText);
    CachedInstruments.clear();
    PositionAnswerSeen.clear();
    BrokerFigures.clear();
    RecoveryBroken = false;
    Ended.store(false, std::memory_order_relaxed);
    EndText.clear();
    Up.store(false, std::memory_order_release);
    SessionCount.store(0, std::memory_order_relaxed);
    CurrentSession.store(-1, std::memory_order_relaxed);
}

CTPGateway::SessionId CTPGateway::CurrentSessionId() const noexcept {
    const std::int32_t i = CurrentSession.load(std::memory_order_acquire);
    return i < 0 ? SessionId{} : SessionTable[static_cast<std::size_t>(i)];
}

CTPGateway::SessionId CTPGateway::SessionOf(std::int32_t ref) const noexcept {
    if (ref < 0 || static_cast<std::size_t>(ref) >= OrderSessions.size()) return {};
    const std::int32_t i = OrderSessions[static_cast<std::size_t>(ref)];
    return i < 0 ? SessionId{} : SessionTable[static_cast<std::size_t>(i)];
}

std::int32_t CTPGateway::SessionIndexOf(std::int32_t ref) const noexcept {
    if (ref < 0 || static_cast<std::size_t>(ref) >= OrderSessions.size()) return -1;
    return OrderSessions[static_cast<std::size_t>(ref)];
}

bool CTPGateway::OwnSession(int frontId, int sessionId) const noexcept {
    // The latest session first: most returns are of orders sent under it.
    for (std::int32_t i = SessionCount.load(std::memory_order_relaxed) - 1; i >= 0; --i) {
        const SessionId& s = SessionTable[static_cast<std::size_t>(i)];
        if (s.FrontID == frontId && s.SessionID == sessionId) return true;
    }
    return false;
}

bool CTPGateway::AddSession(std::int32_t frontId, std::int32_t sessionId) {
    const std::int32_t n = SessionCount.load(std::memory_order_relaxed);
    if (n >= kMaxSessions) return false;
    SessionTable[static_cast<std::size_t>(n)] = {frontId, sessionId};
    SessionCount.store(n + 1, std::memory_order_release);
    CurrentSession.store(n, std::memory_order_release);
    return true;
}

void CTPGateway::StepFailed(std::string text) {
    if (!Recovering()) {
        FailWith(std::move(text));
        return;
    }
    // Nobody waits for a recovery: the line is all the user gets, and trading stays refused
    // rather than resting on a state that was never checked.
    loge("CTPGateway recovery failed: {}; orders stay refused until the next reconnection", text);
    RecoveryBroken = true;
}

void CTPGateway::EndSession(std::string text) {
    loge("{}", text);
    EndText = std::move(text);
    Ended.store(true, std::memory_order_release);
    Up.store(false, std::memory_order_release);
    RequestStop(StopCause::FrontLost);  // the front as the engine knew it is gone for good
}

void CTPGateway::StepFailed(std::string_view format, int code) {
    std::string text;
    try {
        text = fmt::format(fmt::runtime(format), code);
    } catch (const std::exception&) {
        text = fmt::format("{} {}", format, code);
    }
    StepFailed(std::move(text));
}

void CTPGateway::FillStandingRequests() {
    const Config& c = Configuration;
    Copy(OrderReq.BrokerID, c.BrokerID);
    Copy(OrderReq.InvestorID, c.UserID);
    OrderReq.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    OrderReq.CombHedgeFlag[0] = THOST_FTDC_HF_Speculation;
    OrderReq.MinVolume = 1;
    OrderReq.ContingentCondition = THOST_FTDC_CC_Immediately;
    OrderReq.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    Copy(ActionReq.BrokerID, c.BrokerID);
    Copy(ActionReq.InvestorID, c.UserID);
    ActionReq.ActionFlag = THOST_FTDC_AF_Delete;
}

bool CTPGateway::Rejected(const char* callback, const CThostFtdcRspInfoField* info) {
    if (!HasError(info)) return false;
    std::string text = fmt::format("CTPGateway::{}, ErrorID:{}, ErrorMsg:{}", callback,
                                   info->ErrorID, MessageOf(info).Text);
    if (Recovering() && LoginRefusedForGood(info->ErrorID)) {
        EndForGood(text);
    } else {
        StepFailed(std::move(text));
    }
    return true;
}

VendorMessage CTPGateway::MessageOf(const CThostFtdcRspInfoField* info) noexcept {
    if (info == nullptr) return VendorMessage{};
    return Texts.Decode(info->ErrorMsg);
}

void CTPGateway::EndForGood(const std::string& cause) {
    if (Over()) return;
    RecoveryBroken = true;
    EndSession(fmt::format(
        "CTPGateway: the login after a reconnection was refused ({}); no further login is "
        "attempted, as a front locks an account after repeated failed logins: correct the "
        "configuration and start a new process",
        cause));
}

void CTPGateway::OnFrontConnected() {
    FrontConnected.store(true, std::memory_order_relaxed);
    if (Over()) {
        logw("CTPGateway::OnFrontConnected: no login, the session has ended for good");
        return;
    }
    AnswerRetries = 0;
    RecoveryBroken = false;
    const Config& c = Configuration;
    logi("Authenticate ...");
    Awaiting("ReqAuthenticate");
    CThostFtdcReqAuthenticateField req{};
    Copy(req.BrokerID, c.BrokerID);
    Copy(req.UserID, c.UserID);
    Copy(req.AuthCode, c.AuthCode);
    Copy(req.AppID, c.AppID);
    if (const int rc = Api->ReqAuthenticate(&req, TakeRequestID()); rc != 0) {
        StepFailed("ReqAuthenticate error:{}", rc);
    }
}

void CTPGateway::OnFrontDisconnected(int nReason) {
    loge("CTPGateway::{}, Reason:{}", "OnFrontDisconnected", nReason);
    const bool wasConnected = FrontConnected.exchange(false, std::memory_order_relaxed);
    Up.store(false, std::memory_order_release);
    // What the cut connection was answering is incomplete: the next one starts afresh.
    BrokerFigures.clear();
    PositionAnswerSeen.clear();
    const std::int32_t state = State.load(std::memory_order_relaxed);
    if (state > 0) {
        RequestStop(StopCause::FrontLost);  // ends the main loop
    } else if (state == 0 && wasConnected) {
        // A start-up cut short fails with its cause. Before any connection the vendor's
        // library keeps trying, and the time-out names the front.
        FailWith(fmt::format("CTPGateway::{}, Reason:{}", "OnFrontDisconnected", nReason));
    }
}

void CTPGateway::OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool) {
    if (Over()) return;
    const std::int32_t error = pRspInfo != nullptr ? pRspInfo->ErrorID : 0;
    const std::string text = fmt::format("CTPGateway::{}, ErrorID:{}, ErrorMsg:{}, RequestID:{}",
                                         "OnRspError", error, MessageOf(pRspInfo).Text, nRequestID);
    loge("{}", text);
    // Before readiness only start-up requests are out: this answers one of them. During a
    // recovery orders are refused, so it answers one of the recovery's requests.
    if (State.load(std::memory_order_relaxed) == 0) {
        FailWith(text);
    } else if (!Up.load(std::memory_order_relaxed) && !RecoveryBroken) {
        if (Recovering() && LoginRefusedForGood(error)) {
            EndForGood(text);
        } else {
            StepFailed(text);
        }
    }
}

void CTPGateway::OnRspAuthenticate(CThostFtdcRspAuthenticateField*,
                                   CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (Over()) return;
    if (RecoveryBroken || Rejected("OnRspAuthenticate", pRspInfo)) return;
    const Config& c = Configuration;
    logi("CTPGateway Login ...");
    Awaiting("ReqUserLogin");
    CThostFtdcReqUserLoginField req{};
    Copy(req.BrokerID, c.BrokerID);
    Copy(req.UserID, c.UserID);
    Copy(req.Password, c.Password);
    if (const int rc = Api->ReqUserLogin(&req, TakeRequestID()); rc != 0) {
        // A login that never went out will never be answered.
        loge("ReqUserLogin error:{}", rc);
        StepFailed("ReqUserLogin error:{}", rc);
    }
}

void CTPGateway::OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                                CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (Over()) return;
    if (RecoveryBroken || Rejected("OnRspUserLogin", pRspInfo)) return;
    if (pRspUserLogin == nullptr) {
        StepFailed("CTPGateway::OnRspUserLogin, no login record");
        return;
    }
    const Config& c = Configuration;
    const CThostFtdcRspUserLoginField& login = *pRspUserLogin;
    if (Recovering() && Text(login.TradingDay) != Text(Cache.TradingDayText)) {
        // Exchange numbers start again and the old day's orders are over: neither fill keys,
        // order keys nor working orders carry into the new day, so nothing of it is taken.
        return EndSession(fmt::format(
            "Trading day changed at a reconnection: the session began on TradingDay:{}, the "
            "front is now on TradingDay:{}; nothing of {} is applied and Run ends: start a fresh "
            "process for the new trading day",
            Text(Cache.TradingDayText), Text(login.TradingDay), Text(login.TradingDay)));
    }
    if (!AddSession(login.FrontID, login.SessionID)) {
        StepFailed(fmt::format("CTPGateway::OnRspUserLogin, more than {} logins in one process",
                               kMaxSessions));
        return;
    }
    if (!Recovering()) {
        // The main thread reads these only once the start-up is over; after it they are its
        // own, so a reconnection's login leaves them alone.
        Copy(Cache.TradingDayText, Text(login.TradingDay));
        ActionReq.FrontID = login.FrontID;
        ActionReq.SessionID = login.SessionID;
    }
    logi("TradingDay:{}, UserID:{}, FrontID:{}, SessionID:{}", Text(login.TradingDay), c.UserID,
         login.FrontID, login.SessionID);
    CThostFtdcSettlementInfoConfirmField req{};
    Copy(req.BrokerID, c.BrokerID);
    Copy(req.InvestorID, c.UserID);
    Awaiting("ReqSettlementInfoConfirm");
    if (const int rc = Api->ReqSettlementInfoConfirm(&req, TakeRequestID()); rc != 0) {
        StepFailed("ReqSettlementInfoConfirm error:{}", rc);
    }
}

void CTPGateway::OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*,
                                            CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (Over()) return;
    logi("{}", "OnRspSettlementInfoConfirm");
    if (RecoveryBroken || Rejected("OnRspSettlementInfoConfirm", pRspInfo)) return;
    if (Recovering()) {
        // Contracts and positions stay as the main thread keeps them: only what happened
        // while away is asked for.
        logi("Recover orders and trades ...");
        SendOrderQuery();
        return;
    }
    if (!MakingCache && LoadCache()) {
        const std::size_t n = CachedInstruments.size();
        for (std::size_t i = 0; i < n; ++i) {
            OnRspQryInstrument(&CachedInstruments[i], nullptr, 0, i + 1 == n);
        }
        return;
    }
    logi("QryInstrument ...");
    SendInstrumentQuery();
}

void CTPGateway::SendInstrumentQuery() {
    Awaiting("ReqQryInstrument");
    CThostFtdcQryInstrumentField req{};
    const int rc =
        SendPaced("ReqQryInstrument", [&] { return Api->ReqQryInstrument(&req, TakeRequestID()); });
    if (rc != 0) StepFailed("ReqQryInstrument error:{}", rc);
}

namespace {

// A query of the account's records: zero but for BrokerID and InvestorID, sent paced.
template <class Field, class Send>
int SendAccountQuery(const Config& c, const char* request, Send&& send) {
    Field req{};
    Copy(req.BrokerID, c.BrokerID);
    Copy(req.InvestorID, c.UserID);
    return SendPaced(request, [&] { return send(&req); });
}

}  // namespace

void CTPGateway::SendOrderQuery() {
    Awaiting("ReqQryOrder");
    const int rc = SendAccountQuery<CThostFtdcQryOrderField>(
        Configuration, "ReqQryOrder",
        [&](auto* req) { return Api->ReqQryOrder(req, TakeRequestID()); });
    if (rc != 0) StepFailed("ReqQryOrder error:{}", rc);
}

void CTPGateway::SendTradeQuery() {
    Awaiting("ReqQryTrade");
    const int rc = SendAccountQuery<CThostFtdcQryTradeField>(
        Configuration, "ReqQryTrade",
        [&](auto* req) { return Api->ReqQryTrade(req, TakeRequestID()); });
    if (rc != 0) StepFailed("ReqQryTrade error:{}", rc);
}

void CTPGateway::SendPositionQuery() {
    Awaiting("ReqQryInvestorPosition");
    // Each answer stands alone: nothing of an earlier one adds to it.
    BrokerFigures.clear();
    PositionAnswerSeen.clear();
    const int rc = SendAccountQuery<CThostFtdcQryInvestorPositionField>(
        Configuration, "ReqQryInvestorPosition",
        [&](auto* req) { return Api->ReqQryInvestorPosition(req, TakeRequestID()); });
    if (rc != 0) StepFailed("ReqQryInvestorPosition error:{}", rc);
}

bool CTPGateway::RetryLater(const char* callback, const CThostFtdcRspInfoField* info) {
    if (!NeedsRetry(info) || ++AnswerRetries >= kQueryTries) return false;
    logw("CTPGateway::{}, ErrorID:{}, ErrorMsg:{}, query sent again shortly", callback,
         info->ErrorID, MessageOf(info).Text);
    SleepMillis(kQueryPauseMillis);
    return true;
}

void CTPGateway::RegisterInstrument(const CThostFtdcInstrumentField& instrument) {
    const Market market = ParseMarket(Text(instrument.ExchangeID));
    if (market == Market::OTHER) {
        loge("Unknown Exchange {}, {}", Text(instrument.ExchangeID), Text(instrument.InstrumentID));
        return;
    }
    AddContract(Text(instrument.InstrumentID), market, instrument.PriceTick,
                instrument.VolumeMultiple);
}

void CTPGateway::OnRspQryInstrument(CThostFtdcInstrumentField* pInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int, bool bIsLast) {
    // Contracts are registered by the start-up alone.
    if (Recovering() && !MakingCache) return;
    if (RetryLater("OnRspQryInstrument", pRspInfo)) return SendInstrumentQuery();
    if (Rejected("OnRspQryInstrument", pRspInfo)) return;
    if (MakingCache) {
        CacheInstrument(pInstrument, bIsLast);
        return;
    }
    try {
        if (pInstrument != nullptr) RegisterInstrument(*pInstrument);
    } catch (const std::exception& e) {
        // A full table must not escape into the vendor's thread: the start-up fails with it.
        FailWith(e.what());
        return;
    }
    // A start-up that failed on an earlier record goes no further.
    if (!bIsLast || State.load(std::memory_order_relaxed) < 0) return;
    logi("{} Contracts initialized", ContractCount());
    SleepMillis(500);
    // The fills of the day so far are in the position answer: recorded, never passed on.
    SendTradeQuery();
}

void CTPGateway::LoadPosition(const CThostFtdcInvestorPositionField& p) {
    const Contract contract = LookupContract(Text(p.InstrumentID));
    const char direction = p.PosiDirection;
    if (direction != THOST_FTDC_PD_Long && direction != THOST_FTDC_PD_Short) return;
    Position& position = MutablePosition(contract);
    std::int32_t& total = direction == THOST_FTDC_PD_Long ? position.Long : position.Short;
    std::int32_t& today =
        direction == THOST_FTDC_PD_Long ? position.LongToday : position.ShortToday;
    if (PositionAnswerSeen.emplace(contract.Index, direction).second) {
        total = p.Position;
        today = p.TodayPosition;
    } else {
        AddLots(total, p.Position);
        AddLots(today, p.TodayPosition);
    }
}

void CTPGateway::OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* pInvestorPosition,
                                          CThostFtdcRspInfoField* pRspInfo, int, bool bIsLast) {
    if (RecoveryBroken || Over()) return;
    if (RetryLater("OnRspQryInvestorPosition", pRspInfo)) return SendPositionQuery();
    if (Rejected("OnRspQryInvestorPosition", pRspInfo)) return;
    if (pInvestorPosition != nullptr) {
        const CThostFtdcInvestorPositionField& p = *pInvestorPosition;
        logi("OnRspQryInvestorPosition, {}, PosiDirection:{}, Position:{}, TodayPosition:{}",
             Text(p.InstrumentID), p.PosiDirection, p.Position, p.TodayPosition);
        if (Recovering()) {
            CollectBrokerFigure(p);
            if (bIsLast) FinishRecovery();
            return;
        }
        try {
            LoadPosition(p);
        } catch (const std::exception& e) {
            FailWith(e.what());
            return;
        }
    }
    if (!bIsLast) return;
    if (Recovering()) return FinishRecovery();
    PositionAnswerSeen.clear();
    // A failure recorded by an earlier record of the answer stands.
    if (State.load(std::memory_order_relaxed) >= 0) {
        Ready();
        Up.store(true, std::memory_order_release);
    }
}

void CTPGateway::CollectBrokerFigure(const CThostFtdcInvestorPositionField& p) {
    const char direction = p.PosiDirection;
    if (direction != THOST_FTDC_PD_Long && direction != THOST_FTDC_PD_Short) return;
    Contract contract;
    try {
        contract = LookupContract(Text(p.InstrumentID));
    } catch (const std::exception&) {
    }
    // Codes the engine does not know have no position of the engine's to compare.
    if (contract.Index == 0) return;
    auto at = std::find_if(BrokerFigures.begin(), BrokerFigures.end(),
                           [&](const auto& f) { return f.first == contract.Index; });
    if (at == BrokerFigures.end()) at = BrokerFigures.insert(at, {contract.Index, Position{}});
    Position& figure = at->second;
    // SHFE and INE answer today's and older lots as two records: they add up.
    if (direction == THOST_FTDC_PD_Long) {
        AddLots(figure.Long, p.Position);
        AddLots(figure.LongToday, p.TodayPosition);
    } else {
        AddLots(figure.Short, p.Position);
        AddLots(figure.ShortToday, p.TodayPosition);
    }
}

void CTPGateway::FinishRecovery() {
    for (const auto& [index, figure] : BrokerFigures) {
        Push(Event{BrokerPosition{Contract{index}, figure}});
    }
    BrokerFigures.clear();
    const SessionId session = CurrentSessionId();
    Push(Event{
        BrokerPositionsEnd{session.SessionID, CurrentSession.load(std::memory_order_relaxed)}});
    logi("CTPGateway recovered, FrontID:{}, SessionID:{}", session.FrontID, session.SessionID);
    Up.store(true, std::memory_order_release);
}

void CTPGateway::OnRspQryOrder(CThostFtdcOrderField* pOrder, CThostFtdcRspInfoField* pRspInfo, int,
                               bool bIsLast) {
    if (!Recovering() || RecoveryBroken || Over()) return;
    if (RetryLater("OnRspQryOrder", pRspInfo)) return SendOrderQuery();
    if (Rejected("OnRspQryOrder", pRspInfo)) return;
    if (pOrder != nullptr) {
        const CThostFtdcOrderField& o = *pOrder;
        if (OwnSession(o.FrontID, o.SessionID)) {
            logi(
                "OnRspQryOrder, {}, OrderRef:{}, OrderSysID:{}, VolumeTraded:{}, OrderStatus:{}, "
                "FrontID:{}, SessionID:{}",
                Text(o.InstrumentID), Text(o.OrderRef), Text(o.OrderSysID), o.VolumeTraded,
                o.OrderStatus, o.FrontID, o.SessionID);
            if (o.OrderStatus != THOST_FTDC_OST_Unknown) {
                ReportOwnOrder(o, true);
            } else {
                // The broker holds it, the exchange has not answered yet: not lost.
                Push(Event{Report{ReadInt32(o.OrderRef, sizeof o.OrderRef), 0, 0,
                                  OrderStatus::Sent, true}});
            }
        }
    }
    // Trades next: their orders' exchange numbers are known by then.
    if (bIsLast) SendTradeQuery();
}

void CTPGateway::OnRspQryTrade(CThostFtdcTradeField* pTrade, CThostFtdcRspInfoField* pRspInfo, int,
                               bool bIsLast) {
    if (RecoveryBroken || MakingCache || Over()) return;
    if (RetryLater("OnRspQryTrade", pRspInfo)) return SendTradeQuery();
    if (Rejected("OnRspQryTrade", pRspInfo)) return;
    if (pTrade != nullptr) {
        if (Recovering()) {
            const CThostFtdcTradeField& t = *pTrade;
            logi(
                "OnRspQryTrade, {}, Direction:{}, Price:{:.2f}, Volume:{}, OffsetFlag:{}, "
                "OrderRef:{}, OrderSysID:{}, TradeID:{}",
                Text(t.InstrumentID), t.Direction, t.Price, t.Volume, t.OffsetFlag,
                Text(t.OrderRef), Text(t.OrderSysID), Text(t.TradeID));
            PassTrade(t);
        } else if (!SeenTrades.Insert(TradeKey(*pTrade))) {
            loge("CTPGateway::OnRspQryTrade, TradeID:{}: fill keys full ({}), key not kept",
                 Text(pTrade->TradeID), SeenTrades.Capacity());
        }
    }
    if (bIsLast) SendPositionQuery();
}

// ---- Contract cache file -------------------------------------------------------------

namespace {

template <std::size_t N>
bool Terminated(const char (&field)[N]) noexcept {
    return ::memchr(field, '\0', N) != nullptr;
}

}  // namespace

bool CTPGateway::LoadCache() {
    std::ifstream file(Configuration.CachePath, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < static_cast<std::streamoff>(sizeof(CacheHeader))) return false;
    CacheHeader header;
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    // The file is outside input: its texts must end within their fields before use.
    if (!Terminated(header.TradingDayText) || !Terminated(header.ApiVersion)) return false;
    if (Text(header.TradingDayText) != Text(Cache.TradingDayText) ||
        Text(header.ApiVersion) != Text(Cache.ApiVersion)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(
        (size - static_cast<std::streamoff>(sizeof header)) / sizeof(CThostFtdcInstrumentField));
    // More records than the table could hold is no cache of a real instrument list.
    if (count == 0 || count >= kContractSlots) return false;
    CachedInstruments.resize(count);
    if (!file.read(reinterpret_cast<char*>(CachedInstruments.data()),
                   static_cast<std::streamsize>(count * sizeof(CThostFtdcInstrumentField)))) {
        CachedInstruments.clear();
        return false;
    }
    for (const CThostFtdcInstrumentField& r : CachedInstruments) {
        if (!Terminated(r.InstrumentID) || !Terminated(r.ExchangeID)) {
            CachedInstruments.clear();
            return false;
        }
    }
    logi("load {} instruments from cache", count);
    return true;
}

namespace {

// Writes all of `size` bytes to `fd`; false on any failure.
bool WriteAll(int fd, const void* data, std::size_t size) noexcept {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void CTPGateway::CacheInstrument(const CThostFtdcInstrumentField* instrument, bool last) {
    if (instrument != nullptr) CachedInstruments.push_back(*instrument);
    if (!last) return;
    const std::string& path = Configuration.CachePath;
    // The file is written whole or not at all: into a new file beside it, renamed over the
    // old one only once every byte is on disk, so a cut-short file (a full disk, a size
    // limit, a killed process) never bears the cache's name.
    const std::string temporary = fmt::format("{}.{}.tmp", path, ::getpid());
    bool written = false;
    if (!path.empty()) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) {
            written = WriteAll(fd, &Cache, sizeof Cache) &&
                      WriteAll(fd, CachedInstruments.data(),
                               CachedInstruments.size() * sizeof(CThostFtdcInstrumentField)) &&
                      ::fsync(fd) == 0;
            written = ::close(fd) == 0 && written;
            written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
            if (!written) ::unlink(temporary.c_str());
        }
    }
    if (!written) {
        FailWith(fmt::format("cannot write cache file: {}", path));
        return;
    }
    logi("write {} instruments in cache file: {}", CachedInstruments.size(), path);
    Ready();
}

// ---- Orders --------------------------------------------------------------------------

int CTPGateway::SendOrder(const NewOrder& request, TradeFlag flag, std::int32_t ref) {
    // The table's code is zero-padded over its 32 bytes and nothing writes the field beyond
    // them (it was filled from zero): a fixed-size copy, no measuring of the text.
    static_assert(sizeof OrderReq.InstrumentID >= kCodeBytes);
    std::memcpy(OrderReq.InstrumentID, CodeField(request.Instrument), kCodeBytes);
    static_assert(sizeof OrderReq.ExchangeID > kExchangeIDBytes);
    std::memcpy(OrderReq.ExchangeID, ExchangeIDField(request.Instrument), kExchangeIDBytes);
    OrderReq.Direction = request.Size > 0 ? THOST_FTDC_D_Buy : THOST_FTDC_D_Sell;
    switch (flag) {
        case TradeFlag::Open:
            OrderReq.CombOffsetFlag[0] = THOST_FTDC_OF_Open;
            break;
        case TradeFlag::Close:
            OrderReq.CombOffsetFlag[0] = THOST_FTDC_OF_Close;
            break;
        case TradeFlag::CloseToday:
            OrderReq.CombOffsetFlag[0] = THOST_FTDC_OF_CloseToday;
            break;
        case TradeFlag::CloseYesterday:
            OrderReq.CombOffsetFlag[0] = THOST_FTDC_OF_CloseYesterday;
            break;
        default:
            OrderReq.CombOffsetFlag[0] = THOST_FTDC_OF_Open;
            break;  // never Auto here
    }
    OrderReq.LimitPrice = request.Price;
    // |Size| without overflow: the lowest int32 has no positive counterpart and goes out as
    // it stands, for the broker to refuse.
    const std::uint32_t lots = request.Size < 0 ? 0u - static_cast<std::uint32_t>(request.Size)
                                                : static_cast<std::uint32_t>(request.Size);
    OrderReq.VolumeTotalOriginal = static_cast<std::int32_t>(lots);
    switch (request.Type) {
        case OrderType::FAK:
            OrderReq.TimeCondition = THOST_FTDC_TC_IOC;
            OrderReq.VolumeCondition = THOST_FTDC_VC_AV;
            break;
        case OrderType::FOK:
            OrderReq.TimeCondition = THOST_FTDC_TC_IOC;
            OrderReq.VolumeCondition = THOST_FTDC_VC_CV;
            break;
        default:
            OrderReq.TimeCondition = THOST_FTDC_TC_GFD;
            OrderReq.VolumeCondition = THOST_FTDC_VC_AV;
            break;
    }
    WriteRef(OrderReq.OrderRef, ref);
    // The session the order goes out under names it in its cancel, whatever logins follow.
    if (ref >= 0 && static_cast<std::size_t>(ref) < OrderSessions.size()) {
        OrderSessions[static_cast<std::size_t>(ref)] =
            CurrentSession.load(std::memory_order_acquire);
    }
    return Api == nullptr ? -1 : Api->ReqOrderInsert(&OrderReq, TakeRequestID());
}

int CTPGateway::SendCancel(const Order& order) {
    Copy(ActionReq.InstrumentID, order.Instrument.Code());
    static_assert(sizeof ActionReq.ExchangeID > kExchangeIDBytes);
    std::memcpy(ActionReq.ExchangeID, ExchangeIDField(order.Instrument), kExchangeIDBytes);
    WriteRef(ActionReq.OrderRef, order.Ref);
    if (const SessionId sent = SessionOf(order.Ref); sent.SessionID != 0) {
        ActionReq.FrontID = sent.FrontID;
        ActionReq.SessionID = sent.SessionID;
    }
    return Api == nullptr ? -1 : Api->ReqOrderAction(&ActionReq, TakeRequestID());
}

void CTPGateway::OnRspOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                  CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (!HasError(pRspInfo) || pInputOrder == nullptr || Over()) return;
    const CThostFtdcInputOrderField& o = *pInputOrder;
    const VendorMessage message = MessageOf(pRspInfo);
    loge("CTPGateway::{}, {}, OrderRef:{}, ErrorID:{}, ErrorMsg:{}", "OnRspOrderInsert",
         Text(o.InstrumentID), Text(o.OrderRef), pRspInfo->ErrorID, message.Text);
    const std::int32_t ref = ReadInt32(o.OrderRef, sizeof o.OrderRef);
    RefusalsOfOrders.Push(ref, message.Text);
    Push(Event{Report{ref, pRspInfo->ErrorID, 0, OrderStatus::Rejected}});
}

void CTPGateway::OnErrRtnOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                     CThostFtdcRspInfoField* pRspInfo) {
    if (!HasError(pRspInfo) || pInputOrder == nullptr) return;
    logi("CTPGateway::{}, {}, OrderRef:{}, ErrorID:{}, ErrorMsg:{}", "OnErrRtnOrderInsert",
         Text(pInputOrder->InstrumentID), Text(pInputOrder->OrderRef), pRspInfo->ErrorID,
         MessageOf(pRspInfo).Text);
}

void CTPGateway::OnRspOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                                  CThostFtdcRspInfoField* pRspInfo, int, bool) {
    if (!HasError(pRspInfo) || pInputOrderAction == nullptr || Over()) return;
    const CThostFtdcInputOrderActionField& a = *pInputOrderAction;
    logi("CTPGateway::{}, {}, OrderRef:{}, OrderSysID:{}, ErrorID:{}, ErrorMsg:{}",
         "OnRspOrderAction", Text(a.InstrumentID), Text(a.OrderRef), Text(a.OrderSysID),
         pRspInfo->ErrorID, MessageOf(pRspInfo).Text);
    Push(Event{CancelReject{ReadInt32(a.OrderRef, sizeof a.OrderRef), true}});
}

void CTPGateway::OnErrRtnOrderAction(CThostFtdcOrderActionField* pOrderAction,
                                     CThostFtdcRspInfoField* pRspInfo) {
    if (pOrderAction == nullptr || Over()) return;
    const CThostFtdcOrderActionField& a = *pOrderAction;
    if (HasError(pRspInfo)) {
        logi("CTPGateway::{}, {}, OrderRef:{}, ErrorID:{}, ErrorMsg:{}, FrontID:{}, SessionID:{}",
             "OnErrRtnOrderAction", Text(a.InstrumentID), Text(a.OrderRef), pRspInfo->ErrorID,
             MessageOf(pRspInfo).Text, a.FrontID, a.SessionID);
    }
    if (OwnSession(a.FrontID, a.SessionID)) {
        Push(Event{CancelReject{ReadInt32(a.OrderRef, sizeof a.OrderRef)}});
    }
}

void CTPGateway::OnRtnOrder(CThostFtdcOrderField* pOrder) {
    if (pOrder == nullptr || Over()) return;
    const CThostFtdcOrderField& o = *pOrder;
    logi(
        "OnRtnOrder, {}, OrderRef:{}, OrderSysID:{}, VolumeTotalOriginal:{}, VolumeTraded:{}, "
        "VolumeTotal:{}, OrderStatus:{}, FrontID:{}, SessionID:{}",
        Text(o.InstrumentID), Text(o.OrderRef), Text(o.OrderSysID), o.VolumeTotalOriginal,
        o.VolumeTraded, o.VolumeTotal, o.OrderStatus, o.FrontID, o.SessionID);
    if (o.OrderStatus == THOST_FTDC_OST_Unknown || !OwnSession(o.FrontID, o.SessionID)) return;
    ReportOwnOrder(o, false);
}

void CTPGateway::ReportOwnOrder(const CThostFtdcOrderField& o, bool recovered) {
    const std::int32_t ref = ReadInt32(o.OrderRef, sizeof o.OrderRef);
    if (o.OrderSubmitStatus == THOST_FTDC_OSS_InsertRejected) {
        const VendorMessage message = Texts.Decode(o.StatusMsg);
        loge("CTPGateway::OnRtnOrder, {}, OrderRef:{}, refused by the exchange: {}",
             Text(o.InstrumentID), Text(o.OrderRef), message.Text);
        RefusalsOfOrders.Push(ref, message.Text);
        Push(Event{Report{ref, kErrorExchangeRefused, 0, OrderStatus::Rejected, recovered}});
        return;
    }
    OrderStatus status;
    switch (o.OrderStatus) {
        case THOST_FTDC_OST_AllTraded:
            status = OrderStatus::Filled;
            break;
        case THOST_FTDC_OST_PartTradedQueueing:
        case THOST_FTDC_OST_NoTradeQueueing:
            status = OrderStatus::Queuing;
            break;
        case THOST_FTDC_OST_PartTradedNotQueueing:
        case THOST_FTDC_OST_Canceled:
            status = OrderStatus::Canceled;
            break;
        default:
            status = OrderStatus::Other;
            break;
    }
    std::int32_t traded = o.VolumeTraded;
    if (traded < 0) {
        loge("CTPGateway::OnRtnOrder, {}, OrderRef:{}, VolumeTraded:{}: negative, taken as 0",
             Text(o.InstrumentID), Text(o.OrderRef), traded);
        traded = 0;
    }
    const std::int32_t filled = o.Direction == THOST_FTDC_D_Buy ? traded : -traded;
    Push(Event{Report{ref, 0, filled, status, recovered}});
    if (!Text(o.OrderSysID).empty()) {
        const std::int64_t key =
            OrderSysKey(o.OrderSysID, sizeof o.OrderSysID, o.ExchangeID, sizeof o.ExchangeID);
        ClaimEarlyFills(key, ref);
        if (!OwnOrderKeys.Insert(key)) {
            // Only more exchange orders than the process may send fill the set: their fills
            // still move the position, as fills of no order of ours.
            loge(
                "CTPGateway::OnRtnOrder, {}, OrderSysID:{}: own order keys full ({}), key not kept",
                Text(o.InstrumentID), Text(o.OrderSysID), OwnOrderKeys.Capacity());
        }
    }
}

void CTPGateway::OnRtnTrade(CThostFtdcTradeField* pTrade) {
    if (pTrade == nullptr || Over()) return;
    const CThostFtdcTradeField& t = *pTrade;
    logi(
        "OnRtnTrade, {}, Direction:{}, Price:{:.2f}, Volume:{}, OffsetFlag:{}, OrderRef:{}, "
        "OrderSysID:{}, TradeID:{}",
        Text(t.InstrumentID), t.Direction, t.Price, t.Volume, t.OffsetFlag, Text(t.OrderRef),
        Text(t.OrderSysID), Text(t.TradeID));
    // Fills that arrive during start-up are in the position answer already: recorded as
    // seen, so that no recovery passes them on later.
    if (!IsReady()) {
        if (!MakingCache) SeenTrades.Insert(TradeKey(t));
        return;
    }
    PassTrade(t);
}

void CTPGateway::PassTrade(const CThostFtdcTradeField& t) {
    const std::int64_t seen = TradeKey(t);
    if (SeenTrades.Contains(seen)) {
        logi("CTPGateway: fill {}, TradeID:{} seen already, not applied again",
             Text(t.InstrumentID), Text(t.TradeID));
        return;
    }
    if (t.Volume <= 0) {
        // No real fill has one; applied, it would move the position the wrong way.
        loge(
            "CTPGateway::OnRtnTrade, {}, OrderRef:{}, TradeID:{}, Volume:{}: not a positive "
            "volume, ignored",
            Text(t.InstrumentID), Text(t.OrderRef), Text(t.TradeID), t.Volume);
        return;
    }
    Trade trade;
    try {
        trade.Instrument = LookupContract(Text(t.InstrumentID));
    } catch (const std::exception& e) {
        // No contracts loaded: keep the fill (the position must still move) on the null
        // contract, and say so.
        loge("CTPGateway::OnRtnTrade, {}, {}: kept on the null contract", Text(t.InstrumentID),
             e.what());
    }
    if (!SeenTrades.Insert(seen)) {
        // The fill still counts; only a later recovery could no longer tell it was seen.
        loge("CTPGateway: fill {}, TradeID:{}: fill keys full ({}), key not kept",
             Text(t.InstrumentID), Text(t.TradeID), SeenTrades.Capacity());
    }
    trade.Size = t.Direction == THOST_FTDC_D_Buy ? t.Volume : -t.Volume;
    trade.Price = t.Price;
    switch (t.OffsetFlag) {
        case THOST_FTDC_OF_Open:
            trade.Flag = TradeFlag::Open;
            break;
        case THOST_FTDC_OF_CloseToday:
            trade.Flag = TradeFlag::CloseToday;
            break;
        case THOST_FTDC_OF_CloseYesterday:
            trade.Flag = TradeFlag::CloseYesterday;
            break;
        default:
            trade.Flag = TradeFlag::Close;
            break;
    }
    const std::int64_t key =
        OrderSysKey(t.OrderSysID, sizeof t.OrderSysID, t.ExchangeID, sizeof t.ExchangeID);
    trade.OrderRef = OwnOrderKeys.Contains(key) ? ReadInt32(t.OrderRef, sizeof t.OrderRef) : -1;
    Push(Event{trade});
    // Fronts often send a fill before its order's report: the position moves now, and the
    // order takes the fill once a report of ours names the exchange number.
    if (trade.OrderRef < 0) {
        EarlyFills[EarlyFillNext] = {key, trade};
        EarlyFillNext = (EarlyFillNext + 1) % kEarlyFills;
    }
}

void CTPGateway::ClaimEarlyFills(std::int64_t key, std::int32_t ref) {
    if (OwnOrderKeys.Contains(key)) return;  // claimed at the first report of the order
    for (EarlyFill& f : EarlyFills) {
        if (f.Key != key || f.Fill.OrderRef != -1) continue;
        f.Fill.OrderRef = ref;
        Push(Event{LateFill{f.Fill}});
        f = EarlyFill{};
    }
}

}  // namespace orvalis
