// ConfigCheck: the fields of a Config against what the vendor and the engine can take.
#include "config_check.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ThostFtdcUserApiDataType.h"
#include "log.h"
#include "trading_calendar.h"

namespace orvalis {

namespace {

// Neither message shows the text itself: it may be a password.
void RefuseNul(const char* field, std::string_view text, const char* what) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return;
    throw std::runtime_error(fmt::format(
        "Config.{} holds a NUL byte at byte {}: the {} would end there", field, at, what));
}

// `vendorField`: the vendor's field the text goes into; it holds `size` - 1 bytes and a NUL.
void RefuseLonger(const char* field, std::string_view text, const char* vendorField,
                  std::size_t size, const char* note = "") {
    // The NUL check comes first, so a text with an embedded NUL is reported for the NUL and never
    // for its length.
    RefuseNul(field, text, "text");
    // `size` counts the vendor's closing NUL. With size 16, a 15-byte text passes and a 16-byte
    // text throws.
    if (text.size() < size) return;
    throw std::runtime_error(
        fmt::format("Config.{} is {} bytes, longer than the {} bytes of the vendor's {} field{}",
                    field, text.size(), size - 1, vendorField, note));
}

}  // namespace

// Checks run in a fixed order and each one throws at once, so a Config with several bad fields
// reports only the first of them.
void CheckConfig(const Config& c) {
    // UserID is checked against the InvestorID size. The assert makes that size the smaller or
    // equal one, so any UserID that passes also fits a UserID-typed field.
    static_assert(sizeof(TThostFtdcInvestorIDType) <= sizeof(TThostFtdcUserIDType));
    RefuseLonger("UserID", c.UserID, "InvestorID", sizeof(TThostFtdcInvestorIDType),
                 ", which names the account in orders and queries");
    RefuseLonger("Password", c.Password, "Password", sizeof(TThostFtdcPasswordType));
    RefuseLonger("BrokerID", c.BrokerID, "BrokerID", sizeof(TThostFtdcBrokerIDType));
    RefuseLonger("AppID", c.AppID, "AppID", sizeof(TThostFtdcAppIDType));
    RefuseLonger("AuthCode", c.AuthCode, "AuthCode", sizeof(TThostFtdcAuthCodeType));
    // Addresses and paths have no vendor length limit here; only an embedded NUL is refused.
    RefuseNul("TradeFront", c.TradeFront, "address");
    RefuseNul("MarketFront", c.MarketFront, "address");
    RefuseNul("LogPath", c.LogPath, "path");
    RefuseNul("CachePath", c.CachePath, "path");
    RefuseNul("FlowPath", c.FlowPath, "path");
    RefuseNul("RecordPath", c.RecordPath, "path");
    // Each holiday only has to parse as yyyyMMdd; the day index it yields is thrown away.
    for (const std::string& day : c.Holidays) {
        std::int64_t index = 0;
        if (!ParseDate(day, index)) {
            throw std::runtime_error(
                fmt::format("Config.Holidays holds '{}', which is not a date yyyyMMdd", day));
        }
    }
    // The NUL check runs only after a failed parse, so a LogLevel with a NUL gets the NUL message
    // and is never printed itself.
    if (log::Level level; !log::ParseLevel(c.LogLevel, level)) {
        RefuseNul("LogLevel", c.LogLevel, "text");
        throw std::runtime_error(fmt::format(
            "Config.LogLevel must be DBG, INF, WRN, ERR or OFF, not '{}'", c.LogLevel));
    }
    // The allowed range is 0 to kMaxOrderCount, both ends included; zero passes.
    if (c.MaxOrderCount < 0) {
        throw std::runtime_error(
            fmt::format("MaxOrderCount must not be negative: {}", c.MaxOrderCount));
    }
    if (c.MaxOrderCount > kMaxOrderCount) {
        throw std::runtime_error(fmt::format(
            "MaxOrderCount must not be above {}: {} (the memory of every order is reserved at "
            "start-up)",
            kMaxOrderCount, c.MaxOrderCount));
    }
}

}  // namespace orvalis
