// The records and enumerations: the engine's domain model, plain values that cross threads
// and files by copy. Everything of the engine uses them; the public header (orvalis.h) hands
// them on to the binding and a C++ strategy with the strategy interface and the engine's
// functions.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Quotes stamped outside their contract's continuous trading (call auctions, breaks,
    // nights off, weekends and Holidays) reach neither OnQuote nor GetQuote; the journal
    // still records them.
    bool DropOffSessionQuotes = false;
    // Exchange holidays ("yyyyMMdd") besides weekends, for InSession and the quote filter: no
    // session runs on them, nor a night session before them.
    std::vector<std::string> Holidays;
    // Log lines below this level are not written: "DBG", "INF" (default), "WRN", "ERR" or
    // "OFF". A replay or a sweep over many snapshots runs at "WRN" so that its log cannot
    // bind it; warnings and errors still come.
    std::string LogLevel = "INF";
};

// One contract's risk counts on the current trading day (GetRiskCounters).
struct RiskCounters {
    std::int32_t Orders = 0;             // orders sent
    std::int32_t Cancels = 0;            // cancel requests sent
    std::int32_t ActiveOrders = 0;       // orders working now
    std::int32_t SelfTradeRefusals = 0;  // orders refused as possible self-trades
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

}  // namespace orvalis
