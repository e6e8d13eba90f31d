// The entry points of the vendor's market-data library, libthostmduserapi_se.so, over the
// simulated front (see trader_api_entry.cpp).
#include "ThostFtdcMdApi.h"
#include "entry_points.h"

CThostFtdcMdApi* CThostFtdcMdApi::CreateFtdcMdApi(const char* pszFlowPath, const bool bIsUsingUdp,
                                                  const bool bIsMulticast, bool bIsProductionMode) {
    // The simulated front keeps no flow files and has one way of delivery.
    (void)pszFlowPath, (void)bIsUsingUdp, (void)bIsMulticast, (void)bIsProductionMode;
    return ctpsim::detail::NewMdApi();
}

const char* CThostFtdcMdApi::GetApiVersion() {
    return ctpsim::detail::ApiVersionText();
}
