// The response-info records of refusals.
#include "rsp_info.h"

#include "ctpsim.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

const char* MessageOf(int errorID) {
    switch (errorID) {
        case 0:
            return "CTP:ok";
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
        case kErrCloseTodayExceeds:
            return "CTP:close-today volume exceeds today's position";
        case kErrCloseYesterdayExceeds:
            return "CTP:close volume exceeds the older position";
        case kErrAuthFailed:
            return "CTP:authentication failed";
        case kErrNotAuthenticated:
            return "CTP:not authenticated";
        case kErrNeedRetry:
            return "CTP:query cannot be answered yet, query again later";
        default:
            return "CTP:refused by the simulated front";
    }
}

}  // namespace

CThostFtdcRspInfoField RspInfoOf(int errorID) {
    CThostFtdcRspInfoField info{};
    info.ErrorID = errorID;
    CopyText(info.ErrorMsg, MessageOf(errorID));
    return info;
}

}  // namespace ctpsim::detail
