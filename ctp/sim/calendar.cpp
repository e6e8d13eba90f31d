// Trading hours and instrument phases.
#include "calendar.h"

#include <cctype>
#include <string_view>

#include "session.h"
#include "text.h"
#include "world.h"

namespace ctpsim::detail {

namespace {

constexpr orvalis::TimePoint At(int h, int m) {
    return (std::int64_t{h} * 60 + m) * 60 * orvalis::kSecond;
}

struct Span {
    orvalis::TimePoint From, To;  // time of day, To exclusive
    char Phase;
};

// Day sessions by kind of product.
constexpr Span kCommodityDay[] = {
    {At(8, 55), At(8, 59), THOST_FTDC_IS_AuctionOrdering},
    {At(8, 59), At(9, 0), THOST_FTDC_IS_AuctionMatch},
    {At(9, 0), At(10, 15), THOST_FTDC_IS_Continous},
    {At(10, 15), At(10, 30), THOST_FTDC_IS_NoTrading},
    {At(10, 30), At(11, 30), THOST_FTDC_IS_Continous},
    {At(11, 30), At(13, 30), THOST_FTDC_IS_NoTrading},
    {At(13, 30), At(15, 0), THOST_FTDC_IS_Continous},
};
constexpr Span kIndexDay[] = {
    {At(9, 25), At(9, 29), THOST_FTDC_IS_AuctionOrdering},
    {At(9, 29), At(9, 30), THOST_FTDC_IS_AuctionMatch},
    {At(9, 30), At(11, 30), THOST_FTDC_IS_Continous},
    {At(11, 30), At(13, 0), THOST_FTDC_IS_NoTrading},
    {At(13, 0), At(15, 0), THOST_FTDC_IS_Continous},
};
constexpr Span kBondDay[] = {
    {At(9, 25), At(9, 29), THOST_FTDC_IS_AuctionOrdering},
    {At(9, 29), At(9, 30), THOST_FTDC_IS_AuctionMatch},
    {At(9, 30), At(11, 30), THOST_FTDC_IS_Continous},
    {At(11, 30), At(13, 0), THOST_FTDC_IS_NoTrading},
    {At(13, 0), At(15, 15), THOST_FTDC_IS_Continous},
};

// Products without a night session, and those whose night runs past midnight.
constexpr std::string_view kDaysOnly[] = {"jd", "lh", "fb", "bb", "AP", "CJ", "UR", "SM", "SF",
                                          "PK", "WH", "PM", "RI", "JR", "LR", "RS", "wr", "ec"};
constexpr std::string_view kNightToOne[] = {"cu", "al", "zn", "pb", "ni", "sn", "ss", "ao", "bc"};
constexpr std::string_view kNightToTwoThirty[] = {"au", "ag", "sc"};

template <std::size_t N>
bool In(const std::string_view (&list)[N], std::string_view s) {
    for (std::string_view x : list) {
        if (x == s) return true;
    }
    return false;
}

// The product's letters: ProductID, or the code's leading letters.
std::string_view ProductOf(const CThostFtdcInstrumentField& ins) {
    std::string_view p = Text(ins.ProductID);
    if (!p.empty()) return p;
    std::string_view code = Text(ins.InstrumentID);
    std::size_t n = 0;
    while (n < code.size() && std::isalpha(static_cast<unsigned char>(code[n]))) ++n;
    return code.substr(0, n);
}

bool TradingDate(const CalendarState& c, std::int64_t day) {
    const std::int64_t weekday = ((day + 4) % 7 + 7) % 7;  // Sunday = 0
    if (weekday == 0 || weekday == 6) return false;
    char text[9];
    DateText(day * orvalis::kDay, text);
    return c.Holidays.count(text) == 0;
}

// A night session runs on a trading date whose next trading date follows with no holiday
// in between (weekends do not count).
bool NightOn(const CalendarState& c, std::int64_t day) {
    if (!TradingDate(c, day)) return false;
    for (std::int64_t d = day + 1; d < day + 15; ++d) {
        if (TradingDate(c, d)) return true;
        char text[9];
        DateText(d * orvalis::kDay, text);
        if (c.Holidays.count(text) != 0) return false;
    }
    return false;
}

template <std::size_t N>
char PhaseIn(const Span (&spans)[N], orvalis::TimePoint tod) {
    for (const Span& s : spans) {
        if (tod >= s.From && tod < s.To) return s.Phase;
    }
    return 0;
}

}  // namespace

orvalis::TimePoint CalendarNow(const CalendarState& c) noexcept {
    return c.ClockSet ? c.Clock : orvalis::BeijingNow();
}

char PhaseAt(const CalendarState& c, const CThostFtdcInstrumentField& ins, orvalis::TimePoint t) {
    const std::int64_t day = orvalis::DayIndex(t);
    const orvalis::TimePoint tod = t - day * orvalis::kDay;
    const std::string_view exchange = Text(ins.ExchangeID), product = ProductOf(ins);
    const bool cffex = exchange == "CFFEX";
    const bool bond =
        cffex && (product == "T" || product == "TF" || product == "TS" || product == "TL");
    if (TradingDate(c, day)) {
        char phase = bond    ? PhaseIn(kBondDay, tod)
                     : cffex ? PhaseIn(kIndexDay, tod)
                             : PhaseIn(kCommodityDay, tod);
        if (phase != 0) return phase;
    }
    const bool night = !cffex && exchange != "GFEX" && !In(kDaysOnly, product);
    if (!night) return THOST_FTDC_IS_Closed;
    const orvalis::TimePoint end = In(kNightToTwoThirty, product) ? At(26, 30)
                                   : In(kNightToOne, product)     ? At(25, 0)
                                                                  : At(23, 0);
    // The night of `d` runs from 20:55 on d to `end` (past midnight: into d + 1).
    for (const std::int64_t d : {day, day - 1}) {
        if (!NightOn(c, d)) continue;
        const orvalis::TimePoint since = t - d * orvalis::kDay;
        if (since >= At(20, 55) && since < At(20, 59)) return THOST_FTDC_IS_AuctionOrdering;
        if (since >= At(20, 59) && since < At(21, 0)) return THOST_FTDC_IS_AuctionMatch;
        if (since >= At(21, 0) && since < end) return THOST_FTDC_IS_Continous;
    }
    return THOST_FTDC_IS_Closed;
}

char PhaseNow(const CalendarState& c, const CThostFtdcInstrumentField& ins) {
    if (!c.On) return THOST_FTDC_IS_Continous;
    return PhaseAt(c, ins, CalendarNow(c));
}

bool ParseClock(const std::string& text, orvalis::TimePoint& out) {
    if (text.size() != 17 || text[8] != ' ' || text[11] != ':' || text[14] != ':') return false;
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16}) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
    const int y = num(0, 4), mo = num(4, 2), d = num(6, 2);
    const int h = num(9, 2), mi = num(12, 2), s = num(15, 2);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    out = days * orvalis::kDay + (std::int64_t{h} * 3600 + mi * 60 + s) * orvalis::kSecond;
    return true;
}

namespace {

// Exchanges announce a product's phase under the product's id.
CThostFtdcInstrumentStatusField StatusRecord(const Instrument& ins, char phase,
                                             const char (&enter)[9]) {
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
