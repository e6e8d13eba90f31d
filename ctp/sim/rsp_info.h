// The response-info records of refusals: an ErrorID and its text.
#pragma once

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

// ErrorID 0 gives a success record; each ErrorID carries the vendor's prompt (vendor_texts.h),
// and SetErrorText's text stands above every other. Any thread, with or without the world's
// lock.
CThostFtdcRspInfoField RspInfoOf(int errorID);

// Back to the vendor's prompts (Reset).
void ClearErrorTexts();

}  // namespace ctpsim::detail
