// What the drop-in libraries under the vendor's names (ctp/dropin) call in libctpsim.so.
#pragma once

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"

namespace ctpsim::detail {

CThostFtdcTraderApi* NewTraderApi();
CThostFtdcMdApi* NewMdApi();
const char* ApiVersionText() noexcept;

}  // namespace ctpsim::detail
