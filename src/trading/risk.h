// Pre-trade risk controls: the limits of Config checked before an order or a cancel is sent,
// and the bookkeeping they need.
//
// Rules, in the order an Insert is checked (the first one broken refuses it):
//   price a finite whole number of PriceTick; inside the day's limits of the contract's
//   latest quote (when it has one); MaxOrderSize; MaxActiveOrders; MaxOrdersPerSecond;
//   MaxPosition; PreventSelfTrade. A Cancel is checked against MaxCancelsPerContract. A
//   limit of 0 means none. A refusal writes one WRN line naming the rule and its figures.
//
// Positions after the order. MaxPosition bounds each side of a contract (long, short) in
// the worst case: every working opening order fills and no closing order does. A side holds
// its filled lots plus the lots of its opening orders that may still land in it: the
// unfilled rest of a working order, and for a finished order the lots its last report says
// were filled but whose fills have not arrived yet (reports and fills are separate streams).
// A closing order never counts against the limit and frees nothing until its fills arrive.
//
// Working orders. An order is working from an accepted Insert until a report makes it
// terminal. Each contract keeps its working orders in two lists (buys, sells) linked through
// a per-order array indexed by Ref, and a bound on each side's prices (ContractRisk::OwnBound),
// moved as an order starts working and recomputed by a walk of that side when an order at
// the bound stops or has no lots left. Only an order the bound cannot clear walks the other
// side's working orders of that one contract.
//
// Day counters (orders, cancels and self-trade refusals per contract) belong to a trading
// day; a contract's counts are reset the first time they are touched on a later trading
// day. An Insert is counted on the trading day of its SendTime. They live in the engine
// from module load to process exit, so they survive a reconnection and a new InitEngine.
//
// Which cancels count. MaxCancelsPerContract keeps a strategy within the exchange's count of
// cancels, so a cancel counts when it is sent: one whose answer never comes (a lost
// connection) may have reached the exchange, and stays counted. A cancel the trading front
// refuses itself (OnRspOrderAction: the order already filled or cancelled, unknown, a bad
// field) never reached the exchange, and is given back when that refusal is applied, so a
// loop cancelling finished orders does not use up the day. It is given back only when the
// order, its cancel and the refusal all fall on the current trading day (a cancel of an
// order from an earlier day may have been counted on either day: it stays). A refusal by
// the exchange cost a cancel there, and stays counted.
//
// Cost. An Insert that breaks no rule is cleared by one quick pass that evaluates the rules
// without branching between them, from the contract's record, the table's slot and a few
// figures kept up to date by the bookkeeping (the working-price bounds, whether the rolling
// second is sure to have room); only an order it cannot clear (a rule broken, an own working
// order the bound cannot rule out, a rolling second that may be full) goes through the rules
// one by one. The main loop prefetches the contract's record as its quote arrives, and hands
// over the quote's price limits, so that the checks read no line another thread writes. The checks
// and the bookkeeping neither allocate nor lock: the per-contract records are fixed arrays
// indexed by contract, the per-order links and the ring of send times are allocated by Start.
// An Insert reads no clock beyond its SendTime, except that the rolling second reads it when
// the last MaxOrdersPerSecond sends all lie within one second of the latest of them; a Cancel
// reads it once, for its trading day.
//
// Thread rights: the main thread only (Insert, Cancel, the report and fill application,
// GetRiskCounters, Start between sessions). Plain data, no atomics, no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "clock.h"
#include "contract_table.h"
#include "order_store.h"
#include "records.h"

namespace orvalis {

// The limits of Config, 0 meaning none.
struct RiskLimits {
    std::int32_t MaxOrderSize = 0;
    std::int32_t MaxPosition = 0;
    std::int32_t MaxActiveOrders = 0;
    std::int32_t MaxOrdersPerSecond = 0;
    std::int32_t MaxCancelsPerContract = 0;
    bool PreventSelfTrade = false;
    // False skips every check, the price checks included (a benchmark's reference); the
    // bookkeeping goes on.
    bool Checked = true;
};

// One contract's record: what the quick pass of AllowInsert reads and what an accepted order
// updates, in one cache line, so that an Insert misses at most one line here and the main
// loop can fetch it as the contract's quote arrives (QuoteArrived). Day counters count on day
// `Day` (a DayIndex of the trading day); the rarely touched ones are in ContractRareCounts.
struct alignas(64) ContractRisk {
    // The contract's PriceTick last seen and its reciprocal: the tick check multiplies
    // instead of dividing. Recomputed whenever the table's tick differs (0 at load).
    double Tick;
    double PerTick;
    // [buys, sells]: a bound on the prices of the working orders with lots left on each side,
    // at or above every buy's, at or below every sell's (-inf / +inf with none), so that the
    // quick pass sees without a walk that an order cannot cross one of them.
    double OwnBound[2];
    std::int32_t OpenLots[2];      // [long, short]: lots opening orders may still add
    std::int32_t FirstWorking[2];  // [buys, sells]: Ref heading the working list, 0 when empty
    std::int32_t Active;
    std::int32_t Day;
    std::int32_t Orders;
    std::int32_t Cancels;
};
static_assert(std::is_trivially_copyable_v<ContractRisk> && alignof(ContractRisk) == 64 &&
              sizeof(ContractRisk) == 64);

// The day counters an accepted order never touches (a refusal or a cancel does).
struct ContractRareCounts {
    std::int32_t SelfTradeRefusals;
    bool CancelWarned;  // the 80 % warning of MaxCancelsPerContract was written
};

class RiskControls {
  public:
    using Clock = TimePoint (*)() noexcept;

    // The limits of `config`; throws std::runtime_error naming a negative one.
    static RiskLimits LimitsOf(const Config& config);

    // Takes the limits of `config` and tracks the orders of `orders` (refs 1 ... its
    // capacity; those handed out that are not terminated are working). Throws what LimitsOf
    // throws and std::bad_alloc, and then changes nothing. Day counters are kept.
    void Start(const Config& config, const OrderStore& orders);

    // Replaces the limits (tests and benchmarks); MaxOrdersPerSecond is capped at the
    // window that Start allocated.
    void SetLimits(const RiskLimits& limits) noexcept;
    const RiskLimits& Limits() const noexcept { return limits_; }

    // Main loop, as each quote is drained (before the strategy sees it): keeps the quote's
    // price limits as the main thread's own copy, and starts fetching what the checks and
    // bookkeeping of an Insert for that contract read, so that they do not wait for memory
    // after the strategy decides. An instrument outside the table counts on the null one.
    void QuoteArrived(const Quote& q) noexcept {
        const std::int32_t index = q.Instrument.Index;
        const bool inside =
            static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kContractSlots);
        const std::int32_t i = inside ? index : 0;
        priceLimits_[i] = PriceLimits{q.LowerLimitPrice, q.UpperLimitPrice};
        __builtin_prefetch(&contracts_[i], 1);
        __builtin_prefetch(&Slot(i));  // PriceTick and the position
        if (windowSize_ > 0) __builtin_prefetch(&sends_[nextSend_], 1);  // the oldest send
    }

    // True when `request`, sent with `flag`, breaks no rule; otherwise writes the WRN line.
    [[nodiscard]] bool AllowInsert(const NewOrder& request, TradeFlag flag) noexcept;
    // After an accepted Insert: counts the order and makes it working.
    void Inserted(const Order& order) noexcept;

    // True when a cancel of `order` may be sent; otherwise writes the WRN line.
    [[nodiscard]] bool AllowCancel(const Order& order) noexcept;
    // After AllowCancel allowed it and the request was sent; writes the 80 % warning when
    // it is reached.
    void Canceled(const Order& order) noexcept;
    // The trading front refused a cancel of `order` itself: gives back the count of one
    // cancel of it that Canceled counted (see "Which cancels count").
    void CancelRefusedByFront(const Order& order) noexcept;

    // After a report or a fill changed the engine's record `order`.
    void Changed(const Order& order) noexcept;

    // The counts of `contract` on the current trading day.
    RiskCounters Counters(Contract contract) noexcept;
    std::int32_t ActiveOrders() const noexcept { return active_; }

    // The clock for the current time (BeijingNow; tests set their own).
    Clock Now = BeijingNow;

  private:
    struct OrderLinks {
        std::int32_t Next;
        std::int32_t Prev;
        std::int32_t CountedLots;  // this order's share of its contract's OpenLots
        bool Working;
        // Cancels of this order counted and not given back (saturates): a refusal never
        // gives back more than were counted.
        std::uint16_t CancelsCounted;
    };
    static_assert(sizeof(OrderLinks) == 16);

    // A handle the table never gave out counts on the null contract's record.
    ContractRisk& Of(Contract c) noexcept {
        const bool inside =
            static_cast<std::uint32_t>(c.Index) < static_cast<std::uint32_t>(kContractSlots);
        return contracts_[c.Index & -std::int32_t{inside}];  // a mask: no branch
    }
    std::int32_t TradingDayIndex(TimePoint t) noexcept;
    void Roll(ContractRisk& c, TimePoint t) noexcept;
    void Track(const Order& o) noexcept;
    TimePoint SinceNthLatestSend(std::int32_t n) noexcept;
    bool RateSurelyClear() const noexcept;
    void Derive() noexcept;
    TimePoint LatestSend(std::int32_t back) const noexcept;
    void Bound(ContractRisk& c, int side) noexcept;
    [[gnu::cold, gnu::noinline]] bool CheckInOrder(const NewOrder& request,
                                                   TradeFlag flag) noexcept;
    const Order* CrossedOwnOrder(const NewOrder& request, const ContractRisk& c) const noexcept;
    void ReadLimits(Contract c, double& lower, double& upper) const noexcept;

    // What the quick pass reads besides the contract's records, in the object's first line.
    RiskLimits limits_;
    // The limits of the quick pass, none being the largest int32: an order at or beyond it
    // is looked at closer (Derive).
    struct {
        std::int32_t MaxOrderSize;
        std::int32_t MaxActiveOrders;
        std::int32_t MaxPosition;
    } gate_{};
    std::int32_t active_ = 0;  // working orders in all contracts
    // The next order is within MaxOrdersPerSecond whatever the time (RateSurelyClear).
    bool rateClear_ = true;

    const OrderStore* orders_ = nullptr;
    std::unique_ptr<OrderLinks[]> links_;
    std::int32_t capacity_ = 0;  // refs 1 ... capacity_ are tracked
    // The send times of the latest accepted orders, a ring of windowSize_ entries.
    std::unique_ptr<TimePoint[]> sends_;
    std::int32_t windowSize_ = 0;
    std::int32_t nextSend_ = 0;   // slot of the next send time
    std::int64_t sendCount_ = 0;  // send times written so far
    // The trading day of [dayFrom_, dayUntil_): one 18:00 to the next.
    TimePoint dayFrom_ = 0;
    TimePoint dayUntil_ = 0;
    std::int32_t day_ = 0;
    ContractRisk contracts_[kContractSlots];  // zero at load: statics are zero-initialised
    // Each contract's day limits as its latest drained quote gave them (QuoteArrived), so that
    // an Insert never reads the quote lines the market-data thread writes; 0 for none.
    struct PriceLimits {
        double Lower;
        double Upper;
    };
    PriceLimits priceLimits_[kContractSlots];
    ContractRareCounts rare_[kContractSlots];
};

}  // namespace orvalis
