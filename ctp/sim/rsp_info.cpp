// The response-info records of refusals.
#include "rsp_info.h"

#include "ctpsim.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

const char* MessageOf(int errorID) {
    switch (errorID) {
        case 0:
            return "ok";
        case kErrInstrumentNotFound:
            return "instrument not found";
        case kErrDuplicateOrder:
            return "duplicate OrderRef in this session";
        case kErrBadOrderField:
            return "order field not accepted";
        case kErrPriceOffTick:
            return "price is not a whole number of ticks";
        case kErrOrderNotFound:
            return "order to cancel not found";
        case kErrOrderFinished:
            return "order already filled or canceled";
        case kErrPriceOutOfLimits:
            return "price outside the day's limits";
        case kErrCloseExceedsPosition:
            return "close volume exceeds the position";
        case kErrSettlementNotConfirmed:
            return "settlement not confirmed";
        case kErrCloseTodayExceeds:
            return "close-today volume exceeds today's position";
        case kErrCloseYesterdayExceeds:
            return "close volume exceeds the older position";
        case kErrNotAuthenticated:
            return "not authenticated";
        default:
            return "refused by the simulated front";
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
