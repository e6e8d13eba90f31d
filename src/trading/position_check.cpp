// PositionCheck: comparing positions with the broker's figures.
#include "position_check.h"

#include <algorithm>

#include "contract_table.h"
#include "log.h"
#include "record_format.h"

namespace orvalis {

void PositionCheck::Take(const BrokerPosition& figure) {
    const std::int32_t index = figure.Instrument.Index;
    if (index <= 0 || index > ContractCount()) return;
    // Grows once per process to the table's size; a recovery is no hot path.
    if (figures_.size() <= static_cast<std::size_t>(index)) {
        figures_.resize(static_cast<std::size_t>(ContractCount()) + 1);
    }
    figures_[static_cast<std::size_t>(index)] = figure.Figure;
}

namespace {

bool Same(const Position& a, const Position& b) noexcept {
    return a.Long == b.Long && a.LongToday == b.LongToday && a.Short == b.Short &&
           a.ShortToday == b.ShortToday;
}

}  // namespace

std::int32_t PositionCheck::Finish(std::int32_t sessionId) {
    std::int32_t differing = 0;
    const std::int32_t count = ContractCount();
    for (std::int32_t i = 1; i <= count; ++i) {
        const Contract contract{i};
        const Position broker =
            static_cast<std::size_t>(i) < figures_.size() ? figures_[i] : Position{};
        Position& engine = MutablePosition(contract);
        if (Same(engine, broker)) continue;
        ++differing;
        const Position before = engine;
        const bool longSplit = engine.Long == broker.Long && engine.LongToday != broker.LongToday;
        const bool shortSplit =
            engine.Short == broker.Short && engine.ShortToday != broker.ShortToday;
        if (longSplit) engine.LongToday = broker.LongToday;
        if (shortSplit) engine.ShortToday = broker.ShortToday;
        const bool totals = engine.Long != broker.Long || engine.Short != broker.Short;
        const char* outcome =
            !totals ? "broker's today lots taken"
            : longSplit || shortSplit
                ? "broker's today lots taken where the totals agree, engine's totals kept: the "
                  "difference may be fills still on their way"
                : "engine's totals kept: the difference may be fills still on their way";
        logw("PositionCheck, {}, engine {}, broker {}: {}", contract, before, broker, outcome);
    }
    std::fill(figures_.begin(), figures_.end(), Position{});
    if (differing == 0)
        logi("PositionCheck, SessionID:{}: positions agree with the broker's", sessionId);
    return differing;
}

}  // namespace orvalis
