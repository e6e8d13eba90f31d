// Orvalis: the records, enumerations, strategy interface and engine functions that the
// Python binding and a C++ strategy use. Internal classes live in their own headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "records.h"

namespace orvalis {

// The strategy callbacks, all called on the thread that runs Run, one at a time.
class Strategy {
public:
    virtual void OnStart() {}
    virtual void OnQuote(const Quote&) {}
    virtual void OnOrder(const Order&) {}
    virtual void OnTrade(const Trade&, const Order&) {}
    // Last, so the four callbacks keep their slots; lets a binding's subclass clean up.
    virtual ~Strategy() = default;
};

// ---- Engine functions -------------------------------------------------------------

// Starts the engine: log, order store, trading login, contracts and positions. A start-up
// that fails, is interrupted (Ctrl+C, the front lost) or times out throws its cause and
// leaves no session running; a later call starts afresh. Once a session runs, a further
// call for the same account and front keeps it and every order sent; another account or
// front is refused. A Config it cannot use as given (a text a vendor field would cut, a limit
// out of range) is refused before anything starts, with the field named.
void InitEngine(const Config& config);
// Logs in, writes the broker's instrument list to Config.CachePath (whole or not at all)
// and ends that session. Refused once InitEngine has started the trading session.
void MakeCache(const Config& config);
// Runs the main loop with `strategy` until Ctrl+C or a trading-front disconnect. Throws
// std::runtime_error, before calling anything, when no InitEngine has succeeded or when Run
// is already running (entered from a callback or another thread). Called again after a
// trading-front disconnect, it first waits for the session to come back and recover (up to
// 90 s, or until Ctrl+C), then carries on with the recovered orders, fills and positions.
// The session ends for good, and Run (like any later InitEngine) throws std::runtime_error
// naming why, when a login after a reconnection was refused for a cause that does not pass
// by itself (wrong user or password, authentication refused, logins forbidden): no login is
// tried again; or when the front came back on another trading day: nothing of that day is
// applied, and a new trading day needs a fresh process.
void Run(Strategy& strategy);

// Sends an order; the engine's own record, or nullptr when it was not sent (also while the
// trading session is down or recovering from a reconnection, and for an order no front would
// take: Size 0, a contract not in the table).
Order* Insert(const NewOrder& request);
// Asks the front to cancel `order`; true when the request was sent. An Order this engine did
// not send (its Ref and contract are not those of one of its records) is never sent.
bool Cancel(Order& order);
// Adds the contract to the codes the market-data session subscribes when Run starts it.
void Subscribe(Contract contract);
// Runs `task` on the main loop once `milliseconds` have passed.
void DelayTask(std::int32_t milliseconds, std::function<void()> task);

// The contract with this code, the null contract when unknown. Throws "Contracts
// uninitialized" before any contract is loaded.
Contract LookupContract(std::string_view code);
Quote GetQuote(Contract contract);
Position GetPosition(Contract contract);
RiskCounters GetRiskCounters(Contract contract);
// True when `contract` trades continuously at `t` (Beijing time, as BeijingNow() gives it) by
// the exchanges' calendar and Config.Holidays. False in a call auction (orders are taken but
// nothing trades until it ends), in a break, outside the contract's sessions, and for a
// contract not in the table. The second in which a session closes counts in: the exchange's
// last snapshot of a session is stamped then and carries the closing trades.
bool InSession(Contract contract, TimePoint t);
std::vector<PositionEntry> GetPositions();

}  // namespace orvalis
