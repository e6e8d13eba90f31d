// The response-info records of refusals.
#include "rsp_info.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ctpsim.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

// The vendor's text, in GB18030 as fronts send it:
// "CTP:缺少ExchangeID字段，请填入ExchangeID".
constexpr const char kVendorExchangeIDMissing[] =
    "CTP:\xC8\xB1\xC9\xD9"
    "ExchangeID\xD7\xD6\xB6\xCE\xA3\xAC\xC7\xEB\xCC\xEE\xC8\xEB"
    "ExchangeID";

const char* MessageOf(int errorID) {
    switch (errorID) {
        case 0:
            return "CTP:ok";
        case kErrInvalidLogin:
            return "CTP:invalid login";
        case kErrBadOrderField:
            return "CTP:order field not accepted";
        case kErrInstrumentNotFound:
            return "CTP:instrument not found";
        case kErrInstrumentNotTrading:
            return "CTP:instrument not in a trading phase";
        case kErrDuplicateOrder:
            return "CTP:duplicate OrderRef in this session";
        case kErrBadActionField:
            return "CTP:order action field not accepted";
        case kErrOrderNotFound:
            return "CTP:order to cancel not found";
        case kErrOrderFinished:
            return "CTP:order already filled or canceled";
        case kErrCloseExceedsPosition:
            return "CTP:close volume exceeds the position";
        case kErrInsufficientMoney:
            return "CTP:insufficient available funds";
        case kErrSettlementNotConfirmed:
            return "CTP:settlement not confirmed";
        case kErrInvalidInvestorOrPassword:
            return "CTP:invalid investor or password";
        case kErrCloseTodayExceeds:
            return "CTP:close-today volume exceeds today's position";
        case kErrCloseYesterdayExceeds:
            return "CTP:close volume exceeds the older position";
        case kErrAuthFailed:
            return "CTP:authentication failed";
        case kErrNotAuthenticated:
            return "CTP:not authenticated";
        case kErrLoginForbidden:
            return "CTP:too many failed logins in a row, login forbidden";
        case kErrNeedRetry:
            return "CTP:query cannot be answered yet, query again later";
        case kErrExchangeIDMissing:
            return kVendorExchangeIDMissing;
        default:
            return "CTP:refused by the simulated front";
    }
}

// Texts set by SetErrorText. A lock of their own: RspInfoOf runs both with and without the
// world's lock held, and takes nothing else while holding this one.
std::mutex g_textsMutex;
std::map<int, std::string> g_texts;

}  // namespace

CThostFtdcRspInfoField RspInfoOf(int errorID) {
    CThostFtdcRspInfoField info{};
    info.ErrorID = errorID;
    {
        std::lock_guard<std::mutex> lock(g_textsMutex);
        const auto set = g_texts.find(errorID);
        if (set != g_texts.end()) {
            CopyText(info.ErrorMsg, set->second);
            return info;
        }
    }
    CopyText(info.ErrorMsg, MessageOf(errorID));
    return info;
}

void ClearErrorTexts() {
    std::lock_guard<std::mutex> lock(g_textsMutex);
    g_texts.clear();
}

}  // namespace ctpsim::detail

namespace ctpsim {

void SetErrorText(int errorId, const std::string& message) {
    if (errorId == 0) throw std::invalid_argument("SetErrorText: ErrorID 0 is success");
    std::lock_guard<std::mutex> lock(detail::g_textsMutex);
    detail::g_texts[errorId] = message.substr(0, sizeof(CThostFtdcRspInfoField::ErrorMsg) - 1);
}

std::string ErrorText(int errorId) {
    const CThostFtdcRspInfoField info = detail::RspInfoOf(errorId);
    return std::string(detail::Text(info.ErrorMsg));
}

}  // namespace ctpsim
