// The day's settlement statement: a short plain-text summary of the account.
//
// The headings are the vendor's Chinese words in GB18030 (UTF-8 in the comments), the
// figures plain ASCII, which GB18030 leaves as it is.
#include "settlement_statement.h"

#include <cstdio>

#include "funds.h"

namespace ctpsim::detail {

namespace {

constexpr const char kTitle[] = "\xBD\xBB\xD2\xD7\xBD\xE1\xCB\xE3\xB5\xA5";        // 交易结算单
constexpr const char kDay[] = "\xBD\xBB\xD2\xD7\xC8\xD5\xC6\xDA";                 // 交易日期
constexpr const char kInvestor[] = "\xCD\xB6\xD7\xCA\xD5\xDF";                    // 投资者
constexpr const char kBalance[] = "\xBF\xCD\xBB\xA7\xC8\xA8\xD2\xE6";             // 客户权益
constexpr const char kAvailable[] = "\xBF\xC9\xD3\xC3\xD7\xCA\xBD\xF0";           // 可用资金
constexpr const char kMargin[] = "\xB1\xA3\xD6\xA4\xBD\xF0\xD5\xBC\xD3\xC3";      // 保证金占用
constexpr const char kCommission[] = "\xCA\xD6\xD0\xF8\xB7\xD1";                  // 手续费
constexpr const char kPositions[] = "\xB3\xD6\xB2\xD6";                           // 持仓
constexpr const char kLong[] = "\xB6\xE0";                                        // 多
constexpr const char kShort[] = "\xBF\xD5";                                       // 空
constexpr const char kToday[] = "\xBD\xF1";                                       // 今

std::string Money(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

std::string SettlementStatement(World& w, const Account& account) {
    const CThostFtdcTradingAccountField money = AccountRecord(w, account);
    std::string s;
    s += std::string(kTitle) + "\n";
    s += std::string(kDay) + ": " + w.TradingDay + "\n";
    s += std::string(kInvestor) + ": " + account.BrokerID + " " + account.UserID + "\n";
    s += std::string(kBalance) + ": " + Money(money.Balance) + "\n";
    s += std::string(kAvailable) + ": " + Money(money.Available) + "\n";
    s += std::string(kMargin) + ": " + Money(money.CurrMargin) + "\n";
    s += std::string(kCommission) + ": " + Money(money.Commission) + "\n";
    s += std::string(kPositions) + ":\n";
    for (const auto& [code, h] : account.Holdings) {
        if (h.Long.Total == 0 && h.Short.Total == 0) continue;
        s += code + " " + kLong + " " + std::to_string(h.Long.Total) + " (" + kToday + " " +
             std::to_string(h.Long.Today) + ") " + kShort + " " + std::to_string(h.Short.Total) +
             " (" + kToday + " " + std::to_string(h.Short.Today) + ")\n";
    }
    return s;
}

}  // namespace ctpsim::detail
