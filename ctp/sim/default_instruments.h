// The built-in instrument list: futures of the six exchanges with their real price ticks
// and contract multipliers, several delivery months each, counted from the trading day.
#pragma once

#include <string>
#include <vector>

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

struct DefaultInstrument {
    CThostFtdcInstrumentField Info;
    double PreSettlementPrice;  // a realistic starting price, a whole number of ticks
    double LimitRatio;          // daily price limit as a fraction of the pre-settlement price
};

// `tradingDay` is "yyyyMMdd"; its month is the first delivery month considered.
std::vector<DefaultInstrument> BuildDefaultInstruments(const std::string& tradingDay);

// The usual starting price and limit ratio of an instrument's product, when the product is
// one of the built-in ones (found by ExchangeID and ProductID, or by the code's letters);
// otherwise false.
bool KnownProduct(const CThostFtdcInstrumentField& info, double& price, double& limitRatio);

// A full futures record (listed, trading, the exchange's position rules).
CThostFtdcInstrumentField FuturesRecord(const std::string& instrumentID,
                                        const std::string& exchangeID, double priceTick,
                                        int volumeMultiple);

}  // namespace ctpsim::detail
