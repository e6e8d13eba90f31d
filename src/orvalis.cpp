// The engine: start-up and shutdown, the main loop, orders, fills and positions.
//
// Ownership. Everything lives in statics from module load to process exit: the contract
// table, StopFlag, the logger, and the Engine below (configuration, order array, the two
// vendor sessions). Exit runs ShutdownAtExit (end banner, final log drain), then the
// statics are destroyed in reverse order: the Engine first, whose sessions release their
// vendor API objects (joining the vendor threads, so no callback reaches freed memory),
// then the contract table's indexes, then the logger.
//
// Thread rights. The main thread (the Python thread that calls InitEngine and Run) owns
// the order array, the order count and, once start-up is over, the positions; it is the
// only consumer of both rings. The vendor threads reach the engine only through the
// rings, the quote buffers, the waiters and StopFlag.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "contract_table.h"
#include "ctp_gateway.h"
#include "ctp_market.h"
#include "delay_tasks.h"
#include "engine.h"
#include "event.h"
#include "log.h"
#include "orvalis.h"
#include "record_format.h"
#include "stop_flag.h"

namespace orvalis {

namespace {

struct Engine {
    Engine() { log::Poll(false); }  // the logger is built first, so it outlives the engine

    Config Configuration;
    std::int32_t OrderCount = 0;  // orders sent in this process; Ref = count + 1 next
    std::unique_ptr<Order[]> Orders;
    std::int32_t OrderCapacity = 0;  // MaxOrderCount of the array in use
    // Arrays replaced by a later InitEngine stay alive: Python may hold their records.
    std::vector<std::unique_ptr<Order[]>> RetiredOrders;
    CTPGateway Gateway;
    CTPMarket Market;
    // Quote announcements lost since the last report (ring overrun, or a buffer rewritten
    // before the loop reached it), and when the last report was logged.
    std::uint64_t QuotesDropped = 0;
    TimePoint DropReportTime = 0;
};

Engine engine;

// The order a report, rejection or fill names, or nullptr for a reference this engine
// never handed out (it must not reach memory outside the array).
Order* FindOrder(std::int32_t ref) noexcept {
    if (ref < 1 || ref > engine.OrderCount || ref > engine.OrderCapacity) return nullptr;
    return &engine.Orders[ref];
}

void ApplyReport(const Report& r, Strategy& strategy) {
    Order* o = FindOrder(r.OrderRef);
    if (o == nullptr) {
        loge("OrderUpdate for unknown Ref:{}, Status:{}, Error:{}: ignored", r.OrderRef, r.Status, r.Error);
        return;
    }
    if (o->Terminated()) return;
    o->Status = r.Status;
    if (r.Status == OrderStatus::Canceled) o->Canceling = false;
    o->Error = r.Error;
    o->FilledSize = r.FilledSize;
    logi("OrderUpdate, {}", *o);
    strategy.OnOrder(*o);
}

void ApplyCancelReject(const CancelReject& c) {
    Order* o = FindOrder(c.OrderRef);
    if (o == nullptr) {
        loge("CancelReject for unknown Ref:{}: ignored", c.OrderRef);
        return;
    }
    o->Canceling = false;
    logi("CancelReject, {}", *o);
}

void ReportDroppedQuotes(std::uint64_t fresh) {
    engine.QuotesDropped += fresh;
    if (engine.QuotesDropped == 0) return;
    // At most one line a second, however hard the feed floods.
    const TimePoint now = BeijingNow();
    if (now - engine.DropReportTime < kSecond) return;
    logw("QuoteRing overrun, {} quotes dropped", engine.QuotesDropped);
    engine.QuotesDropped = 0;
    engine.DropReportTime = now;
}

void HandleSigint(int signal) {
    RequestStop();
    std::signal(signal, HandleSigint);
}

void ShutdownAtExit() {
    ORVALIS_LOG_AT(log::INF, "src/orvalis", 749, "========================= end ========================");
    log::StopPollingThread();
    log::Poll(true);
}

void StartEngine(const Config& config, bool makeCache) {
    std::signal(SIGINT, HandleSigint);
    std::atexit(ShutdownAtExit);
    engine.Configuration = config;
    if (!engine.Configuration.LogPath.empty()) log::SetLogFile(engine.Configuration.LogPath);
    log::SetHeaderPattern("{HMSf}, {l}[{t:>6}], ");
    log::StopPollingThread();
    log::StartPollingThread(50'000'000);
    ORVALIS_LOG_AT(log::INF, "src/orvalis", 759, "========================= begin ========================");
    const std::int32_t max = engine.Configuration.MaxOrderCount;
    if (max < 0) {
        throw std::runtime_error(fmt::format("MaxOrderCount must not be negative: {}", max));
    }
    auto orders = std::make_unique<Order[]>(static_cast<std::size_t>(max) + 1);
    if (engine.Orders) engine.RetiredOrders.push_back(std::move(engine.Orders));
    engine.Orders = std::move(orders);
    engine.OrderCapacity = max;
    engine.Gateway.Start(engine.Configuration, makeCache);
}

// Auto: close what the position allows, all of the size or nothing; otherwise open.
TradeFlag ResolveAuto(const NewOrder& request) noexcept {
    if (request.Size == 0) return TradeFlag::Open;
    const std::int64_t n = request.Size < 0 ? -std::int64_t{request.Size} : request.Size;
    const Position& p = Slot(request.Instrument).Entry;
    const bool buy = request.Size > 0;
    const std::int64_t total = buy ? p.Short : p.Long;
    const std::int64_t today = buy ? p.ShortToday : p.LongToday;
    const Market x = request.Instrument.Exchange();
    if (x == Market::SHFE || x == Market::INE) {
        if (today >= n) return TradeFlag::CloseToday;
        if (total - today >= n) return TradeFlag::CloseYesterday;
        return TradeFlag::Open;
    }
    return total >= n ? TradeFlag::Close : TradeFlag::Open;
}

}  // namespace

// ---- Engine entry points -----------------------------------------------------------------

void InitEngine(const Config& config) { StartEngine(config, false); }
void MakeCache(const Config& config) { StartEngine(config, true); }

void ApplyTrade(const Trade& t, Strategy& strategy) {
    const std::int32_t n = t.Size < 0 ? -t.Size : t.Size;
    Position& p = MutablePosition(t.Instrument);
    if (t.Flag == TradeFlag::Open) {
        if (t.Size > 0) {
            p.Long += n;
            p.LongToday += n;
        } else {
            p.Short += n;
            p.ShortToday += n;
        }
    } else {
        std::int32_t& total = t.Size > 0 ? p.Short : p.Long;
        std::int32_t& today = t.Size > 0 ? p.ShortToday : p.LongToday;
        total -= n;
        if (t.Flag == TradeFlag::Close) {
            if (total < today) today = total;  // older lots go first
        } else if (t.Flag == TradeFlag::CloseToday) {
            today -= n;
        }
    }
    logi("Trade, {}, {}", t, static_cast<const Position&>(p));
    if (t.OrderRef <= 0) return;
    ApplyLateFill(t, strategy);
}

void ApplyLateFill(const Trade& t, Strategy& strategy) {
    const std::int32_t n = t.Size < 0 ? -t.Size : t.Size;
    Order* o = FindOrder(t.OrderRef);
    if (o == nullptr) {
        loge("Trade for unknown Ref:{}: position moved, no order updated", t.OrderRef);
        return;
    }
    o->TradedSize += t.Size;
    const std::int32_t lots = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) *
                                                        static_cast<std::uint32_t>(t.Instrument.Multiplier()));
    o->TradedValue += lots * t.Price;
    logi("TradeUpdate, {}", *o);
    strategy.OnTrade(t, *o);
}

void Run(Strategy& strategy) {
    strategy.OnStart();
    if (!Subscriptions().empty()) {
        engine.Market.Start(engine.Configuration.MarketFront, Subscriptions());
    }
    while (!StopRequested()) {
        std::size_t handled = 0;
        std::uint64_t skipped = 0;
        handled += engine.Market.Drain([&](const QuoteBuffer* buffer) {
            Quote quote;
            if (TakeQuote(buffer, quote)) {
                strategy.OnQuote(quote);
            } else {
                ++skipped;
            }
        });
        ReportDroppedQuotes(engine.Market.NewDrops() + skipped);
        handled += engine.Gateway.Drain([&](const Event& event) {
            std::visit(
                [&](const auto& e) {
                    using T = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<T, Report>) {
                        ApplyReport(e, strategy);
                    } else if constexpr (std::is_same_v<T, Trade>) {
                        ApplyTrade(e, strategy);
                    } else if constexpr (std::is_same_v<T, LateFill>) {
                        ApplyLateFill(e.Fill, strategy);
                    } else {
                        ApplyCancelReject(e);
                    }
                },
                event);
        });
        handled += RunDueDelayTasks();
        if (handled == 0 && engine.Configuration.SleepOnIdle) SleepNanos(50'000);
    }
}

Order* Insert(const NewOrder& request) {
    if (!engine.Orders) {
        loge("Insert before InitEngine: {}, Size:{:+}, Price:{} not sent", request.Instrument,
             request.Size, request.Price);
        return nullptr;
    }
    const std::int32_t count = engine.OrderCount;
    if (count >= engine.Configuration.MaxOrderCount || count >= engine.OrderCapacity) {
        loge("exceed MaxOrderCount {}", engine.Configuration.MaxOrderCount);
        return nullptr;
    }
    const TradeFlag flag = request.Flag == TradeFlag::Auto ? ResolveAuto(request) : request.Flag;
    const std::int32_t ref = count + 1;
    const int err = engine.Gateway.SendOrder(request, flag, ref);
    const TimePoint sendTime = BeijingNow();
    logi("Insert, {}, Ref:{}, Size:{:+}, Price:{}, Type:{}, Flag:{}, Error:{}", request.Instrument, ref,
         request.Size, request.Price, request.Type, flag, err);
    if (err != 0) return nullptr;
    Order& o = engine.Orders[ref];
    o = Order{};
    o.Instrument = request.Instrument;
    o.Size = request.Size;
    o.Price = request.Price;
    o.Type = request.Type;
    o.Flag = flag;
    o.Status = OrderStatus::Sent;
    o.Ref = ref;
    o.SendTime = sendTime;
    engine.OrderCount = ref;
    return &o;
}

bool Cancel(Order& order) {
    if (!engine.Orders) {
        loge("Cancel before InitEngine: {}, Ref:{} not sent", order.Instrument, order.Ref);
        return false;
    }
    const int err = engine.Gateway.SendCancel(order);
    logi("Cancel, {}, Ref:{}, Err:{}", order.Instrument, order.Ref, err);
    if (err != 0) return false;
    order.Canceling = true;
    return true;
}

// ---- Internal access for tests and benchmarks ------------------------------------------

CTPGateway& Gateway() noexcept { return engine.Gateway; }
CTPMarket& MarketSession() noexcept { return engine.Market; }
const Config& EngineConfig() noexcept { return engine.Configuration; }
std::int32_t OrderCount() noexcept { return engine.OrderCount; }
Order* OrderRecord(std::int32_t ref) noexcept { return FindOrder(ref); }

}  // namespace orvalis
