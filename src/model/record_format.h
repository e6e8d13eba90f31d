// Text forms of the records and enumerations, as the log renders them.
#pragma once

#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "records.h"

namespace orvalis {

// The member name; a value outside the enumeration is empty text.
constexpr std::string_view EnumName(Market v) noexcept {
    // The names sit at the enumerators' values 0 to 6, so the value indexes its own name. The
    // unsigned cast sends any value past the table, such as static_cast<Market>(9), to empty text.
    constexpr std::string_view names[] = {"OTHER", "CFFEX", "CZCE", "DCE", "GFEX", "INE", "SHFE"};
    const auto i = static_cast<unsigned>(v);
    return i < std::size(names) ? names[i] : std::string_view{};
}
constexpr std::string_view EnumName(OrderType v) noexcept {
    constexpr std::string_view names[] = {"GFD", "FAK", "FOK"};
    const auto i = static_cast<unsigned>(v);
    return i < std::size(names) ? names[i] : std::string_view{};
}
constexpr std::string_view EnumName(TradeFlag v) noexcept {
    constexpr std::string_view names[] = {"Auto", "Open", "Close", "CloseToday", "CloseYesterday"};
    const auto i = static_cast<unsigned>(v);
    return i < std::size(names) ? names[i] : std::string_view{};
}
// Each table must match its enumeration's order in records.h. An enumerator added there without a
// name here prints as empty text.
constexpr std::string_view EnumName(OrderStatus v) noexcept {
    constexpr std::string_view names[] = {"Other", "Sent", "Queuing", "Filled", "Canceled", "Rejected"};
    const auto i = static_cast<unsigned>(v);
    return i < std::size(names) ? names[i] : std::string_view{};
}

}  // namespace orvalis

// The constraint limits this formatter to the four enumerations that have an EnumName overload.
// Because it inherits the string_view formatter's parse, specifications such as {:>8} pad the name
// like any string.
template <typename E>
    requires(std::is_same_v<E, orvalis::Market> || std::is_same_v<E, orvalis::OrderType> ||
             std::is_same_v<E, orvalis::TradeFlag> || std::is_same_v<E, orvalis::OrderStatus>)
struct fmt::formatter<E> : fmt::formatter<std::string_view> {
    template <typename Ctx>
    auto format(E v, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(orvalis::EnumName(v), ctx);
    }
};

// A contract prints as its code; a format specification applies as to a string.
template <>
struct fmt::formatter<orvalis::Contract> : fmt::formatter<std::string_view> {
    template <typename Ctx>
    auto format(orvalis::Contract c, Ctx& ctx) const {
        // Code() reads the contract table slot at the moment formatting runs.
        return fmt::formatter<std::string_view>::format(c.Code(), ctx);
    }
};

// Records take no format specification of their own.
template <typename T>
struct orvalis_record_formatter {
    // Returning ctx.begin() consumes nothing, so only an empty specification is accepted. Any text
    // between the braces is left unparsed, and fmt rejects it.
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
};

template <>
struct fmt::formatter<orvalis::Position> : orvalis_record_formatter<orvalis::Position> {
    template <typename Ctx>
    auto format(const orvalis::Position& p, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "Long:{}, LongToday:{}, Short:{}, ShortToday:{}", p.Long,
                              p.LongToday, p.Short, p.ShortToday);
    }
};

template <>
struct fmt::formatter<orvalis::PositionEntry> : orvalis_record_formatter<orvalis::PositionEntry> {
    template <typename Ctx>
    auto format(const orvalis::PositionEntry& e, Ctx& ctx) const {
        // Code is a fixed 32-byte field that need not end in a null. strnlen stops at the field's
        // end, so a full 32-character code prints whole without reading beyond it.
        const std::string_view code(e.Code, ::strnlen(e.Code, sizeof e.Code));
        // The cast to the Position base picks the Position formatter above, so the four counts
        // print exactly as a bare Position does.
        return fmt::format_to(ctx.out(), "Code:{}, {}", code,
                              static_cast<const orvalis::Position&>(e));
    }
};

template <>
struct fmt::formatter<orvalis::Trade> : orvalis_record_formatter<orvalis::Trade> {
    template <typename Ctx>
    auto format(const orvalis::Trade& t, Ctx& ctx) const {
        // {:+} always prints the sign: Size 2 prints "+2" and -3 prints "-3". Instrument prints
        // through the Contract formatter as its code, and Flag through the enumeration formatter.
        return fmt::format_to(ctx.out(), "{}, Size:{:+}, Price:{}, Flag:{}, OrderRef:{}",
                              t.Instrument, t.Size, t.Price, t.Flag, t.OrderRef);
    }
};

template <>
struct fmt::formatter<orvalis::Order> : orvalis_record_formatter<orvalis::Order> {
    template <typename Ctx>
    auto format(const orvalis::Order& o, Ctx& ctx) const {
        // The fields print in declaration order with SendTime left out. FilledSize is the last
        // report's figure and TradedSize the sum of applied fills, both signed.
        return fmt::format_to(ctx.out(),
                              "{}, Ref:{}, Size:{:+}, Price:{}, Type:{}, Flag:{}, Status:{}, "
                              "Error:{}, FilledSize:{:+}, TradedSize:{:+}, TradedValue:{}, "
                              "Canceling:{}",
                              o.Instrument, o.Ref, o.Size, o.Price, o.Type, o.Flag, o.Status,
                              o.Error, o.FilledSize, o.TradedSize, o.TradedValue, o.Canceling);
    }
};
