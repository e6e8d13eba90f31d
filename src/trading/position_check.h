// PositionCheck: the engine's positions against the broker's after a reconnection.
//
// The recovery after a reconnection ends with a position query; the trading thread hands
// its figures over as BrokerPosition events and closes them with BrokerPositionsEnd. The
// main thread applies them in ring order, so every fill passed on before the answer is in
// its positions when they are compared.
//
// Who wins. The engine's counts are the start-up's broker figures plus every fill applied
// exactly once, so a difference in a side's total is most likely a fill still on its way
// (the front does not order query answers against the private flow): taking the broker's
// total would count that fill twice when it lands. The total stays the engine's and the
// difference is logged. When the totals agree and only the split between today's and older
// lots differs, the broker's split wins: it decides which lots SHFE and INE let a
// close-today or close-yesterday take, and no fill in flight can explain it.
//
// Thread rights: main thread only (the event drain).
#pragma once

#include <cstdint>
#include <vector>

#include "event.h"
#include "records.h"

namespace orvalis {

class PositionCheck {
  public:
    // One contract's figure from the broker's answer.
    void Take(const BrokerPosition& figure);
    // The answer is complete: compares every contract, logs each difference at WRN with both
    // figures, takes the broker's today split where the totals agree, and forgets the answer.
    // Returns the number of contracts that differed.
    std::int32_t Finish(std::int32_t sessionId);

  private:
    std::vector<Position> figures_;  // by contract index; zeros where the broker named none
};

}  // namespace orvalis
