// QuoteSessions: the trading calendar applied to the engine's contracts.
#include "quote_sessions.h"

#include <memory>
#include <string_view>

#include "contract_table.h"
#include "log.h"
#include "record_format.h"

namespace orvalis {

namespace {

// A default entry is unlisted, and InSession is false for it whatever the time.
struct ContractSession {
    SessionRule Rule;
    bool Listed = false;
};

// Indexed like the contract table; built once, at load, like the table itself.
ContractSession* Sessions() {
    // A function-local static, so it is allocated on the first call and then kept for the whole
    // process.
    static const std::unique_ptr<ContractSession[]> sessions(new ContractSession[kContractSlots]);
    return sessions.get();
}

}  // namespace

void QuoteSessions::Configure(const std::vector<std::string>& holidays, bool drop) {
    std::vector<std::int64_t> days;
    for (const std::string& text : holidays) {
        std::int64_t day = 0;
        // A text that does not parse is skipped, not reported, so it adds no holiday.
        if (ParseDate(text, day)) days.push_back(day);
    }
    Calendar.SetHolidays(std::move(days));
    Drop = drop;
}

void QuoteSessions::Prepare() {
    ContractSession* sessions = Sessions();
    // Clears every entry first, so a second Prepare leaves no contract listed that the table no
    // longer holds.
    for (std::int32_t i = 0; i < kContractSlots; ++i) sessions[i] = ContractSession{};
    // Starts at 1 because index 0 is the null contract, which InSession rejects anyway.
    for (std::int32_t i = 1; i < kContractSlots; ++i) {
        const Contract c{i};
        const std::string_view code = c.Code();
        if (code.empty() || code == "NULL") continue;
        // Without a known exchange the product's letters name the timetable.
        const std::string_view exchange =
            c.Exchange() == Market::OTHER ? std::string_view{} : EnumName(c.Exchange());
        sessions[i].Rule = SessionRuleFor(exchange, ProductOfCode(code));
        sessions[i].Listed = true;
    }
}

bool QuoteSessions::InSession(Contract contract, TimePoint t) const noexcept {
    const std::int32_t i = contract.Index;
    // An index outside the table reads as out of session rather than reading past the array.
    if (i <= 0 || i >= kContractSlots) return false;
    const ContractSession& s = Sessions()[i];
    return s.Listed && Calendar.InContinuousSession(s.Rule, t);
}

void QuoteSessions::Dropped(const Quote& q) noexcept {
    const std::uint64_t total = Drops.fetch_add(1, std::memory_order_relaxed) + 1;
    // The first drop is always logged, because Reported is still 0. After that, a drop is logged
    // only once its receive time is a minute past the last report: with a report at 09:00:00, a
    // drop at 09:00:59 stays silent and one at 09:01:00 is logged.
    if (Reported != 0 && q.ReceiveTime - ReportTime < 60 * kSecond) return;
    const CivilTime at = ToCivilTime(q.MarketTime);
    logi("Market: {} off-session snapshots not passed on so far ({} since the last report), "
         "the last of {} stamped {:02}:{:02}:{:02}",
         total, total - Reported, q.Instrument.Code(), at.Hour, at.Minute, at.Second);
    Reported = total;
    ReportTime = q.ReceiveTime;
}

}  // namespace orvalis
