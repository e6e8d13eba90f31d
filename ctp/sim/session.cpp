// What trading and market-data API objects share: joining and leaving the world, the
// connection state and the admission of requests.
#include "session.h"

#include <algorithm>

#include "exchange_model.h"

namespace ctpsim::detail {

// Sets the flag under the mutex so a waiter cannot miss it between checking and sleeping; the
// notify comes after unlocking and wakes every waiting Join.
void ReleaseLatch::Signal() {
    {
        std::lock_guard lock(Mutex);
        Released = true;
    }
    Done.notify_all();
}

void ReleaseLatch::Wait() {
    std::unique_lock lock(Mutex);
    // The predicate lets a Signal that came before Wait return at once, and it guards against
    // spurious wakeups.
    Done.wait(lock, [this] { return Released; });
}

void SessionBase::Connect() {
    Connected = true;
    // A pending automatic reconnection is cancelled because the line is up now.
    ReconnectAt = 0;
    Queries.Reset();
    Authenticated = LoggedIn = Confirmed = false;
    // Connect and Drop both wipe the login, so every new connection must authenticate and log in
    // again.
    ForgetLogin();
    PostConnected();
}

void SessionBase::Drop(int reason) {
    Connected = false;
    // Makes CutShort true for every answer queued on the older connection.
    Epoch.fetch_add(1, std::memory_order_relaxed);
    Queries.Reset();
    Authenticated = LoggedIn = Confirmed = false;
    ForgetLogin();
    PostDisconnected(reason);
}

void SessionBase::InitIn(World& w) {
    if (w.Closing) return;
    Front = registeredFront_;
    // A front seen before keeps its FrontID, and a new one gets the count of known fronts plus
    // one: the first gets 1, the second 2.
    const auto [it, fresh] = w.FrontIDs.try_emplace(Front, static_cast<int>(w.FrontIDs.size()) + 1);
    (void)fresh;
    FrontID = it->second;
    SessionID = w.NextSessionID++;
    Thread.Start();
    StartTicker(w);
    // With no registered front, or one marked unreachable, the session stays unconnected after
    // Init.
    if (!Front.empty() && w.UnreachableFronts.count(Front) == 0) Connect();
}

void SessionBase::LeaveWorld() {
    if (!WorldAlive()) return;
    World& w = TheWorld();
    std::lock_guard lock(w.Mutex);
    if (Kind == SessionKind::Trader) {
        std::erase(w.Traders, static_cast<TraderSession*>(this));
        ForgetSession(w, *static_cast<TraderSession*>(this));
    } else {
        std::erase(w.Mds, static_cast<MdSession*>(this));
    }
}

int SessionBase::Admit(World& w, RequestKind kind, bool needsLogin) {
    if (w.Closing) return kNotConnected;
    // The injected failure is taken before the connection check, so it is consumed and returned
    // even when the line is down.
    if (const int code = TakeFault(w.FailNext, kind)) return code;
    if (!Connected || (needsLogin && !LoggedIn)) return kNotConnected;
    return 0;
}

int SessionBase::AdmitQuery(World& w, RequestKind kind, std::int64_t entered) {
    if (const int rc = Admit(w, kind, true)) return rc;
    return detail::AdmitQuery(w, Queries, entered);
}

}  // namespace ctpsim::detail
