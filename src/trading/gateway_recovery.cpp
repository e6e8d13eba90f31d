// CTPGateway, recovery after a reconnection: the day's orders and trades queried and passed
// on (final states of own orders, fills not seen yet, orders the broker never had), then the
// broker's positions handed to the main thread, which compares them with its own.
#include "ctp_gateway.h"

#include <algorithm>

#include <fmt/format.h>

#include "contract_table.h"
#include "gateway_fields.h"
#include "log.h"
#include "lots.h"

namespace orvalis {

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

}  // namespace orvalis
