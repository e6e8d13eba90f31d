// Pre-trade risk controls: the checks, the working-order lists and the day counters.
#include "risk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "log.h"
#include "record_format.h"

namespace orvalis {

namespace {

constexpr int kLong = 0;
constexpr int kShort = 1;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The empty side's bound: no buy is above it, no sell below it.
constexpr double kNoBound[2] = {-kInfinity, kInfinity};

std::int64_t Lots(std::int32_t size) noexcept {
    return std::llabs(std::int64_t{size});
}

// A price compared with a limit or an order's price: a millionth of a tick of slack for
// prices computed in floating point (ticks of 0.2 do not add up exactly).
double Slack(double tick) noexcept {
    return tick > 0 ? tick * 1e-6 : 0.0;
}

// A limit the feed actually gave: the vendor marks a missing double with its largest value.
// (NaN and infinity are not below 1e300 either.)
bool Usable(double limit) noexcept {
    return std::fabs(limit) < 1e300;
}

// Lots of `o` not yet filled, by its report or its fills, whichever knows more.
std::int64_t Unfilled(const Order& o) noexcept {
    return std::max<std::int64_t>(0,
                                  Lots(o.Size) - std::max(Lots(o.FilledSize), Lots(o.TradedSize)));
}

// Lots an opening order may still add to its side (see the header): the rest of a working
// order; of a finished one, the reported fills that have not arrived as fills yet.
std::int32_t PendingOpenLots(const Order& o) noexcept {
    if (o.Flag != TradeFlag::Open) return 0;
    const std::int64_t traded = Lots(o.TradedSize);
    const std::int64_t reach =
        o.Terminated() ? std::min(Lots(o.FilledSize), Lots(o.Size)) : Lots(o.Size);
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, reach - traded));
}

// Whether a price in ticks is a whole number, to a millionth (as the simulated and real fronts
// judge it); rounded by hand, without a call into the maths library.
bool WholeTicks(double q) noexcept {
    if (!(std::fabs(q) < 1e15)) return false;
    const double whole = static_cast<double>(static_cast<std::int64_t>(q + (q < 0 ? -0.5 : 0.5)));
    return std::fabs(q - whole) <= 1e-6 * std::max(1.0, std::fabs(q));
}

// 1 / tick, kept in the contract's record: the tick check multiplies instead of dividing.
// Within an ulp or two of the quotient, far inside the millionth WholeTicks allows.
double PerTick(ContractRisk& c, double tick) noexcept {
    if (tick != c.Tick) [[unlikely]] {
        c.Tick = tick;
        c.PerTick = 1.0 / tick;
    }
    return c.PerTick;
}

// ---- Refusals: out of line and cold, so that checks which pass run through little code ------

[[gnu::cold, gnu::noinline]] bool RefuseNotFinite(const NewOrder& r, TradeFlag flag) noexcept {
    logw("Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: Price not a finite number",
         r.Instrument, r.Size, r.Price, r.Type, flag);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseOffTick(const NewOrder& r, TradeFlag flag,
                                                double tick) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: PriceTick {}, Price off the "
        "tick",
        r.Instrument, r.Size, r.Price, r.Type, flag, tick);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseAboveLimit(const NewOrder& r, TradeFlag flag,
                                                   double upper) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: UpperLimitPrice {}, Price "
        "above it",
        r.Instrument, r.Size, r.Price, r.Type, flag, upper);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseBelowLimit(const NewOrder& r, TradeFlag flag,
                                                   double lower) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: LowerLimitPrice {}, Price "
        "below it",
        r.Instrument, r.Size, r.Price, r.Type, flag, lower);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseSize(const NewOrder& r, TradeFlag flag, std::int32_t max,
                                             std::int64_t lots) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: MaxOrderSize {}, order of {} "
        "lots",
        r.Instrument, r.Size, r.Price, r.Type, flag, max, lots);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseActive(const NewOrder& r, TradeFlag flag, std::int32_t max,
                                               std::int32_t working) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: MaxActiveOrders {}, {} working",
        r.Instrument, r.Size, r.Price, r.Type, flag, max, working);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseRate(const NewOrder& r, TradeFlag flag, std::int32_t max,
                                             TimePoint since) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: MaxOrdersPerSecond {}, {} sent "
        "in the last {:.3f} ms",
        r.Instrument, r.Size, r.Price, r.Type, flag, max, max,
        static_cast<double>(since) / kMillisecond);
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefusePosition(const NewOrder& r, TradeFlag flag,
                                                 std::int32_t max, std::int64_t hold,
                                                 int side) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: MaxPosition {}, would hold {} "
        "{}",
        r.Instrument, r.Size, r.Price, r.Type, flag, max, hold, side == kLong ? "long" : "short");
    return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseSelfTrade(const NewOrder& r, TradeFlag flag,
                                                  const Order& own) noexcept {
    logw(
        "Insert refused, {}, Size:{:+}, Price:{}, Type:{}, Flag:{}: PreventSelfTrade, would trade "
        "with own Ref:{} at {}",
        r.Instrument, r.Size, r.Price, r.Type, flag, own.Ref, own.Price);
    return false;
}

int SideOf(std::int32_t size) noexcept {
    return size < 0 ? kShort : kLong;
}

// Whether `r` may cross a working order of ours on the other side, by the bound of that side:
// false rules it out, true calls for a walk (CrossedOwnOrder).
// Both sides evaluated, without a branch: the quick pass runs when the predictor may have
// forgotten it.
bool MayCross(const NewOrder& r, const ContractRisk& c, double slack) noexcept {
    const bool buy = (r.Size > 0) & (r.Price >= c.OwnBound[kShort] - slack);
    const bool sell = (r.Size < 0) & (r.Price <= c.OwnBound[kLong] + slack);
    return buy | sell;
}

void NotNegative(const char* name, std::int32_t value) {
    if (value < 0)
        throw std::runtime_error(fmt::format("{} must not be negative: {}", name, value));
}

}  // namespace

RiskLimits RiskControls::LimitsOf(const Config& config) {
    NotNegative("MaxOrderSize", config.MaxOrderSize);
    NotNegative("MaxPosition", config.MaxPosition);
    NotNegative("MaxActiveOrders", config.MaxActiveOrders);
    NotNegative("MaxOrdersPerSecond", config.MaxOrdersPerSecond);
    NotNegative("MaxCancelsPerContract", config.MaxCancelsPerContract);
    RiskLimits limits;
    limits.MaxOrderSize = config.MaxOrderSize;
    limits.MaxPosition = config.MaxPosition;
    limits.MaxActiveOrders = config.MaxActiveOrders;
    limits.MaxOrdersPerSecond = config.MaxOrdersPerSecond;
    limits.MaxCancelsPerContract = config.MaxCancelsPerContract;
    limits.PreventSelfTrade = config.PreventSelfTrade;
    return limits;
}

void RiskControls::Start(const Config& config, const OrderStore& orders) {
    const RiskLimits limits = LimitsOf(config);
    const std::int32_t capacity = std::max(orders.Capacity(), 0);
    // No second can hold more sends than the process may make at all: a larger limit needs
    // no longer window.
    const std::int32_t window = std::min(limits.MaxOrdersPerSecond, capacity);
    auto links = std::make_unique<OrderLinks[]>(static_cast<std::size_t>(capacity) + 1);
    auto sends = window > 0 ? std::make_unique<TimePoint[]>(static_cast<std::size_t>(window))
                            : std::unique_ptr<TimePoint[]>();
    // Nothing throws from here on. The newest send times carry over, oldest first.
    const std::int64_t kept = std::min<std::int64_t>({sendCount_, windowSize_, window});
    for (std::int64_t i = 0; i < kept; ++i) {
        const std::int64_t from =
            (nextSend_ - kept + i + 2 * std::int64_t{windowSize_}) % windowSize_;
        sends[static_cast<std::size_t>(i)] = sends_[static_cast<std::size_t>(from)];
    }
    sends_ = std::move(sends);
    windowSize_ = window;
    sendCount_ = kept;
    nextSend_ = window > 0 ? static_cast<std::int32_t>(kept % window) : 0;
    limits_ = limits;
    limits_.MaxOrdersPerSecond =
        limits.MaxOrdersPerSecond > capacity ? 0 : limits.MaxOrdersPerSecond;

    links_ = std::move(links);
    capacity_ = capacity;
    orders_ = &orders;
    active_ = 0;
    for (ContractRisk& c : contracts_) {
        c.Active = 0;
        c.OpenLots[kLong] = c.OpenLots[kShort] = 0;
        c.FirstWorking[kLong] = c.FirstWorking[kShort] = 0;
        c.OwnBound[kLong] = kNoBound[kLong];
        c.OwnBound[kShort] = kNoBound[kShort];
    }
    for (std::int32_t ref = 1; ref <= std::min(orders.Count(), capacity); ++ref) {
        Track(*orders.Find(ref));
    }
    Derive();
}

void RiskControls::SetLimits(const RiskLimits& limits) noexcept {
    limits_ = limits;
    limits_.MaxOrdersPerSecond = std::min(limits.MaxOrdersPerSecond, windowSize_);
    Derive();
}

// The figures of the quick pass that follow from the limits.
void RiskControls::Derive() noexcept {
    const auto orNone = [](std::int32_t limit) {
        return limit > 0 ? limit : std::numeric_limits<std::int32_t>::max();
    };
    gate_.MaxOrderSize = orNone(limits_.MaxOrderSize);
    gate_.MaxActiveOrders = orNone(limits_.MaxActiveOrders);
    gate_.MaxPosition = orNone(limits_.MaxPosition);
    rateClear_ = RateSurelyClear();
}

std::int32_t RiskControls::TradingDayIndex(TimePoint t) noexcept {
    // The trading day changes only at 18:00 (weekends roll to Monday within one span).
    if (t < dayFrom_ || t >= dayUntil_) {
        const TimePoint evening = ParseMarketTime("18:00:00", t);
        dayFrom_ = t >= evening ? evening : evening - kDay;
        dayUntil_ = dayFrom_ + kDay;
        day_ = static_cast<std::int32_t>(DayIndex(TradingDayOf(t)));
    }
    return day_;
}

void RiskControls::Roll(ContractRisk& c, TimePoint t) noexcept {
    const std::int32_t day = TradingDayIndex(t);
    if (c.Day == day) return;
    c.Day = day;
    c.Orders = 0;
    c.Cancels = 0;
    rare_[&c - contracts_] = ContractRareCounts{};
}

// Recomputes the bound of `side` from its working orders with lots left.
void RiskControls::Bound(ContractRisk& c, int side) noexcept {
    double bound = kNoBound[side];
    for (std::int32_t ref = c.FirstWorking[side]; ref != 0; ref = links_[ref].Next) {
        const Order& own = *orders_->Find(ref);
        if (Unfilled(own) == 0) continue;
        bound = side == kLong ? std::max(bound, own.Price) : std::min(bound, own.Price);
    }
    c.OwnBound[side] = bound;
}

// Makes a not yet tracked order working (when it is) and counts its open lots.
void RiskControls::Track(const Order& o) noexcept {
    OrderLinks& link = links_[o.Ref];
    link = OrderLinks{};
    ContractRisk& c = Of(o.Instrument);
    link.CountedLots = PendingOpenLots(o);
    c.OpenLots[SideOf(o.Size)] += link.CountedLots;
    if (o.Terminated()) return;
    const int side = SideOf(o.Size);
    std::int32_t& first = c.FirstWorking[side];
    double& bound = c.OwnBound[side];
    bound = side == kLong ? std::max(bound, o.Price) : std::min(bound, o.Price);
    link.Next = first;
    if (first != 0) links_[first].Prev = o.Ref;
    first = o.Ref;
    link.Working = true;
    ++c.Active;
    ++active_;
}

void RiskControls::Inserted(const Order& o) noexcept {
    if (o.Ref < 1 || o.Ref > capacity_) return;
    Track(o);
    ContractRisk& c = Of(o.Instrument);
    Roll(c, o.SendTime);
    ++c.Orders;
    if (windowSize_ > 0) {
        sends_[nextSend_] = o.SendTime;
        nextSend_ = nextSend_ + 1 == windowSize_ ? 0 : nextSend_ + 1;
        ++sendCount_;
        rateClear_ = RateSurelyClear();
    }
}

void RiskControls::Changed(const Order& o) noexcept {
    if (o.Ref < 1 || o.Ref > capacity_) return;
    OrderLinks& link = links_[o.Ref];
    ContractRisk& c = Of(o.Instrument);
    const int side = SideOf(o.Size);
    const std::int32_t lots = PendingOpenLots(o);
    c.OpenLots[side] += lots - link.CountedLots;
    link.CountedLots = lots;
    if (!link.Working) return;
    // An order at the bound that can no longer trade may have held it up.
    const bool atBound = o.Price == c.OwnBound[side];
    if (!o.Terminated()) {
        if (atBound && Unfilled(o) == 0) Bound(c, side);
        return;
    }
    if (link.Prev != 0) {
        links_[link.Prev].Next = link.Next;
    } else {
        c.FirstWorking[side] = link.Next;
    }
    if (link.Next != 0) links_[link.Next].Prev = link.Prev;
    link.Next = link.Prev = 0;
    link.Working = false;
    --c.Active;
    --active_;
    if (atBound) Bound(c, side);
}

// Whether fewer than MaxOrdersPerSecond sends lie within a second of the latest one (or there
// is no such limit): then, the time being no earlier than the latest send, the next order is
// within the limit without a look at the clock.
bool RiskControls::RateSurelyClear() const noexcept {
    const std::int32_t n = limits_.MaxOrdersPerSecond;
    return n == 0 || sendCount_ < n || LatestSend(1) - LatestSend(n) >= kSecond;
}

// The send time `back` sends ago (1 = the latest), back <= min(windowSize_, sendCount_).
TimePoint RiskControls::LatestSend(std::int32_t back) const noexcept {
    std::int32_t i = nextSend_ - back;
    if (i < 0) i += windowSize_;
    return sends_[i];
}

// The time since the n-th latest send; a second or more when it is older, or when there
// were fewer sends.
TimePoint RiskControls::SinceNthLatestSend(std::int32_t n) noexcept {
    if (sendCount_ < n) return kSecond;
    const TimePoint nth = LatestSend(n);
    // Now is no earlier than the latest send: that often settles it without a clock read.
    if (LatestSend(1) - nth >= kSecond) return kSecond;
    return Now() - nth;
}

// The first working order of ours on the other side of the contract that `request` could
// trade with, or nullptr.
const Order* RiskControls::CrossedOwnOrder(const NewOrder& request,
                                           const ContractRisk& c) const noexcept {
    const bool buy = request.Size > 0;
    const double slack = Slack(request.Instrument.PriceTick());
    for (std::int32_t ref = c.FirstWorking[buy ? kShort : kLong]; ref != 0;
         ref = links_[ref].Next) {
        const Order& own = *orders_->Find(ref);
        if (Unfilled(own) == 0) continue;
        if (buy ? request.Price >= own.Price - slack : request.Price <= own.Price + slack)
            return &own;
    }
    return nullptr;
}

// The limits of the contract's latest drained quote (0 for none). A contract's first snapshot
// is kept for GetQuote only and never drained: until a drained quote brings them, they are
// read from the latest snapshot itself (0 before any).
void RiskControls::ReadLimits(Contract c, double& lower, double& upper) const noexcept {
    const bool inside =
        static_cast<std::uint32_t>(c.Index) < static_cast<std::uint32_t>(kContractSlots);
    const PriceLimits& own = priceLimits_[c.Index & -std::int32_t{inside}];
    lower = own.Lower;
    upper = own.Upper;
    if ((lower == 0) & (upper == 0)) [[unlikely]] {
        if (!ReadPriceLimits(c, lower, upper)) lower = upper = 0;
    }
}

bool RiskControls::AllowInsert(const NewOrder& r, TradeFlag flag) noexcept {
    if (!limits_.Checked) return true;
    // The quick pass: the rules as in CheckInOrder, each conservatively (in doubt it does
    // not clear) and combined without a branch between them (the predictor has often
    // forgotten them by the next order), with the self-trade and rate rules judged by the
    // figures the bookkeeping keeps. Little code, from one or two cache lines of data: the
    // order comes after a wait for a quote, when the caches may have been flooded. Anything
    // but a clean pass goes through every rule in order.
    ContractRisk& c = Of(r.Instrument);
    const ContractSlot& slot = Slot(static_cast<std::int32_t>(&c - contracts_));
    const double price = r.Price;
    const double tick = slot.PriceTick;
    const double slack = tick * 1e-6;  // Slack(tick) when the tick is positive, without a branch
    // On the tick: the ticks a whole number, rounded by adding and taking away 1.5 * 2^52
    // (exact below 2^51). Stricter than WholeTicks above one tick; no NaN or infinity passes.
    const double q = price * PerTick(c, tick);
    constexpr double kRound = 6755399441055744.0;
    bool doubt =
        !(tick > 0) | !(std::fabs(q) < 1e15) | !(std::fabs(q - ((q + kRound) - kRound)) <= 1e-6);
    double lower;
    double upper;
    ReadLimits(r.Instrument, lower, upper);
    doubt |= Usable(upper) & (upper != 0) & (price > upper + slack);
    doubt |= Usable(lower) & (lower != 0) & (price < lower - slack);
    const std::int64_t lots = Lots(r.Size);
    const int side = SideOf(r.Size);
    const Position& p = slot.Entry;
    const std::int64_t shortSide = -std::int64_t{side == kShort};  // a mask: no branch
    const std::int64_t held = (p.Long & ~shortSide) | (p.Short & shortSide);
    const std::int64_t hold = held + c.OpenLots[side] + lots;
    doubt |= lots > gate_.MaxOrderSize;
    doubt |= active_ >= gate_.MaxActiveOrders;
    doubt |= (flag == TradeFlag::Open) & (hold > gate_.MaxPosition);
    doubt |= !rateClear_;
    doubt |= limits_.PreventSelfTrade & MayCross(r, c, slack);
    if (!doubt) [[likely]]
        return true;
    return CheckInOrder(r, flag);
}

// Every rule in order, the first broken one refusing: the path of an order the quick pass of
// AllowInsert could not clear.
bool RiskControls::CheckInOrder(const NewOrder& r, TradeFlag flag) noexcept {
    ContractRisk& c = Of(r.Instrument);
    const ContractSlot& slot = Slot(static_cast<std::int32_t>(&c - contracts_));
    const double tick = slot.PriceTick;
    if (!std::isfinite(r.Price)) return RefuseNotFinite(r, flag);
    if (tick > 0 && !WholeTicks(r.Price * PerTick(c, tick))) return RefuseOffTick(r, flag, tick);
    double lower;
    double upper;
    ReadLimits(r.Instrument, lower, upper);
    const double slack = Slack(tick);
    if (Usable(upper) && upper != 0 && r.Price > upper + slack) {
        return RefuseAboveLimit(r, flag, upper);
    }
    if (Usable(lower) && lower != 0 && r.Price < lower - slack) {
        return RefuseBelowLimit(r, flag, lower);
    }
    const std::int64_t lots = Lots(r.Size);
    if (limits_.MaxOrderSize > 0 && lots > limits_.MaxOrderSize) {
        return RefuseSize(r, flag, limits_.MaxOrderSize, lots);
    }
    if (limits_.MaxActiveOrders > 0 && active_ >= limits_.MaxActiveOrders) {
        return RefuseActive(r, flag, limits_.MaxActiveOrders, active_);
    }
    if (limits_.MaxOrdersPerSecond > 0) {
        const TimePoint since = SinceNthLatestSend(limits_.MaxOrdersPerSecond);
        if (since < kSecond) return RefuseRate(r, flag, limits_.MaxOrdersPerSecond, since);
    }
    if (limits_.MaxPosition > 0 && flag == TradeFlag::Open) {
        const int side = SideOf(r.Size);
        const Position& p = slot.Entry;
        const std::int64_t hold =
            std::int64_t{side == kLong ? p.Long : p.Short} + c.OpenLots[side] + lots;
        if (hold > limits_.MaxPosition) {
            return RefusePosition(r, flag, limits_.MaxPosition, hold, side);
        }
    }
    if (limits_.PreventSelfTrade && MayCross(r, c, Slack(tick))) {
        if (const Order* own = CrossedOwnOrder(r, c)) {
            Roll(c, Now());
            ++rare_[&c - contracts_].SelfTradeRefusals;
            return RefuseSelfTrade(r, flag, *own);
        }
    }
    return true;
}

bool RiskControls::AllowCancel(const Order& o) noexcept {
    ContractRisk& c = Of(o.Instrument);
    Roll(c, Now());  // also for Canceled, which counts on the day found here
    if (!limits_.Checked) return true;
    if (limits_.MaxCancelsPerContract == 0 || c.Cancels < limits_.MaxCancelsPerContract)
        return true;
    logw("Cancel refused, {}, Ref:{}: MaxCancelsPerContract {}, {} cancels of {} today",
         o.Instrument, o.Ref, limits_.MaxCancelsPerContract, c.Cancels, o.Instrument);
    return false;
}

void RiskControls::Canceled(const Order& o) noexcept {
    ContractRisk& c = Of(o.Instrument);
    ++c.Cancels;
    if (o.Ref >= 1 && o.Ref <= capacity_) {
        std::uint16_t& counted = links_[o.Ref].CancelsCounted;
        if (counted != UINT16_MAX) ++counted;
    }
    const std::int32_t max = limits_.MaxCancelsPerContract;
    // 80 %, rounded up: the warning comes no later than the cancel that reaches it.
    bool& warned = rare_[&c - contracts_].CancelWarned;
    if (max > 0 && !warned && std::int64_t{c.Cancels} * 5 >= std::int64_t{max} * 4) {
        warned = true;
        logw("MaxCancelsPerContract {}: {} cancels of {} today", max, c.Cancels, o.Instrument);
    }
}

void RiskControls::CancelRefusedByFront(const Order& o) noexcept {
    if (o.Ref < 1 || o.Ref > capacity_) return;
    std::uint16_t& counted = links_[o.Ref].CancelsCounted;
    if (counted == 0) return;
    --counted;
    // The cancel was sent between the order's send and now: when both lie in today's trading
    // day, so did the cancel, and today's count holds it.
    ContractRisk& c = Of(o.Instrument);
    const std::int32_t today = TradingDayIndex(Now());
    if (TradingDayIndex(o.SendTime) != today || c.Day != today || c.Cancels == 0) return;
    --c.Cancels;
}

RiskCounters RiskControls::Counters(Contract contract) noexcept {
    ContractRisk& c = Of(contract);
    Roll(c, Now());
    return {c.Orders, c.Cancels, c.Active, rare_[&c - contracts_].SelfTradeRefusals};
}

}  // namespace orvalis
