// CTPGateway, start-up and reconnection: the API object and its thread, the chain of a
// connection (authenticate, log in, confirm the settlement, instruments, positions) with its
// retries and failures, the sessions of this process, and the end of a session for good.
#include "ctp_gateway.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "contract_table.h"
#include "flow_path.h"
#include "gateway_fields.h"
#include "log.h"
#include "lots.h"
#include "replay_feed.h"

namespace orvalis {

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
    // The pause keeps a real front's query pacing; a front replaying history paces nothing,
    // and a backtest's start-up would otherwise be mostly this wait.
    if (!ReplayingHistory()) SleepMillis(500);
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

}  // namespace orvalis
