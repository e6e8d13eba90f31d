// Trading hours and instrument phases.
#include "calendar.h"

#include <cctype>
#include <string_view>

#include "session.h"
#include "text.h"
#include "world.h"

namespace ctpsim::detail {

namespace {

// The product's letters: ProductID, or the code's leading letters.
std::string_view ProductOf(const CThostFtdcInstrumentField& ins) {
    // An empty ProductID falls back to the product derived from the instrument code.
    std::string_view p = Text(ins.ProductID);
    return p.empty() ? orvalis::ProductOfCode(Text(ins.InstrumentID)) : p;
}

// Closed falls out of the switch to the same answer as any unlisted phase.
char ThostPhase(orvalis::SessionPhase p) {
    switch (p) {
    case orvalis::SessionPhase::Break: return THOST_FTDC_IS_NoTrading;
    case orvalis::SessionPhase::AuctionOrdering: return THOST_FTDC_IS_AuctionOrdering;
    case orvalis::SessionPhase::AuctionMatch: return THOST_FTDC_IS_AuctionMatch;
    case orvalis::SessionPhase::Continuous: return THOST_FTDC_IS_Continous;
    case orvalis::SessionPhase::Closed: break;
    }
    return THOST_FTDC_IS_Closed;
}

}  // namespace

orvalis::TimePoint CalendarNow(const CalendarState& c) noexcept {
    // Without a set clock, every call reads Beijing time again.
    return c.ClockSet ? c.Clock : orvalis::BeijingNow();
}

char PhaseAt(const CalendarState& c, const CThostFtdcInstrumentField& ins, orvalis::TimePoint t) {
    const orvalis::SessionRule rule = orvalis::SessionRuleFor(Text(ins.ExchangeID), ProductOf(ins));
    return ThostPhase(c.Days.PhaseAt(rule, t));
}

char PhaseNow(const CalendarState& c, const CThostFtdcInstrumentField& ins) {
    // With trading hours off, every instrument is always continuous, whatever the time.
    if (!c.On) return THOST_FTDC_IS_Continous;
    return PhaseAt(c, ins, CalendarNow(c));
}

bool ParseClock(const std::string& text, orvalis::TimePoint& out) {
    // The format is fixed: 17 characters, with the space and colons at fixed positions and digits
    // everywhere else.
    if (text.size() != 17 || text[8] != ' ' || text[11] != ':' || text[14] != ':') return false;
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16}) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
    const int y = num(0, 4), mo = num(4, 2), d = num(6, 2);
    const int h = num(9, 2), mi = num(12, 2), s = num(15, 2);
    // Only plain ranges are checked; day 31 passes for every month.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    // The time of day is added as seconds; no time-zone shift is applied here.
    out = days * orvalis::kDay + (std::int64_t{h} * 3600 + mi * 60 + s) * orvalis::kSecond;
    return true;
}

namespace {

// Exchanges announce a product's phase under the product's id.
CThostFtdcInstrumentStatusField StatusRecord(const Instrument& ins, char phase,
                                             const char (&enter)[9]) {
    // The record names the product, not the instrument, in both InstrumentID and ExchangeInstID.
    CThostFtdcInstrumentStatusField st{};
    std::memcpy(st.ExchangeID, ins.Info.ExchangeID, sizeof st.ExchangeID);
    CopyText(st.InstrumentID, ProductOf(ins.Info));
    CopyText(st.ExchangeInstID, ProductOf(ins.Info));
    st.InstrumentStatus = phase;
    st.TradingSegmentSN = 1;
    std::memcpy(st.EnterTime, enter, sizeof st.EnterTime);
    st.EnterReason = THOST_FTDC_IER_Automatic;
    return st;
}

}  // namespace

// Posts to logged-in traders only when a product's phase differs from the one last announced. Each
// exchange/product key is posted at most once per call, even when many instruments share it; a key
// seen for the first time is always posted.
void AnnouncePhases(World& w) {
    const orvalis::TimePoint now = CalendarNow(w.Calendar);
    char enter[9];
    TimeText(now, enter);
    for (const Instrument& ins : w.Instruments) {
        const std::string key =
            std::string(Text(ins.Info.ExchangeID)) + '/' + std::string(ProductOf(ins.Info));
        const char phase = PhaseAt(w.Calendar, ins.Info, now);
        auto [it, fresh] = w.Calendar.Last.try_emplace(key, phase);
        if (!fresh && it->second == phase) continue;
        it->second = phase;
        const CThostFtdcInstrumentStatusField st = StatusRecord(ins, phase, enter);
        for (TraderSession* t : w.Traders) {
            if (t->LoggedIn) t->PostInstrumentStatus(st);
        }
    }
}

void AnnouncePhasesTo(World& w, TraderSession& session) {
    // Posts each product's current phase once to a single session, whether or not it has changed.
    // Calendar.Last is neither read nor updated.
    if (!w.Calendar.On) return;
    const orvalis::TimePoint now = CalendarNow(w.Calendar);
    char enter[9];
    TimeText(now, enter);
    std::set<std::string> told;
    for (const Instrument& ins : w.Instruments) {
        const std::string key =
            std::string(Text(ins.Info.ExchangeID)) + '/' + std::string(ProductOf(ins.Info));
        if (!told.insert(key).second) continue;
        session.PostInstrumentStatus(StatusRecord(ins, PhaseAt(w.Calendar, ins.Info, now), enter));
    }
}

}  // namespace ctpsim::detail
