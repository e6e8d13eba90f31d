// The response-info records of refusals: an ErrorID and its text.
#pragma once

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

// ErrorID 0 gives a success record; known ErrorIDs (see ctpsim.h) get their own text.
CThostFtdcRspInfoField RspInfoOf(int errorID);

}  // namespace ctpsim::detail
