// The response-info records of refusals: an ErrorID and its text.
#pragma once

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

// ErrorID 0 gives a success record; known ErrorIDs (see ctpsim.h) get their own text, and
// SetErrorText's text stands above every other. Any thread, with or without the world's
// lock.
CThostFtdcRspInfoField RspInfoOf(int errorID);

// Back to the simulator's own texts (Reset).
void ClearErrorTexts();

}  // namespace ctpsim::detail
