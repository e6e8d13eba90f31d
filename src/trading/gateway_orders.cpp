// CTPGateway, order routing and the execution reports: orders and cancels sent from the main
// thread through the standing requests; the front's answers, returns and fills turned into
// Events, each fill passed on exactly once.
#include "ctp_gateway.h"

#include <fmt/format.h>

#include "contract_table.h"
#include "gateway_fields.h"
#include "log.h"
#include "lots.h"
#include "replay_feed.h"

namespace orvalis {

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
    if (Latency != nullptr) Latency->Ended(ref);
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

// The front's returns as they came. In a replay they only restate what the engine's own
// lines for the order and the fill say ("OrderUpdate", "Trade"), several times per order:
// kept at DBG there, so that a replay's log grows by a few lines per order.
namespace {
log::Level ReturnLevel() noexcept {
    return ReplayingHistory() ? log::DBG : log::INF;
}
}  // namespace

void CTPGateway::OnRtnOrder(CThostFtdcOrderField* pOrder) {
    if (pOrder == nullptr || Over()) return;
    const CThostFtdcOrderField& o = *pOrder;
    ORVALIS_LOG(
        ReturnLevel(),
        "OnRtnOrder, {}, OrderRef:{}, OrderSysID:{}, VolumeTotalOriginal:{}, VolumeTraded:{}, "
        "VolumeTotal:{}, OrderStatus:{}, FrontID:{}, SessionID:{}",
        Text(o.InstrumentID), Text(o.OrderRef), Text(o.OrderSysID), o.VolumeTotalOriginal,
        o.VolumeTraded, o.VolumeTotal, o.OrderStatus, o.FrontID, o.SessionID);
    if (!OwnSession(o.FrontID, o.SessionID)) return;
    if (o.OrderStatus == THOST_FTDC_OST_Unknown) {
        // The broker's first return: news for the order's latency only.
        if (Latency != nullptr) TimeAnswer(o, ReadInt32(o.OrderRef, sizeof o.OrderRef), false);
        return;
    }
    ReportOwnOrder(o, false);
}

// The order's latency: its answers as they come live. A recovered one ends its record with
// what was seen live: the stamps of what came while the connection was down are gone.
void CTPGateway::TimeAnswer(const CThostFtdcOrderField& o, std::int32_t ref, bool recovered) {
    if (recovered || o.OrderSubmitStatus == THOST_FTDC_OSS_InsertRejected) {
        Latency->Ended(ref);
    } else if (!Text(o.OrderSysID).empty()) {
        Latency->Accepted(ref);
    } else if (o.OrderStatus == THOST_FTDC_OST_AllTraded ||
               o.OrderStatus == THOST_FTDC_OST_Canceled ||
               o.OrderStatus == THOST_FTDC_OST_PartTradedNotQueueing) {
        Latency->Ended(ref);
    } else {
        Latency->Answered(ref);
    }
}

void CTPGateway::ReportOwnOrder(const CThostFtdcOrderField& o, bool recovered) {
    const std::int32_t ref = ReadInt32(o.OrderRef, sizeof o.OrderRef);
    if (Latency != nullptr) TimeAnswer(o, ref, recovered);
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
    ORVALIS_LOG(
        ReturnLevel(),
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
