// Order checks, matching, fills and cancels of the simulated broker and exchange.
//
// Who writes, who reads. Everything here runs under the world's lock: called by a request
// entering an API object (on whatever thread the API user calls from), by the ticker thread
// (automatic quotes) or by a control function. Its results reach the sessions only as
// callbacks queued to their threads, so no API user code runs under the lock.
//
// Ordering guarantees.
// - Every logged-in trading session of the order's account receives the order's returns
//   (the private flow), the sending session included, in the order they were produced.
// - An accepted order: OnRtnOrder 'a' (unknown, OrderSysID empty), OnRtnOrder '3'
//   (queued, OrderSysID set: the exchange's number left-padded with blanks to 12
//   characters), then for each fill an OnRtnOrder ('1' part traded or '0' all traded,
//   VolumeTraded and VolumeTotal updated) followed by its OnRtnTrade (or the trade first,
//   with SetTradeBeforeOrder), and at most one final OnRtnOrder '5' (canceled; VolumeTotal
//   keeps the untraded lots). An accepted cancel first reports OrderSubmitStatus '1' with
//   the status unchanged (SetCancelSubmittedReturn). A stalled order (StallNextOrder) gets
//   its 'a' return and nothing more until a cancel ends it.
// - A refused order: OnRspOrderInsert to the sender, then OnErrRtnOrderInsert to every
//   session of the account, with the same ErrorID. A refused cancel likewise with
//   OnRspOrderAction and OnErrRtnOrderAction. Accepted requests get no OnRsp answer.
// - An order the exchange refuses (price beyond the day's limits, instrument not in a
//   trading phase, FAK/FOK in a call auction): OnRtnOrder 'a', then OnRtnOrder '5' with
//   OrderSubmitStatus '4' (insert rejected), no OrderSysID and the reason in StatusMsg.
// - The account's positions change at the fill, before its returns are queued.
//
// Checks, in this order: OrderRef not yet used in the session (an empty one is given the
// session's next number; every processed request uses up its OrderRef, refused ones too);
// settlement confirmed; ExchangeID given (SetExchangeIDRequired); known instrument, at the
// exchange named; direction, offset, hedge flag, limit price type,
// time and volume conditions (IOC with any or complete volume, GFD with any volume) and
// 1 <= volume <= MaxLimitOrderVolume; price a whole number of ticks; lots to close; funds
// for an open's margin and commission. Then the exchange's: trading phase, day's limits. Closes on
// SHFE and INE: close-today takes today's lots, and close-yesterday or plain close takes older lots
// only, as those exchanges require. Closes elsewhere (any close flag) take from the whole side,
// older lots first. Lots held by working close orders are frozen and cannot be closed twice.
//
// Matching. The market is a five-level book per instrument that the simulator moves by
// itself. A new order crosses when a buy's price >= best ask (a sell's <= best bid) and
// sweeps the opposite levels its price reaches, one fill at each level's price, up to the
// lots left there (renewed with every market update; SetShownSize controls them). Then:
// GFD rests; FAK (IOC, any volume) cancels the rest; FOK (IOC, complete volume) fills
// completely or not at all. A resting order fills, at its own price, when a later market
// update brings the opposite best price to it, and under a queue model also when the volume
// traded at its price passes the queue ahead of it (exchange_model.h). In a call auction
// orders rest unmatched.
// With automatic matching off, accepted orders rest and nothing fills or expires by itself.
//
// Known limitations. Orders are not shown in the book and never trade with one another;
// returns are immediate unless a fill model with latency is in force; the private flow
// always starts at the login, whatever resume type was subscribed.
#include "matching.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "book.h"
#include "calendar.h"
#include "clock.h"
#include "exchange_model.h"
#include "funds.h"
#include "market.h"
#include "rsp_info.h"
#include "session.h"
#include "text.h"
#include "vendor_texts.h"

namespace ctpsim::detail {

namespace {

constexpr std::size_t kExchangeNumberWidth = 12;

template <class F>
void ToAccount(World& w, const Account* account, F&& f) {
    for (TraderSession* t : w.Traders) {
        if (t->LoggedIn && t->Acct == account) f(*t);
    }
}

void Report(World& w, const OrderEntry& o) {
    ToAccount(w, o.Owner, [&](TraderSession& t) { t.PostRtnOrder(o.Rec); });
}

// The number a reference or an exchange's order number stands for, as the front reads it.
std::int64_t NumberOf(std::string_view text) {
    char digits[32] = {};
    text.copy(digits, std::min(text.size(), sizeof digits - 1));
    return std::atoll(digits);
}

void IndexBySession(World& w, int frontID, int sessionID, std::int64_t number, std::size_t id) {
    auto s = std::find_if(w.OrdersBySession.begin(), w.OrdersBySession.end(), [&](auto& o) {
        return o.FrontID == frontID && o.SessionID == sessionID;
    });
    if (s == w.OrdersBySession.end()) {
        s = w.OrdersBySession.insert(s, SessionOrders{frontID, sessionID, {}});
    }
    auto& refs = s->ByRef;
    if (refs.empty() || refs.back().first < number) return refs.emplace_back(number, id), void();
    // A login starts the session's references again: a reused one names the newer order.
    const auto at = std::lower_bound(refs.begin(), refs.end(), std::pair{number, std::size_t{0}});
    if (at != refs.end() && at->first == number) {
        at->second = id;
    } else {
        refs.insert(at, {number, id});
    }
}

void IndexByExchange(World& w, std::string_view exchange, std::int64_t sysNo, std::size_t id) {
    auto e = std::find_if(w.OrdersByExchange.begin(), w.OrdersByExchange.end(),
                          [&](auto& o) { return o.ExchangeID == exchange; });
    if (e == w.OrdersByExchange.end()) {
        e = w.OrdersByExchange.insert(e, ExchangeOrders{std::string(exchange), {}});
    }
    const auto k = static_cast<std::size_t>(sysNo - 1);
    if (e->BySysNo.size() <= k) e->BySysNo.resize(k + 1, kNoOrder);
    e->BySysNo[k] = id;
}

// The order of the session with this reference (blanks around it ignored), or kNoOrder.
std::size_t FindBySession(const World& w, int frontID, int sessionID, std::string_view ref) {
    ref = TrimBlanks(ref);
    for (const SessionOrders& s : w.OrdersBySession) {
        if (s.FrontID != frontID || s.SessionID != sessionID) continue;
        const std::pair key{NumberOf(ref), std::size_t{0}};
        const auto at = std::lower_bound(s.ByRef.begin(), s.ByRef.end(), key);
        if (at == s.ByRef.end() || at->first != key.first) return kNoOrder;
        // The reference as sent: "007" does not name order "7".
        return TrimBlanks(Text(w.Orders[at->second].Rec.OrderRef)) == ref ? at->second : kNoOrder;
    }
    return kNoOrder;
}

// The order the exchange numbered `sysID` (trimmed), or kNoOrder.
std::size_t FindByExchange(const World& w, std::string_view exchange, std::string_view sysID) {
    for (const ExchangeOrders& e : w.OrdersByExchange) {
        if (e.ExchangeID != exchange) continue;
        const std::int64_t sysNo = NumberOf(sysID);
        if (sysNo < 1 || static_cast<std::size_t>(sysNo) > e.BySysNo.size()) return kNoOrder;
        const std::size_t id = e.BySysNo[static_cast<std::size_t>(sysNo - 1)];
        if (id == kNoOrder) return kNoOrder;
        return TrimBlanks(Text(w.Orders[id].Rec.OrderSysID)) == sysID ? id : kNoOrder;
    }
    return kNoOrder;
}

bool IsBuy(const OrderEntry& o) {
    return o.Rec.Direction == THOST_FTDC_D_Buy;
}

// The side a close of this direction takes lots from.
Side& ClosedSide(Holding& h, char direction) {
    return direction == THOST_FTDC_D_Buy ? h.Short : h.Long;
}

void Freeze(Side& side, Frozen part, int lots) {
    switch (part) {
        case Frozen::Today:
            side.FrozenToday += lots;
            break;
        case Frozen::Older:
            side.FrozenOlder += lots;
            break;
        case Frozen::Any:
            side.FrozenAny += lots;
            break;
        case Frozen::None:
            break;
    }
}

// The part a close takes from and whether enough lots are free there; 0 or an ErrorID.
int CheckClose(const Instrument& ins, const Side& side, char offset, int lots, Frozen& part) {
    if (ins.SplitsToday) {
        if (offset == THOST_FTDC_OF_CloseToday) {
            part = Frozen::Today;
            return side.Today - side.FrozenToday >= lots ? 0 : kErrCloseTodayExceeds;
        }
        part = Frozen::Older;
        return side.Total - side.Today - side.FrozenOlder >= lots ? 0 : kErrCloseYesterdayExceeds;
    }
    part = Frozen::Any;
    const int free = side.Total - side.FrozenToday - side.FrozenOlder - side.FrozenAny;
    return free >= lots ? 0 : kErrCloseExceedsPosition;
}

int CheckFields(const Instrument& ins, const CThostFtdcInputOrderField& in) {
    const char dir = in.Direction, offset = in.CombOffsetFlag[0], hedge = in.CombHedgeFlag[0];
    if (dir != THOST_FTDC_D_Buy && dir != THOST_FTDC_D_Sell) return kErrBadOrderField;
    if (offset != THOST_FTDC_OF_Open && offset != THOST_FTDC_OF_Close &&
        offset != THOST_FTDC_OF_CloseToday && offset != THOST_FTDC_OF_CloseYesterday) {
        return kErrBadOrderField;
    }
    if (hedge < THOST_FTDC_HF_Speculation || hedge > THOST_FTDC_HF_Hedge) return kErrBadOrderField;
    if (in.OrderPriceType != THOST_FTDC_OPT_LimitPrice) return kErrBadOrderField;
    if (in.ContingentCondition != THOST_FTDC_CC_Immediately) return kErrBadOrderField;
    const bool ioc = in.TimeCondition == THOST_FTDC_TC_IOC;
    if (!ioc && in.TimeCondition != THOST_FTDC_TC_GFD) return kErrBadOrderField;
    if (in.VolumeCondition != THOST_FTDC_VC_AV &&
        !(ioc && in.VolumeCondition == THOST_FTDC_VC_CV)) {
        return kErrBadOrderField;
    }
    const int most = ins.Info.MaxLimitOrderVolume > 0 ? ins.Info.MaxLimitOrderVolume : 1 << 30;
    if (in.VolumeTotalOriginal < 1 || in.VolumeTotalOriginal > most) return kErrBadOrderField;
    return 0;
}

void Refuse(World& w, TraderSession& s, const CThostFtdcInputOrderField& in, int requestID,
            int errorID) {
    const CThostFtdcRspInfoField info = RspInfoOf(errorID);
    s.PostRspOrderInsert(in, info, requestID);
    ToAccount(w, s.Acct, [&](TraderSession& t) { t.PostErrRtnOrderInsert(in, info); });
}

void Stamp(OrderEntry& o) {
    const orvalis::TimePoint now = orvalis::BeijingNow();
    TimeText(now, o.Rec.UpdateTime);
}

// Releases the funds an open order froze for `lots` of its untraded lots.
void ThawFunds(OrderEntry& o, int lots) {
    if (o.Rec.VolumeTotal <= 0 || lots <= 0) return;
    const double share = static_cast<double>(lots) / o.Rec.VolumeTotal;
    const double margin = o.FrozenMargin * share, commission = o.FrozenCommission * share;
    o.FrozenMargin -= margin;
    o.FrozenCommission -= commission;
    o.Owner->Money.FrozenMargin -= margin;
    o.Owner->Money.FrozenCommission -= commission;
}

// Ends a working order as canceled, thawing its frozen lots and funds.
void Finish(World& w, std::size_t id, const char* message) {
    OrderEntry& o = w.Orders[id];
    Instrument& ins = w.Instruments[o.Instrument];
    if (o.Part != Frozen::None) {
        Freeze(ClosedSide(o.Owner->Holdings[o.Rec.InstrumentID], o.Rec.Direction), o.Part,
               -o.Rec.VolumeTotal);
    }
    ThawFunds(o, o.Rec.VolumeTotal);
    o.Working = false;
    o.Rec.OrderStatus = THOST_FTDC_OST_Canceled;
    Stamp(o);
    std::memcpy(o.Rec.CancelTime, o.Rec.UpdateTime, sizeof o.Rec.CancelTime);
    CopyText(o.Rec.StatusMsg, message);
    std::erase(ins.Resting, id);
    Report(w, o);
}

void Fill(World& w, std::size_t id, int lots, std::int64_t ticks) {
    OrderEntry& o = w.Orders[id];
    Instrument& ins = w.Instruments[o.Instrument];
    const bool opens = o.Rec.CombOffsetFlag[0] == THOST_FTDC_OF_Open;
    Holding& h = o.Owner->Holdings[o.Rec.InstrumentID];
    const double commission = FeesOf(w, ins).CommissionPerLot * lots;
    if (opens) {
        OpenLots(ins, IsBuy(o) ? h.Long : h.Short, ticks, lots, commission);
    } else {
        Side& side = ClosedSide(h, o.Rec.Direction);
        Freeze(side, o.Part, -lots);
        o.Owner->Money.CloseProfit +=
            CloseLots(ins, side, !IsBuy(o), o.Part, ticks, lots, commission);
    }
    RecordTrade(ins, lots, ticks, opens);
    ThawFunds(o, lots);
    o.Owner->Money.Commission += commission;

    o.Rec.VolumeTraded += lots;
    o.Rec.VolumeTotal -= lots;
    const bool done = o.Rec.VolumeTotal == 0;
    o.Working = !done;
    o.Rec.OrderStatus = done ? THOST_FTDC_OST_AllTraded : THOST_FTDC_OST_PartTradedQueueing;
    CopyText(o.Rec.StatusMsg, done ? kStatusAllTraded : kStatusPartTraded);
    Stamp(o);
    if (!w.TradeBeforeOrder) Report(w, o);

    const orvalis::TimePoint now = orvalis::BeijingNow();
    const std::int64_t tradeNo = ++w.ExchangeTradeSeq[o.Rec.ExchangeID];
    CThostFtdcTradeField t{};
    std::memcpy(t.BrokerID, o.Rec.BrokerID, sizeof t.BrokerID);
    std::memcpy(t.InvestorID, o.Rec.InvestorID, sizeof t.InvestorID);
    std::memcpy(t.InstrumentID, o.Rec.InstrumentID, sizeof t.InstrumentID);
    std::memcpy(t.OrderRef, o.Rec.OrderRef, sizeof t.OrderRef);
    std::memcpy(t.UserID, o.Rec.UserID, sizeof t.UserID);
    std::memcpy(t.ExchangeID, o.Rec.ExchangeID, sizeof t.ExchangeID);
    PaddedNumber(t.TradeID, tradeNo, kExchangeNumberWidth);
    t.Direction = o.Rec.Direction;
    std::memcpy(t.OrderSysID, o.Rec.OrderSysID, sizeof t.OrderSysID);
    std::memcpy(t.ClientID, o.Rec.ClientID, sizeof t.ClientID);
    t.TradingRole = THOST_FTDC_ER_Broker;
    std::memcpy(t.ExchangeInstID, ins.Info.ExchangeInstID, sizeof t.ExchangeInstID);
    t.OffsetFlag = o.Rec.CombOffsetFlag[0];
    t.HedgeFlag = o.Rec.CombHedgeFlag[0];
    t.Price = PriceOf(ins, ticks);
    t.Volume = lots;
    DateText(now, t.TradeDate);
    TimeText(now, t.TradeTime);
    t.TradeType = THOST_FTDC_TRDT_Common;
    t.PriceSource = THOST_FTDC_PSRC_LastPrice;
    std::memcpy(t.OrderLocalID, o.Rec.OrderLocalID, sizeof t.OrderLocalID);
    std::memcpy(t.BusinessUnit, o.Rec.BusinessUnit, sizeof t.BusinessUnit);
    t.SequenceNo = static_cast<int>(tradeNo);
    std::memcpy(t.TradingDay, o.Rec.TradingDay, sizeof t.TradingDay);
    t.SettlementID = 1;
    t.BrokerOrderSeq = o.Rec.BrokerOrderSeq;
    t.TradeSource = THOST_FTDC_TSRC_NORMAL;
    std::memcpy(t.InvestUnitID, o.Rec.InvestUnitID, sizeof t.InvestUnitID);
    w.Trades.emplace_back(o.Owner, t);
    ToAccount(w, o.Owner, [&](TraderSession& s) { s.PostRtnTrade(t); });
    if (w.TradeBeforeOrder) Report(w, o);
}

// The exchange refuses a new order: no number, OrderSubmitStatus '4', status '5', and the
// front's text for it naming the exchange and its reason.
void ExchangeRefuse(World& w, std::size_t id, const char* reason) {
    OrderEntry& o = w.Orders[id];
    o.Rec.OrderSubmitStatus = THOST_FTDC_OSS_InsertRejected;
    const std::string message =
        std::string(kStatusExchangeRefused) + std::string(Text(o.Rec.ExchangeID)) + ':' + reason;
    Finish(w, id, message.c_str());
}

// A new order against the current book.
void MatchNew(World& w, std::size_t id) {
    OrderEntry& o = w.Orders[id];
    Instrument& ins = w.Instruments[o.Instrument];
    const bool complete = o.Rec.VolumeCondition == THOST_FTDC_VC_CV;
    LevelFill fills[kDeeperLevels + 1];
    const int n = Sweep(ins, IsBuy(o), o.LimitTicks, o.Rec.VolumeTotal, complete, fills);
    for (int k = 0; k < n; ++k) Fill(w, id, fills[k].Lots, fills[k].Ticks);
    if (!o.Working) return;
    if (o.Rec.TimeCondition == THOST_FTDC_TC_IOC) {
        Finish(w, id, kStatusCanceled);
    } else {
        ins.Resting.push_back(id);
        JoinQueue(w, id);
    }
}

}  // namespace

void InsertOrder(World& w, TraderSession& s, const CThostFtdcInputOrderField& input, int requestID,
                 int rejectErrorID) {
    CThostFtdcInputOrderField in = input;
    if (TrimBlanks(Text(in.OrderRef)).empty()) {
        CopyText(in.OrderRef, std::to_string(s.MaxOrderRef + 1));
    }
    // A front keeps only the session's largest reference: a new one must be above it.
    const std::string ref(TrimBlanks(Text(in.OrderRef)));
    const std::int64_t number = std::atoll(ref.c_str());
    if (number <= s.LargestOrderRef) return Refuse(w, s, in, requestID, kErrDuplicateOrder);
    s.LargestOrderRef = number;
    s.MaxOrderRef = std::max(s.MaxOrderRef, number);
    std::int64_t& accountMax = w.MaxOrderRefs[{s.BrokerID, s.UserID}];
    accountMax = std::max(accountMax, s.MaxOrderRef);

    if (rejectErrorID != 0) return Refuse(w, s, in, requestID, rejectErrorID);
    if (!s.Confirmed) return Refuse(w, s, in, requestID, kErrSettlementNotConfirmed);
    const std::string_view exchange = Text(in.ExchangeID);
    if (exchange.empty() && w.ExchangeIDRequired) {
        return Refuse(w, s, in, requestID, kErrExchangeIDMissing);
    }
    const std::ptrdiff_t found = FindInstrument(w, Text(in.InstrumentID));
    if (found < 0) return Refuse(w, s, in, requestID, kErrInstrumentNotFound);
    const std::size_t index = static_cast<std::size_t>(found);
    Instrument& ins = w.Instruments[index];
    if (!exchange.empty() && exchange != Text(ins.Info.ExchangeID)) {
        return Refuse(w, s, in, requestID, kErrInstrumentNotFound);
    }
    if (int e = CheckFields(ins, in)) return Refuse(w, s, in, requestID, e);
    std::int64_t limit = 0;
    if (!ExactTicks(ins, in.LimitPrice, limit)) {
        return Refuse(w, s, in, requestID, kErrPriceOffTick);
    }
    Frozen part = Frozen::None;
    const char offset = in.CombOffsetFlag[0];
    double margin = 0, commission = 0;
    if (offset != THOST_FTDC_OF_Open) {
        Side& side = ClosedSide(s.Acct->Holdings[ins.Info.InstrumentID], in.Direction);
        if (int e = CheckClose(ins, side, offset, in.VolumeTotalOriginal, part)) {
            return Refuse(w, s, in, requestID, e);
        }
        Freeze(side, part, in.VolumeTotalOriginal);
    } else {
        margin = MarginOf(w, ins, limit, in.VolumeTotalOriginal,
                          in.Direction == THOST_FTDC_D_Buy);
        commission = FeesOf(w, ins).CommissionPerLot * in.VolumeTotalOriginal;
        if (margin + commission > AccountRecord(w, *s.Acct).Available) {
            return Refuse(w, s, in, requestID, kErrInsufficientMoney);
        }
        s.Acct->Money.FrozenMargin += margin;
        s.Acct->Money.FrozenCommission += commission;
    }

    const orvalis::TimePoint now = orvalis::BeijingNow();
    const std::size_t id = w.Orders.size();
    OrderEntry& o = w.Orders.emplace_back();
    o.Instrument = index;
    o.Owner = s.Acct;
    o.LimitTicks = limit;
    o.Part = part;
    o.Working = true;
    o.FrozenMargin = margin;
    o.FrozenCommission = commission;
    CThostFtdcOrderField& r = o.Rec;
    std::memcpy(r.BrokerID, in.BrokerID, sizeof r.BrokerID);
    std::memcpy(r.InvestorID, in.InvestorID, sizeof r.InvestorID);
    std::memcpy(r.InstrumentID, ins.Info.InstrumentID, sizeof r.InstrumentID);
    std::memcpy(r.OrderRef, in.OrderRef, sizeof r.OrderRef);
    std::memcpy(r.UserID, in.UserID, sizeof r.UserID);
    r.OrderPriceType = in.OrderPriceType;
    r.Direction = in.Direction;
    std::memcpy(r.CombOffsetFlag, in.CombOffsetFlag, sizeof r.CombOffsetFlag);
    std::memcpy(r.CombHedgeFlag, in.CombHedgeFlag, sizeof r.CombHedgeFlag);
    r.LimitPrice = in.LimitPrice;
    r.VolumeTotalOriginal = in.VolumeTotalOriginal;
    r.TimeCondition = in.TimeCondition;
    std::memcpy(r.GTDDate, in.GTDDate, sizeof r.GTDDate);
    r.VolumeCondition = in.VolumeCondition;
    r.MinVolume = in.MinVolume;
    r.ContingentCondition = in.ContingentCondition;
    r.StopPrice = in.StopPrice;
    r.ForceCloseReason = in.ForceCloseReason;
    r.IsAutoSuspend = in.IsAutoSuspend;
    std::memcpy(r.BusinessUnit, in.BusinessUnit, sizeof r.BusinessUnit);
    r.RequestID = requestID;
    PaddedNumber(r.OrderLocalID, ++w.BrokerOrderSeq, kExchangeNumberWidth);
    std::memcpy(r.ExchangeID, ins.Info.ExchangeID, sizeof r.ExchangeID);
    std::memcpy(r.ClientID, in.ClientID, sizeof r.ClientID);
    r.OrderSubmitStatus = THOST_FTDC_OSS_InsertSubmitted;
    CopyText(r.TradingDay, w.TradingDay);
    r.SettlementID = 1;
    r.OrderSource = THOST_FTDC_OSRC_Participant;
    r.OrderStatus = THOST_FTDC_OST_Unknown;
    r.OrderType = THOST_FTDC_ORDT_Normal;
    r.VolumeTraded = 0;
    r.VolumeTotal = in.VolumeTotalOriginal;
    DateText(now, r.InsertDate);
    TimeText(now, r.InsertTime);
    std::memcpy(r.UpdateTime, r.InsertTime, sizeof r.UpdateTime);
    r.FrontID = s.FrontID;
    r.SessionID = s.SessionID;
    CopyText(r.StatusMsg, kStatusSubmitted);
    r.UserForceClose = in.UserForceClose;
    r.BrokerOrderSeq = static_cast<int>(w.BrokerOrderSeq);
    r.IsSwapOrder = in.IsSwapOrder;
    std::memcpy(r.InvestUnitID, in.InvestUnitID, sizeof r.InvestUnitID);
    std::memcpy(r.AccountID, in.AccountID, sizeof r.AccountID);
    std::memcpy(r.CurrencyID, in.CurrencyID, sizeof r.CurrencyID);
    std::memcpy(r.MacAddress, in.MacAddress, sizeof r.MacAddress);
    std::memcpy(r.IPAddress, in.IPAddress, sizeof r.IPAddress);
    IndexBySession(w, s.FrontID, s.SessionID, number, id);
    Report(w, o);
    if (w.StalledOrders > 0) {
        --w.StalledOrders;  // the exchange never answers: the order stays 'a' until cancelled
        return;
    }

    // The exchange's own checks: its refusals come as order returns, not as errors.
    const char phase = PhaseNow(w.Calendar, ins.Info);
    const bool auction = phase == THOST_FTDC_IS_AuctionOrdering;
    if (phase != THOST_FTDC_IS_Continous && !auction) {
        return ExchangeRefuse(w, id, kReasonNotTradingPhase);
    }
    if (auction && in.TimeCondition == THOST_FTDC_TC_IOC) {
        return ExchangeRefuse(w, id, kReasonIocInAuction);
    }
    if (limit > ins.M.Upper || limit < ins.M.Lower) {
        return ExchangeRefuse(w, id, kReasonBeyondLimits);
    }

    // The exchange takes the order and numbers it.
    const std::int64_t sysNo = ++w.ExchangeOrderSeq[r.ExchangeID];
    PaddedNumber(r.OrderSysID, sysNo, kExchangeNumberWidth);
    r.SequenceNo = static_cast<int>(sysNo);
    r.OrderSubmitStatus = THOST_FTDC_OSS_Accepted;
    r.OrderStatus = THOST_FTDC_OST_NoTradeQueueing;
    CopyText(r.StatusMsg, kStatusNoTrade);
    IndexByExchange(w, Text(r.ExchangeID), sysNo, id);
    // Trade first: an order that fills on arrival shows its number first in its trade.
    const bool buy = IsBuy(o);
    const bool fillsNow = w.AutoMatching && !auction &&
                          (buy ? ins.M.Deeper.Lock <= 0 && limit >= ins.M.Ask && ins.M.AskLeft > 0
                               : ins.M.Deeper.Lock >= 0 && limit <= ins.M.Bid && ins.M.BidLeft > 0);
    if (!(w.TradeBeforeOrder && fillsNow)) Report(w, o);

    if (w.AutoMatching && !auction) {
        MatchNew(w, id);
    } else {
        ins.Resting.push_back(id);
        JoinQueue(w, id);
    }
}

void CancelOrder(World& w, TraderSession& s, const CThostFtdcInputOrderActionField& in,
                 int requestID, int rejectErrorID) {
    auto refuse = [&](int errorID) {
        const CThostFtdcRspInfoField info = RspInfoOf(errorID);
        s.PostRspOrderAction(in, info, requestID);
        const orvalis::TimePoint now = orvalis::BeijingNow();
        CThostFtdcOrderActionField a{};
        std::memcpy(a.BrokerID, in.BrokerID, sizeof a.BrokerID);
        std::memcpy(a.InvestorID, in.InvestorID, sizeof a.InvestorID);
        a.OrderActionRef = in.OrderActionRef;
        std::memcpy(a.OrderRef, in.OrderRef, sizeof a.OrderRef);
        a.RequestID = requestID;
        a.FrontID = in.FrontID != 0 ? in.FrontID : s.FrontID;
        a.SessionID = in.SessionID != 0 ? in.SessionID : s.SessionID;
        std::memcpy(a.ExchangeID, in.ExchangeID, sizeof a.ExchangeID);
        std::memcpy(a.OrderSysID, in.OrderSysID, sizeof a.OrderSysID);
        a.ActionFlag = in.ActionFlag;
        a.LimitPrice = in.LimitPrice;
        a.VolumeChange = in.VolumeChange;
        DateText(now, a.ActionDate);
        TimeText(now, a.ActionTime);
        a.OrderActionStatus = THOST_FTDC_OAS_Rejected;
        std::memcpy(a.UserID, in.UserID, sizeof a.UserID);
        CopyText(a.StatusMsg, info.ErrorMsg);
        std::memcpy(a.InstrumentID, in.InstrumentID, sizeof a.InstrumentID);
        std::memcpy(a.InvestUnitID, in.InvestUnitID, sizeof a.InvestUnitID);
        std::memcpy(a.MacAddress, in.MacAddress, sizeof a.MacAddress);
        std::memcpy(a.IPAddress, in.IPAddress, sizeof a.IPAddress);
        ToAccount(w, s.Acct, [&](TraderSession& t) { t.PostErrRtnOrderAction(a, info); });
    };
    if (rejectErrorID != 0) return refuse(rejectErrorID);
    const std::string_view exchange = Text(in.ExchangeID);
    if (exchange.empty() && w.ExchangeIDRequired) return refuse(kErrExchangeIDMissing);
    if (in.ActionFlag != THOST_FTDC_AF_Delete) return refuse(kErrBadActionField);

    const std::string_view sysID = TrimBlanks(Text(in.OrderSysID));
    const std::size_t id =
        sysID.empty() ? FindBySession(w, in.FrontID != 0 ? in.FrontID : s.FrontID,
                                      in.SessionID != 0 ? in.SessionID : s.SessionID,
                                      Text(in.OrderRef))
                      : FindByExchange(w, Text(in.ExchangeID), sysID);
    // Orders of other accounts are not visible to this one.
    if (id == kNoOrder || w.Orders[id].Owner != s.Acct) return refuse(kErrOrderNotFound);
    // Orders are known by exchange: one named at another exchange is another order.
    if (!exchange.empty() && exchange != Text(w.Orders[id].Rec.ExchangeID)) {
        return refuse(kErrOrderNotFound);
    }
    OrderEntry& o = w.Orders[id];
    if (!o.Working) return refuse(kErrOrderFinished);
    if (w.CancelSubmittedReturn) {
        const char submit = o.Rec.OrderSubmitStatus;
        o.Rec.OrderSubmitStatus = THOST_FTDC_OSS_CancelSubmitted;
        Report(w, o);
        o.Rec.OrderSubmitStatus = submit;
    }
    Finish(w, id, kStatusCanceled);
}

void MatchResting(World& w, std::size_t instrument) {
    if (!w.AutoMatching) return;
    Instrument& ins = w.Instruments[instrument];
    if (ins.Resting.empty()) return;
    if (PhaseNow(w.Calendar, ins.Info) != THOST_FTDC_IS_Continous) return;
    Market& m = ins.M;
    for (std::size_t id : ins.Resting) {
        OrderEntry& o = w.Orders[id];
        if (!o.Working) continue;
        const bool buy = IsBuy(o);
        int& left = buy ? m.AskLeft : m.BidLeft;
        const bool crosses = buy ? m.Ask <= o.LimitTicks : m.Bid >= o.LimitTicks;
        if (crosses && left > 0) {
            const int lots = std::min(o.Rec.VolumeTotal, left);
            left -= lots;
            Fill(w, id, lots, o.LimitTicks);
        }
    }
    // In place: a snapshot allocates nothing.
    std::erase_if(ins.Resting, [&](std::size_t id) { return !w.Orders[id].Working; });
}

void FillResting(World& w, std::size_t id, int lots, std::int64_t ticks) {
    Fill(w, id, lots, ticks);
}

void ForgetOrders(World& w) {
    for (OrderEntry& o : w.Orders) {
        if (o.Working && o.Part != Frozen::None) {
            Freeze(ClosedSide(o.Owner->Holdings[o.Rec.InstrumentID], o.Rec.Direction), o.Part,
                   -o.Rec.VolumeTotal);
        }
        if (o.Working) ThawFunds(o, o.Rec.VolumeTotal);
    }
    w.Orders.clear();
    w.OrdersBySession.clear();
    w.OrdersByExchange.clear();
    // Requests and answers still on their way belong to the orders forgotten.
    w.OnTheWay.clear();
    w.Answers.clear();
    for (Instrument& ins : w.Instruments) ins.Resting.clear();
}

std::vector<CThostFtdcOrderField> OrderRecords(World& w, const Account& account,
                                               const CThostFtdcQryOrderField& query) {
    std::vector<CThostFtdcOrderField> out;
    const std::string_view code = Text(query.InstrumentID), exchange = Text(query.ExchangeID),
                           sysID = TrimBlanks(Text(query.OrderSysID));
    for (const OrderEntry& o : w.Orders) {
        if (o.Owner != &account) continue;
        if (!code.empty() && code != Text(o.Rec.InstrumentID)) continue;
        if (!exchange.empty() && exchange != Text(o.Rec.ExchangeID)) continue;
        if (!sysID.empty() && sysID != TrimBlanks(Text(o.Rec.OrderSysID))) continue;
        out.push_back(o.Rec);
    }
    return out;
}

std::vector<CThostFtdcTradeField> TradeRecords(World& w, const Account& account,
                                               const CThostFtdcQryTradeField& query) {
    std::vector<CThostFtdcTradeField> out;
    const std::string_view code = Text(query.InstrumentID), exchange = Text(query.ExchangeID),
                           tradeID = TrimBlanks(Text(query.TradeID));
    for (const auto& [owner, t] : w.Trades) {
        if (owner != &account) continue;
        if (!code.empty() && code != Text(t.InstrumentID)) continue;
        if (!exchange.empty() && exchange != Text(t.ExchangeID)) continue;
        if (!tradeID.empty() && tradeID != TrimBlanks(Text(t.TradeID))) continue;
        out.push_back(t);
    }
    return out;
}

}  // namespace ctpsim::detail
