// The built-in instrument list.
#include "default_instruments.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "text.h"

namespace ctpsim::detail {

namespace {

// Builds a delivery-month mask with month m at bit m-1, so months must lie in 1..12, and a
// repeated month changes nothing; {3, 6, 9, 12} gives bits 2, 5, 8 and 11, which is 0x924.
constexpr int Months(std::initializer_list<int> months) {
    int mask = 0;
    for (int m : months) mask |= 1 << (m - 1);
    return mask;
}

constexpr int kAll = 0xFFF;
// Odd months set bits 0, 2, ..., 10 (0x555) and even months set bits 1, 3, ..., 11 (0xAAA), so the
// two masks split the year between them.
constexpr int kOdd = Months({1, 3, 5, 7, 9, 11});
constexpr int kEven = Months({2, 4, 6, 8, 10, 12});
constexpr int kQuarter = Months({3, 6, 9, 12});
// A negative marker that ListedMonths tests before any bit test; read as a mask, -1 would select
// every month.
constexpr int kIndexCycle = -1;  // CFFEX equity index: this month, next, two quarter months
constexpr int kListedCount = 4;  // delivery months listed per commodity product

// One row per product: CodeOf builds contract codes from it, ListedMonths picks its delivery
// months, and KnownProduct looks rows up by exchange and Id.
struct Product {
    const char* Exchange;
    const char* Id;  // as it starts the code: lower case but on CZCE and CFFEX
    const char* Name;
    double Tick;
    int Multiplier;
    double Price;  // a realistic level for the nearest month
    double Limit;
    int MonthMask;  // listed delivery months, or kIndexCycle
    int Listed;     // how many delivery months to list
};

// Ticks and multipliers are the exchanges' own; prices are plausible levels.
constexpr Product kProducts[] = {
    {"SHFE", "cu", "copper", 10, 5, 86000, 0.07, kAll, kListedCount},
    {"SHFE", "al", "aluminium", 5, 5, 21500, 0.07, kAll, kListedCount},
    {"SHFE", "zn", "zinc", 5, 5, 22500, 0.07, kAll, kListedCount},
    {"SHFE", "pb", "lead", 5, 5, 17200, 0.07, kAll, kListedCount},
    {"SHFE", "ni", "nickel", 10, 1, 120000, 0.08, kAll, kListedCount},
    {"SHFE", "sn", "tin", 10, 1, 290000, 0.08, kAll, kListedCount},
    {"SHFE", "au", "gold", 0.02, 1000, 960.0, 0.07, kEven, kListedCount},
    {"SHFE", "ag", "silver", 1, 15, 15800, 0.08, kAll, kListedCount},
    {"SHFE", "rb", "rebar", 1, 10, 3100, 0.07, kAll, kListedCount},
    {"SHFE", "hc", "hot-rolled coil", 1, 10, 3260, 0.07, kAll, kListedCount},
    {"SHFE", "ss", "stainless steel", 5, 5, 12700, 0.07, kAll, kListedCount},
    {"SHFE", "ru", "natural rubber", 5, 10, 15500, 0.07, Months({1, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
     kListedCount},
    {"SHFE", "fu", "fuel oil", 1, 10, 2700, 0.08, kAll, kListedCount},
    {"SHFE", "sp", "bleached pulp", 2, 10, 5300, 0.07, kAll, kListedCount},
    {"SHFE", "ao", "alumina", 1, 20, 2800, 0.07, kAll, kListedCount},
    {"SHFE", "br", "butadiene rubber", 5, 5, 11500, 0.07, kAll, kListedCount},
    {"INE", "sc", "crude oil", 0.1, 1000, 480.0, 0.08, kAll, kListedCount},
    {"INE", "lu", "low sulphur fuel oil", 1, 10, 3200, 0.08, kAll, kListedCount},
    {"INE", "nr", "TSR 20 rubber", 5, 10, 12800, 0.07, kAll, kListedCount},
    {"INE", "bc", "international copper", 10, 5, 77000, 0.07, kAll, kListedCount},
    {"INE", "ec", "container freight index", 0.1, 50, 1700.0, 0.18, kEven, kListedCount},
    {"DCE", "m", "soybean meal", 1, 10, 2900, 0.07, Months({1, 3, 5, 7, 8, 9, 11, 12}),
     kListedCount},
    {"DCE", "y", "soybean oil", 2, 10, 8100, 0.07, Months({1, 3, 5, 7, 8, 9, 11, 12}),
     kListedCount},
    {"DCE", "a", "soybean No.1", 1, 10, 4000, 0.07, kOdd, kListedCount},
    {"DCE", "b", "soybean No.2", 1, 10, 3600, 0.07, kAll, kListedCount},
    {"DCE", "p", "palm olein", 2, 10, 8800, 0.07, kAll, kListedCount},
    {"DCE", "c", "corn", 1, 10, 2200, 0.07, kOdd, kListedCount},
    {"DCE", "cs", "corn starch", 1, 10, 2550, 0.07, kOdd, kListedCount},
    {"DCE", "i", "iron ore", 0.5, 100, 780.0, 0.11, kAll, kListedCount},
    {"DCE", "j", "coke", 0.5, 100, 1650.0, 0.11, kAll, kListedCount},
    {"DCE", "jm", "coking coal", 0.5, 60, 1150.0, 0.11, kAll, kListedCount},
    {"DCE", "l", "polyethylene", 1, 5, 6900, 0.07, kAll, kListedCount},
    {"DCE", "v", "polyvinyl chloride", 1, 5, 4700, 0.07, kAll, kListedCount},
    {"DCE", "pp", "polypropylene", 1, 5, 6600, 0.07, kAll, kListedCount},
    {"DCE", "eg", "ethylene glycol", 1, 10, 4200, 0.07, kAll, kListedCount},
    {"DCE", "eb", "styrene", 1, 5, 6800, 0.08, kAll, kListedCount},
    {"DCE", "pg", "LPG", 1, 20, 4300, 0.08, kAll, kListedCount},
    {"DCE", "jd", "egg", 1, 10, 3100, 0.07, kAll, kListedCount},
    {"DCE", "lh", "live hog", 5, 16, 11500, 0.08, kOdd, kListedCount},
    {"DCE", "rr", "japonica rice", 1, 10, 3500, 0.07, kAll, kListedCount},
    {"CZCE", "SR", "white sugar", 1, 10, 5500, 0.07, kOdd, kListedCount},
    {"CZCE", "CF", "cotton", 5, 5, 13600, 0.07, kOdd, kListedCount},
    {"CZCE", "TA", "PTA", 2, 5, 4600, 0.07, kAll, kListedCount},
    {"CZCE", "MA", "methanol", 1, 10, 2300, 0.07, kAll, kListedCount},
    {"CZCE", "FG", "flat glass", 1, 20, 1050, 0.07, kAll, kListedCount},
    {"CZCE", "SA", "soda ash", 1, 20, 1250, 0.07, kAll, kListedCount},
    {"CZCE", "RM", "rapeseed meal", 1, 10, 2450, 0.07, Months({1, 3, 5, 7, 8, 9, 11}),
     kListedCount},
    {"CZCE", "OI", "rapeseed oil", 1, 10, 9700, 0.07, kOdd, kListedCount},
    {"CZCE", "AP", "apple", 1, 10, 9000, 0.08, Months({1, 3, 4, 5, 10, 11, 12}), kListedCount},
    {"CZCE", "UR", "urea", 1, 20, 1650, 0.07, kAll, kListedCount},
    {"CZCE", "PF", "polyester staple fibre", 2, 5, 6300, 0.07, kAll, kListedCount},
    {"CZCE", "SF", "ferrosilicon", 2, 5, 5600, 0.07, kAll, kListedCount},
    {"CZCE", "SM", "silicomanganese", 2, 5, 5800, 0.07, kAll, kListedCount},
    {"CZCE", "CJ", "jujube", 5, 5, 9200, 0.07, Months({1, 3, 5, 7, 9, 12}), kListedCount},
    {"CZCE", "PK", "peanut kernel", 2, 5, 8000, 0.07, Months({1, 3, 4, 10, 11, 12}), kListedCount},
    {"CZCE", "SH", "caustic soda", 1, 30, 2400, 0.07, kAll, kListedCount},
    {"CZCE", "PX", "paraxylene", 2, 5, 6600, 0.07, kAll, kListedCount},
    {"CFFEX", "IF", "CSI 300 index", 0.2, 300, 4500.0, 0.10, kIndexCycle, 4},
    {"CFFEX", "IH", "SSE 50 index", 0.2, 300, 3000.0, 0.10, kIndexCycle, 4},
    {"CFFEX", "IC", "CSI 500 index", 0.2, 200, 7000.0, 0.10, kIndexCycle, 4},
    {"CFFEX", "IM", "CSI 1000 index", 0.2, 200, 7200.0, 0.10, kIndexCycle, 4},
    {"CFFEX", "TS", "2-year treasury bond", 0.002, 20000, 102.4, 0.005, kQuarter, 3},
    {"CFFEX", "TF", "5-year treasury bond", 0.005, 10000, 105.8, 0.012, kQuarter, 3},
    {"CFFEX", "T", "10-year treasury bond", 0.005, 10000, 108.5, 0.02, kQuarter, 3},
    {"CFFEX", "TL", "30-year treasury bond", 0.01, 10000, 116.0, 0.035, kQuarter, 3},
    {"GFEX", "si", "industrial silicon", 5, 5, 8900, 0.09, kAll, kListedCount},
    {"GFEX", "lc", "lithium carbonate", 50, 1, 95000, 0.09, kAll, kListedCount},
    {"GFEX", "ps", "polysilicon", 5, 3, 50000, 0.09, kAll, kListedCount},
};

// SHFE and INE records get UseHistory as their PositionDateType in FuturesRecord, and every other
// exchange gets NoUseHistory; the comparison is exact and case-sensitive.
bool SplitsToday(std::string_view exchange) {
    return exchange == "SHFE" || exchange == "INE";
}

// The code of a delivery month: CZCE writes one year digit, the others two.
std::string CodeOf(const Product& p, int year, int month) {
    char buf[32];
    // With year 2026 and month 9, CZCE's SR becomes "SR609" while SHFE's cu becomes "cu2609"; the
    // month is always written with two digits.
    if (std::string_view(p.Exchange) == "CZCE") {
        std::snprintf(buf, sizeof buf, "%s%d%02d", p.Id, year % 10, month);
    } else {
        std::snprintf(buf, sizeof buf, "%s%02d%02d", p.Id, year % 100, month);
    }
    return buf;
}

// Delivery months listed on a trading day of `year`/`month`.
std::vector<std::pair<int, int>> ListedMonths(const Product& p, int year, int month) {
    // Walks forward month by month from the trading month itself, which counts when it qualifies,
    // and collects (year, month) pairs until p.Listed are found.
    std::vector<std::pair<int, int>> out;
    int y = year, m = month;
    auto next = [&] {
        if (++m > 12) m = 1, ++y;
    };
    // The index cycle takes the current and the next month unconditionally, then the quarter
    // months after them; from November 2026 with Listed 4 that gives 2611, 2612, 2703 and 2706.
    // Two months come back even when Listed is smaller.
    if (p.MonthMask == kIndexCycle) {
        out.emplace_back(y, m);
        next();
        out.emplace_back(y, m);
        next();
        while (static_cast<int>(out.size()) < p.Listed) {
            if (m % 3 == 0) out.emplace_back(y, m);
            next();
        }
        return out;
    }
    // The 36-month cap ends the loop for a mask with too few bits, which then returns fewer than
    // Listed pairs (none for a zero mask); soybean meal from June 2026 yields July, August,
    // September and November 2026.
    for (int i = 0; i < 36 && static_cast<int>(out.size()) < p.Listed; ++i, next()) {
        if (p.MonthMask & (1 << (m - 1))) out.emplace_back(y, m);
    }
    return out;
}

// Writes yyyyMMdd plus a terminating zero, filling digits from the right; the modulo cuts each
// part to its width, so (2025, 9, 16) gives v = 20250916 and "20250916".
void DateOf(char (&out)[9], int year, int month, int day) {
    int v = (year % 10000) * 10000 + (month % 100) * 100 + day % 100;
    for (int i = 7; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
    out[8] = 0;
}

// Linear scan of the table with exact, case-sensitive matches on both exchange and Id; the first
// matching row wins, and nullptr means no built-in product.
const Product* FindProduct(std::string_view exchange, std::string_view id) {
    for (const Product& p : kProducts) {
        if (exchange == p.Exchange && id == p.Id) return &p;
    }
    return nullptr;
}

}  // namespace

// The record starts zeroed, so every field not set below stays 0 or empty; the name and the
// exchange's own code both default to the instrument code.
CThostFtdcInstrumentField FuturesRecord(const std::string& instrumentID,
                                        const std::string& exchangeID, double priceTick,
                                        int volumeMultiple) {
    CThostFtdcInstrumentField f{};
    CopyText(f.InstrumentID, instrumentID);
    CopyText(f.ExchangeID, exchangeID);
    CopyText(f.InstrumentName, instrumentID);
    CopyText(f.ExchangeInstID, instrumentID);
    // ProductID is the run of leading letters: "cu2609" gives "cu", "SR609" gives "SR", and a code
    // starting with a digit gives an empty ProductID.
    std::size_t letters = 0;
    while (letters < instrumentID.size() &&
           std::isalpha(static_cast<unsigned char>(instrumentID[letters]))) {
        ++letters;
    }
    CopyText(f.ProductID, std::string_view(instrumentID).substr(0, letters));
    f.ProductClass = THOST_FTDC_PC_Futures;
    f.MaxMarketOrderVolume = 1000;
    f.MinMarketOrderVolume = 1;
    f.MaxLimitOrderVolume = 1000;
    f.MinLimitOrderVolume = 1;
    f.VolumeMultiple = volumeMultiple;
    f.PriceTick = priceTick;
    f.InstLifePhase = THOST_FTDC_IP_Started;
    f.IsTrading = 1;
    f.PositionType = THOST_FTDC_PT_Gross;
    f.PositionDateType =
        SplitsToday(exchangeID) ? THOST_FTDC_PDT_UseHistory : THOST_FTDC_PDT_NoUseHistory;
    f.LongMarginRatio = 0.1;
    f.ShortMarginRatio = 0.1;
    f.MaxMarginSideAlgorithm = THOST_FTDC_MMSA_YES;
    f.StrikePrice = 0;
    f.UnderlyingMultiple = 1;
    return f;
}

// When the string is shorter than six characters the trading month defaults to January 2026. atoi
// yields 0 for a year that is not digits, and a month outside 1..12 falls back to January, while
// the year is used as parsed.
std::vector<DefaultInstrument> BuildDefaultInstruments(const std::string& tradingDay) {
    int year = 2026, month = 1;
    if (tradingDay.size() >= 6) {
        year = std::atoi(tradingDay.substr(0, 4).c_str());
        month = std::atoi(tradingDay.substr(4, 2).c_str());
        if (month < 1 || month > 12) month = 1;
    }
    std::vector<DefaultInstrument> out;
    for (const Product& p : kProducts) {
        int index = 0;
        for (auto [y, m] : ListedMonths(p, year, month)) {
            const std::string code = CodeOf(p, y, m);
            DefaultInstrument d{FuturesRecord(code, p.Exchange, p.Tick, p.Multiplier), 0, p.Limit};
            char name[81];
            std::snprintf(name, sizeof name, "%s %s", p.Name, code.c_str());
            CopyText(d.Info.InstrumentName, name);
            CopyText(d.Info.ProductID, p.Id);
            d.Info.DeliveryYear = y;
            d.Info.DeliveryMonth = m;
            // Dates follow a fixed pattern around the delivery month: created and opened on the
            // 16th a year earlier, expiring on the 15th, delivering from the 16th to the 20th;
            // cu2609 is created on 20250916 and expires on 20260915.
            DateOf(d.Info.CreateDate, y - 1, m, 16);
            DateOf(d.Info.OpenDate, y - 1, m, 16);
            DateOf(d.Info.ExpireDate, y, m, 15);
            DateOf(d.Info.StartDelivDate, y, m, 16);
            DateOf(d.Info.EndDelivDate, y, m, 20);
            // Only the four equity index products pass all three tests; the bond futures share
            // CFFEX and large multipliers but list quarter months, so they keep the limits of
            // 1000.
            if (std::string_view(p.Exchange) == "CFFEX" && p.Multiplier >= 200 &&
                p.MonthMask == kIndexCycle) {
                d.Info.MaxLimitOrderVolume = 20;
                d.Info.MaxMarketOrderVolume = 10;
            }
            // Later months a little dearer, in whole ticks.
            const double steps = std::round(p.Price * 0.002 * index / p.Tick);
            d.PreSettlementPrice = (std::round(p.Price / p.Tick) + steps) * p.Tick;
            out.push_back(d);
            ++index;
        }
    }
    return out;
}

// Looks up first by ExchangeID and ProductID, then by the instrument code's leading letters under
// the same exchange; on false, price and limitRatio keep what the caller passed.
bool KnownProduct(const CThostFtdcInstrumentField& info, double& price, double& limitRatio) {
    const Product* p = FindProduct(Text(info.ExchangeID), Text(info.ProductID));
    if (p == nullptr) {
        std::string_view code = Text(info.InstrumentID);
        std::size_t letters = 0;
        while (letters < code.size() && std::isalpha(static_cast<unsigned char>(code[letters]))) {
            ++letters;
        }
        p = FindProduct(Text(info.ExchangeID), code.substr(0, letters));
    }
    if (p == nullptr) return false;
    price = p->Price;
    limitRatio = p->Limit;
    return true;
}

}  // namespace ctpsim::detail
