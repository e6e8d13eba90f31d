// The entry points of the vendor's trading library, libthosttraderapi_se.so, over the
// simulated front. The objects and the world live in libctpsim.so, which the market-data
// library shares, so that both APIs of a process meet one simulated world.
#include "ThostFtdcTraderApi.h"
#include "entry_points.h"

CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* pszFlowPath,
                                                              bool bIsProductionMode) {
    // The simulated front keeps no flow files and has no test mode.
    (void)pszFlowPath, (void)bIsProductionMode;
    return ctpsim::detail::NewTraderApi();
}

const char* CThostFtdcTraderApi::GetApiVersion() {
    return ctpsim::detail::ApiVersionText();
}
