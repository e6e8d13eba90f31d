// Orvalis: the records, enumerations, strategy interface and engine functions that the
// Python binding and a C++ strategy use. Internal classes live in their own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "clock.h"

namespace orvalis {

enum class Market : std::uint8_t { OTHER = 0, CFFEX = 1, CZCE = 2, DCE = 3, GFEX = 4, INE = 5, SHFE = 6 };
enum class OrderType : std::uint8_t { GFD = 0, FAK = 1, FOK = 2 };
enum class TradeFlag : std::uint8_t { Auto = 0, Open = 1, Close = 2, CloseToday = 3, CloseYesterday = 4 };
enum class OrderStatus : std::uint8_t { Other = 0, Sent = 1, Queuing = 2, Filled = 3, Canceled = 4, Rejected = 5 };

// A contract is its index in the contract table; index 0 is the null contract "NULL".
// The attributes are read from the table slot at the moment of the call.
struct Contract {
    std::int32_t Index = 0;

    Contract() = default;
    constexpr explicit Contract(std::int32_t index) : Index(index) {}

    std::string_view Code() const noexcept;
    Market Exchange() const noexcept;
    double PriceTick() const noexcept;
    std::int32_t Multiplier() const noexcept;
    // price / PriceTick rounded half away from zero. A tick of 0 (the null contract) or a
    // quotient outside int32 gives 0.
    std::int32_t ToTicks(double price) const noexcept;

    friend bool operator==(Contract a, Contract b) noexcept { return a.Index == b.Index; }
};

struct Quote {
    Contract Instrument;
    std::int32_t Volume = 0;
    double Price = 0.0;
    std::int32_t BidSize1 = 0;
    std::int32_t AskSize1 = 0;
    double BidPrice1 = 0.0;
    double AskPrice1 = 0.0;
    double Turnover = 0.0;
    double OpenInterest = 0.0;
    TimePoint MarketTime = 0;
    TimePoint ReceiveTime = 0;
    double UpperLimitPrice = 0.0;
    double LowerLimitPrice = 0.0;
};

struct NewOrder {
    Contract Instrument;
    std::int32_t Size = 0;  // signed: positive buys, negative sells
    double Price = 0.0;
    OrderType Type = OrderType::GFD;
    TradeFlag Flag = TradeFlag::Auto;
};

// The engine's record of one order it has sent. It begins with the NewOrder fields in the
// same order and widths; Ref is also the record's index in the order array.
struct Order {
    Contract Instrument;
    std::int32_t Size = 0;
    double Price = 0.0;
    OrderType Type = OrderType::GFD;
    TradeFlag Flag = TradeFlag::Auto;  // the flag actually sent
    OrderStatus Status = OrderStatus::Other;
    bool Canceling = false;
    std::int32_t Ref = 0;
    std::int32_t Error = 0;
    std::int32_t FilledSize = 0;  // signed, as the last applied report states it
    std::int32_t TradedSize = 0;  // signed sum of the applied fills
    double TradedValue = 0.0;
    TimePoint SendTime = 0;

    bool Terminated() const noexcept {
        return Status == OrderStatus::Filled || Status == OrderStatus::Canceled ||
               Status == OrderStatus::Rejected;
    }
    double AveragePrice() const noexcept;
    // Main thread. Why the order was refused, as the broker or the exchange said it (UTF-8);
    // empty when Error is 0 or the front gave no text. The view stays valid until the next
    // refusal is applied.
    std::string_view ErrorText() const noexcept;
};

struct Trade {
    Contract Instrument;
    std::int32_t Size = 0;  // signed: positive bought, negative sold
    double Price = 0.0;
    TradeFlag Flag = TradeFlag::Auto;
    std::int32_t OrderRef = 0;  // -1 when the fill belongs to no order of this session

    double Value() const noexcept;
};

struct Position {
    std::int32_t Long = 0;
    std::int32_t LongToday = 0;
    std::int32_t Short = 0;
    std::int32_t ShortToday = 0;
};

struct PositionEntry : Position {
    char Code[32] = "NULL";
};

// The texts go to the front in the vendor's fixed-size fields; InitEngine refuses one a field
// would cut (config_check.h).
struct Config {
    std::string UserID;
    std::string Password;
    std::string BrokerID;
    std::string AppID;
    std::string AuthCode;
    std::string TradeFront;
    std::string MarketFront;
    std::string LogPath;
    std::string CachePath;
    // Orders this process may send, at most 1,000,000: their memory is reserved at start-up.
    std::int32_t MaxOrderCount = 1000;
    bool SleepOnIdle = false;
    // Folder of the vendor's flow files, one subfolder per session ("trade", "market"),
    // made when missing; empty: the working directory, names prefixed "trade_"/"market_".
    std::string FlowPath;
    // Pre-trade risk limits, checked before an order or a cancel is sent; 0 means none.
    std::int32_t MaxOrderSize = 0;             // lots per order
    std::int32_t MaxPosition = 0;              // lots per contract and side, working opens counted
    std::int32_t MaxActiveOrders = 0;          // working orders at once
    std::int32_t MaxOrdersPerSecond = 0;       // orders sent in any rolling second
    std::int32_t MaxCancelsPerContract = 400;  // cancels per contract and trading day
    bool PreventSelfTrade = true;              // refuse an order crossing a working one of ours
    // Folder of the quote journals (one file per trading day); empty: nothing is recorded.
    std::string RecordPath;
};

// One contract's risk counts on the current trading day (GetRiskCounters).
struct RiskCounters {
    std::int32_t Orders = 0;             // orders sent
    std::int32_t Cancels = 0;            // cancel requests sent
    std::int32_t ActiveOrders = 0;       // orders working now
    std::int32_t SelfTradeRefusals = 0;  // orders refused as possible self-trades
};

// The strategy callbacks, all called on the thread that runs Run, one at a time.
class Strategy {
public:
    virtual void OnStart() {}
    virtual void OnQuote(const Quote&) {}
    virtual void OnOrder(const Order&) {}
    virtual void OnTrade(const Trade&, const Order&) {}
    // Last, so the four callbacks keep their slots; lets a binding's subclass clean up.
    virtual ~Strategy() = default;
};

// Records cross threads and files by plain copy.
static_assert(std::is_trivially_copyable_v<Quote> && sizeof(Quote) == 88);
static_assert(std::is_trivially_copyable_v<Order> && sizeof(Order) == 56);
static_assert(std::is_trivially_copyable_v<Trade> && sizeof(Trade) == 24);
static_assert(std::is_trivially_copyable_v<PositionEntry> && sizeof(PositionEntry) == 48);
static_assert(sizeof(Market) == 1 && sizeof(OrderType) == 1 && sizeof(TradeFlag) == 1 &&
              sizeof(OrderStatus) == 1);
// An Order begins with a NewOrder.
static_assert(offsetof(Order, Instrument) == offsetof(NewOrder, Instrument));
static_assert(offsetof(Order, Size) == offsetof(NewOrder, Size));
static_assert(offsetof(Order, Price) == offsetof(NewOrder, Price));
static_assert(offsetof(Order, Type) == offsetof(NewOrder, Type));
static_assert(offsetof(Order, Flag) == offsetof(NewOrder, Flag));

// ---- Engine functions -------------------------------------------------------------

// Starts the engine: log, order store, trading login, contracts and positions. A start-up
// that fails, is interrupted (Ctrl+C, the front lost) or times out throws its cause and
// leaves no session running; a later call starts afresh. Once a session runs, a further
// call for the same account and front keeps it and every order sent; another account or
// front is refused. A Config it cannot use as given (a text a vendor field would cut, a limit
// out of range) is refused before anything starts, with the field named.
void InitEngine(const Config& config);
// Logs in, writes the broker's instrument list to Config.CachePath (whole or not at all)
// and ends that session. Refused once InitEngine has started the trading session.
void MakeCache(const Config& config);
// Runs the main loop with `strategy` until Ctrl+C or a trading-front disconnect. Throws
// std::runtime_error, before calling anything, when no InitEngine has succeeded or when Run
// is already running (entered from a callback or another thread). Called again after a
// trading-front disconnect, it first waits for the session to come back and recover (up to
// 90 s, or until Ctrl+C), then carries on with the recovered orders, fills and positions.
// The session ends for good, and Run (like any later InitEngine) throws std::runtime_error
// naming why, when a login after a reconnection was refused for a cause that does not pass
// by itself (wrong user or password, authentication refused, logins forbidden): no login is
// tried again; or when the front came back on another trading day: nothing of that day is
// applied, and a new trading day needs a fresh process.
void Run(Strategy& strategy);

// Sends an order; the engine's own record, or nullptr when it was not sent (also while the
// trading session is down or recovering from a reconnection, and for an order no front would
// take: Size 0, a contract not in the table).
Order* Insert(const NewOrder& request);
// Asks the front to cancel `order`; true when the request was sent. An Order this engine did
// not send (its Ref and contract are not those of one of its records) is never sent.
bool Cancel(Order& order);
// Adds the contract to the codes the market-data session subscribes when Run starts it.
void Subscribe(Contract contract);
// Runs `task` on the main loop once `milliseconds` have passed.
void DelayTask(std::int32_t milliseconds, std::function<void()> task);

// The contract with this code, the null contract when unknown. Throws "Contracts
// uninitialized" before any contract is loaded.
Contract LookupContract(std::string_view code);
Quote GetQuote(Contract contract);
Position GetPosition(Contract contract);
RiskCounters GetRiskCounters(Contract contract);
std::vector<PositionEntry> GetPositions();

}  // namespace orvalis
