// _ctpsim's part of importing tick files (orvalis_replay.ImportTicks): the shared trading
// calendar over whole columns, and quote journals written from columns.
//
// The importer reads files with pyarrow and works on numpy columns; what needs the calendar
// or the journal's byte layout is done here, so both have one definition (common/). Times
// cross as int64 TimePoints (100 ns ticks, Beijing time).
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "clock.h"
#include "ctp_record_fields.h"
#include "journal_format.h"
#include "trading_calendar.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace {

// In<T> accepts only a read-only, one-dimensional, C-contiguous array in CPU memory, so the code
// can walk it with data()[i] at stride one and read its length from shape(0).
template <typename T>
using In = nb::ndarray<const T, nb::ndim<1>, nb::c_contig, nb::device::cpu>;
// Out<T> is a one-dimensional numpy array handed back to Python; its memory is owned by the
// capsule it is built with.
template <typename T>
using Out = nb::ndarray<nb::numpy, T, nb::ndim<1>>;

// Allocates n uninitialized elements with new[], passes the raw pointer back through `data` so the
// caller can fill it, and ties the buffer to a capsule so that numpy frees it with delete[] when
// the array is collected. Every caller must write all n elements, since fundamental types come
// uninitialized. n of 0 is allowed and gives an empty array.
template <typename T>
Out<T> NewArray(std::size_t n, T*& data) {
    data = new T[n];
    // From here on the buffer belongs to the capsule's deleter, not to the caller.
    nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<T*>(p); });
    return Out<T>(data, {n}, owner);
}

// Parses every holiday before building anything, so the first text ParseDate rejects raises
// ValueError naming that text, and no calendar is made from part of the list. An empty list
// installs an empty holiday vector.
orvalis::TradingCalendar MakeCalendar(const std::vector<std::string>& holidays) {
    std::vector<std::int64_t> days;
    for (const std::string& text : holidays) {
        std::int64_t day = 0;
        if (!orvalis::ParseDate(text, day)) {
            throw nb::value_error(("holiday '" + text + "' is not a date yyyyMMdd").c_str());
        }
        days.push_back(day);
    }
    orvalis::TradingCalendar c;
    c.SetHolidays(std::move(days));
    return c;
}

// What a quote at `t` meets: continuous trading (the closing second counted in), a call
// auction, or neither.
enum class QuoteTime : std::uint8_t { InSession, Auction, OffSession };

// The continuous-session test comes first, so a stamp it accepts is InSession whatever PhaseAt
// would say. Otherwise either auction phase (ordering or matching) gives Auction, and any other
// phase gives OffSession. The enumerators' values 0, 1 and 2 are what QuoteTimes returns, so
// reordering them changes the Python result.
QuoteTime Classify(const orvalis::TradingCalendar& c, const orvalis::SessionRule& r,
                   orvalis::TimePoint t) {
    if (c.InContinuousSession(r, t)) return QuoteTime::InSession;
    const orvalis::SessionPhase p = c.PhaseAt(r, t);
    return p == orvalis::SessionPhase::AuctionOrdering || p == orvalis::SessionPhase::AuctionMatch
               ? QuoteTime::Auction
               : QuoteTime::OffSession;
}

// ---- Journals from columns ----------------------------------------------------------------

enum class FieldKind { Double, Int, Text };

// Where one field sits in CThostFtdcDepthMarketDataField and how it is copied. Size is sizeof for
// numbers and the array length for texts.
struct FieldInfo {
    std::size_t Offset;  // in the snapshot
    FieldKind Kind;
    std::size_t Size;  // bytes of a text field, NUL included
};

// Derives FieldInfo from the field's declared type at compile time. An array field becomes Text
// with its extent as Size: a char[9] gives Size 9, which is 8 characters plus NUL. A double
// becomes Double and an int becomes Int. Any other type stops compilation at the static_assert, so
// a new kind of snapshot field must be handled here first.
template <typename T>
FieldInfo Info(std::size_t offset) {
    if constexpr (std::is_array_v<T>) {
        return {offset, FieldKind::Text, std::extent_v<T>};
    } else if constexpr (std::is_same_v<T, double>) {
        return {offset, FieldKind::Double, sizeof(T)};
    } else {
        static_assert(std::is_same_v<T, int>, "a snapshot field of another type");
        return {offset, FieldKind::Int, sizeof(T)};
    }
}

// Built once, on first call (function-local statics are initialized once, even with threads), by
// applying ORVALIS_FIELD to the field-list macro. Keys are views of string literals made by
// #field, so they stay valid for the whole program.
const std::unordered_map<std::string_view, FieldInfo>& SnapshotFields() {
    using R = CThostFtdcDepthMarketDataField;
// Each expansion yields one {name, FieldInfo} initializer with a trailing comma, which a braced
// list allows after its last element.
#define ORVALIS_FIELD(field) {#field, Info<decltype(R::field)>(offsetof(R, field))},
    static const std::unordered_map<std::string_view, FieldInfo> fields{
        CTP_FIELDS_CThostFtdcDepthMarketDataField(ORVALIS_FIELD)};
#undef ORVALIS_FIELD
    return fields;
}

// One column copied into every record: numbers straight, texts through their dictionary.
struct Source {
    FieldInfo Field;
    // Data points into the caller's array, which stays referenced by the numbers or texts dict for
    // the whole call.
    const void* Data;  // double, int32 or (texts) int32 codes
    // The text column's dictionary, indexed by the int32 codes in Data; it is empty for number
    // columns.
    std::vector<std::string> Values;
};

// An unknown column name raises ValueError naming it, so a misspelt key fails before the file is
// opened.
FieldInfo Known(const std::string& name) {
    const auto it = SnapshotFields().find(name);
    if (it == SnapshotFields().end()) {
        throw nb::value_error(("WriteJournal: the snapshot has no field " + name).c_str());
    }
    return it->second;
}

// [[noreturn]] lets callers end a branch on it; it always throws ValueError.
[[noreturn]] void Mismatch(const std::string& name) {
    throw nb::value_error(("WriteJournal: " + name + " is not as long as receiveTime").c_str());
}

// Writes v as two ASCII digits; this is right only for 0..99. Callers pass hours, minutes and
// seconds of one day, so 9 gives "09".
void TwoDigits(char* out, std::int64_t v) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// Checks every input first and only then opens the file. With the GIL released, it writes a header
// and then one record per entry of rows, in rows' order. n is the length of every column and count
// the number of records written, so rows may repeat or skip indices. Each record starts as a copy
// of blank and then gets its receive time, the given columns, and ActionDay, UpdateTime and
// UpdateMillisec built from the exchange time.
void WriteJournal(const std::string& path, const std::string& tradingDay, In<std::int64_t> rows,
                  In<std::int64_t> receive, In<std::int64_t> exchange, const nb::dict& numbers,
                  const nb::dict& texts) {
    // Only the length is checked; the eight bytes go as they are into TradingDay and into the
    // header.
    if (tradingDay.size() != 8) throw nb::value_error("WriteJournal: tradingDay is not yyyyMMdd");
    // receiveTime fixes n; every other column must have the same length.
    const std::size_t n = receive.shape(0);
    if (exchange.shape(0) != n) Mismatch("exchangeTime");
    std::vector<Source> sources;
    // The cast runs with conversion off. An array of another dtype or layout therefore raises
    // cast_error, which is rethrown as TypeError naming the dtype that field needs.
    for (auto [key, value] : numbers) {
        const std::string name = nb::cast<std::string>(key);
        Source s{Known(name), nullptr, {}};
        try {
            if (s.Field.Kind == FieldKind::Double) {
                const auto a = nb::cast<In<double>>(value, false);
                if (a.shape(0) != n) Mismatch(name);
                s.Data = a.data();
            } else if (s.Field.Kind == FieldKind::Int) {
                const auto a = nb::cast<In<std::int32_t>>(value, false);
                if (a.shape(0) != n) Mismatch(name);
                s.Data = a.data();
            } else {
                // This type_error, like Mismatch's value_error, is not a cast_error, so it passes
                // through the catch unchanged.
                throw nb::type_error(("WriteJournal: " + name + " is a text field").c_str());
            }
        } catch (const nb::cast_error&) {
            throw nb::type_error(("WriteJournal: " + name + " needs a contiguous " +
                                  (s.Field.Kind == FieldKind::Double ? "float64" : "int32") +
                                  " array")
                                     .c_str());
        }
        sources.push_back(std::move(s));
    }
    // Each value must be a (codes, list of str) pair. Every dictionary text must fit its field
    // with room for the NUL, and every code must index into the list.
    for (auto [key, value] : texts) {
        const std::string name = nb::cast<std::string>(key);
        Source s{Known(name), nullptr, {}};
        if (s.Field.Kind != FieldKind::Text) {
            throw nb::type_error(("WriteJournal: " + name + " is not a text field").c_str());
        }
        auto [codes, values] =
            nb::cast<std::pair<In<std::int32_t>, std::vector<std::string>>>(value, false);
        if (codes.shape(0) != n) Mismatch(name);
        for (const std::string& v : values) {
            // Equality is rejected too, because the field's last byte must stay the NUL from
            // blank. A Size-9 field takes at most 8 characters. An embedded NUL is refused because
            // it would cut the text short in the record.
            if (v.size() >= s.Field.Size || v.find('\0') != std::string::npos) {
                throw nb::value_error(("'" + v + "' does not fit " + name + " (at most " +
                                       std::to_string(s.Field.Size - 1) + " characters)")
                                          .c_str());
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The unsigned cast turns a negative code into a huge value, so -1 becomes SIZE_MAX
            // and fails the same comparison. An empty list with n above 0 fails here as well.
            if (static_cast<std::size_t>(codes.data()[i]) >= values.size()) {
                throw nb::value_error(
                    ("WriteJournal: a code of " + name + " is out of range").c_str());
            }
        }
        s.Data = codes.data();
        s.Values = std::move(values);
        sources.push_back(std::move(s));
    }
    // Checks all of rows before the file is opened. Each index must lie in 0..n-1, and its receive
    // time must pass JournalStampValid.
    const std::int64_t* order = rows.data();
    const std::size_t count = rows.shape(0);
    for (std::size_t i = 0; i < count; ++i) {
        if (order[i] < 0 || static_cast<std::size_t>(order[i]) >= n) {
            throw nb::value_error("WriteJournal: a row index is out of range");
        }
        if (!orvalis::JournalStampValid(receive.data()[order[i]])) {
            throw nb::value_error(("WriteJournal: row " + std::to_string(order[i]) +
                                   " has a receive time outside 1990-2200")
                                      .c_str());
        }
    }

    // Fields the file does not give stay empty: zero, and the vendor's "no price" (DBL_MAX)
    // in every floating-point field.
    orvalis::JournalRecord blank{};
    for (const auto& [name, f] : SnapshotFields()) {
        if (f.Kind == FieldKind::Double) {
            const double none = DBL_MAX;
            std::memcpy(reinterpret_cast<char*>(&blank.Snapshot) + f.Offset, &none, sizeof none);
        }
    }
    // Only the eight date bytes are set; the rest of TradingDay keeps the zeros of blank.
    std::memcpy(blank.Snapshot.TradingDay, tradingDay.data(), 8);

    // From here no Python object is touched: sources, blank and the column pointers are plain C++
    // data. Exceptions thrown below unwind through this guard, which takes the GIL back before
    // nanobind turns them into Python errors.
    nb::gil_scoped_release unlocked;
    // The deleter closes the file on every exception path. The normal path releases and closes it
    // itself, so that a close error can be reported.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    // errno is read inside fail, straight after the failed call, so the RuntimeError carries the C
    // library's reason.
    auto fail = [&](const char* what) {
        throw std::runtime_error("WriteJournal " + path + ": " + what + ": " +
                                 std::strerror(errno));
    };
    if (!file) fail("cannot create");
    // MakeJournalHeader is given a C string holding exactly the eight date characters.
    char day[9];
    std::memcpy(day, tradingDay.data(), 8);
    day[8] = '\0';
    const orvalis::JournalHeader header = orvalis::MakeJournalHeader(day);
    if (std::fwrite(&header, sizeof header, 1, file.get()) != 1) fail("cannot write");
    // Records go out in chunks from one buffer that stays in cache.
    constexpr std::size_t kChunk = 4096;
    // These slots are reused for every chunk. Each used slot is overwritten from blank first, so
    // nothing carries over from the previous chunk.
    std::vector<orvalis::JournalRecord> chunk(kChunk);
    // INT64_MIN matches no day index, so the first row always formats dayText.
    std::int64_t lastDay = INT64_MIN;
    char dayText[9] = {};
    for (std::size_t at = 0; at < count; at += kChunk) {
        // The last chunk can be short: count 10000 gives chunks of 4096, 4096 and 1808 records.
        const std::size_t m = std::min(kChunk, count - at);
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t row = static_cast<std::size_t>(order[at + k]);
            orvalis::JournalRecord& r = chunk[k];
            r = blank;
            r.ReceiveTime = receive.data()[row];
            char* snapshot = reinterpret_cast<char*>(&r.Snapshot);
            for (const Source& s : sources) {
                char* to = snapshot + s.Field.Offset;
                if (s.Field.Kind == FieldKind::Double) {
                    std::memcpy(to, static_cast<const double*>(s.Data) + row, sizeof(double));
                } else if (s.Field.Kind == FieldKind::Int) {
                    std::memcpy(to, static_cast<const std::int32_t*>(s.Data) + row, 4);
                } else {
                    // The code was range-checked above. The text is copied without its NUL; the
                    // bytes after it keep blank's zeros, and since the text is shorter than Size,
                    // the field stays terminated.
                    const std::string& v = s.Values[static_cast<const std::int32_t*>(s.Data)[row]];
                    std::memcpy(to, v.data(), v.size());
                }
            }
            // The exchange's stamp: ActionDay, UpdateTime and UpdateMillisec. Rows come in
            // time order, so the date text is made once per day.
            const orvalis::TimePoint t = exchange.data()[row];
            // dayIndex * kDay is the 00:00 of t's day, and the time of day is taken from it below.
            // The cache saves work only when consecutive rows share a day; any order still gives
            // correct text.
            const std::int64_t dayIndex = orvalis::DayIndex(t);
            if (dayIndex != lastDay) {
                const orvalis::CivilTime c = orvalis::ToCivilTime(t);
                // dayText has 9 bytes: yyyyMMdd plus the NUL that snprintf writes.
                std::snprintf(dayText, sizeof dayText, "%04d%02d%02d", static_cast<int>(c.Year),
                              c.Month, c.Day);
                lastDay = dayIndex;
            }
            // All 9 bytes are copied, so the NUL goes into ActionDay too.
            std::memcpy(r.Snapshot.ActionDay, dayText, sizeof dayText);
            // Integer division drops sub-millisecond ticks. For a stamp at 21:30:05.250, ms =
            // 77405250 and s = 77405. Then 77405 / 3600 = 21, 77405 / 60 % 60 = 30, 77405 % 60 =
            // 5, and ms % 1000 = 250, which gives "21:30:05" and 250.
            const std::int64_t ms = (t - dayIndex * orvalis::kDay) / orvalis::kMillisecond;
            const std::int64_t s = ms / 1000;
            char* u = r.Snapshot.UpdateTime;
            TwoDigits(u, s / 3600);
            u[2] = ':';
            TwoDigits(u + 3, s / 60 % 60);
            u[5] = ':';
            TwoDigits(u + 6, s % 60);
            r.Snapshot.UpdateMillisec = static_cast<int>(ms % 1000);
        }
        // A short count from fwrite means not every record reached the file, and it is reported as
        // a write failure.
        if (std::fwrite(chunk.data(), sizeof(orvalis::JournalRecord), m, file.get()) != m) {
            fail("cannot write");
        }
    }
    // Flushing before the close makes a failed buffered write report "cannot write". release()
    // hands the FILE to fclose, so the unique_ptr does not close it a second time.
    if (std::fflush(file.get()) != 0) fail("cannot write");
    if (std::fclose(file.release()) != 0) fail("cannot close");
}

}  // namespace

// Registers TradingCalendar, with its column methods, and WriteJournal on module m.
void BindImport(nb::module_& m) {
    nb::class_<orvalis::TradingCalendar>(
        m, "TradingCalendar",
        "The exchanges' trading calendar the engine and the simulated front use (sessions per "
        "product, call auctions, night sessions, weekends and the given holidays). Times are "
        "int64 TimePoints: 100 ns ticks since 1970-01-01 00:00 Beijing time.")
        .def(
            "__init__",
            [](orvalis::TradingCalendar* c, const std::vector<std::string>& holidays) {
                // Placement-new into the storage nanobind gives __init__. MakeCalendar throws
                // before construction starts when a holiday is bad.
                new (c) orvalis::TradingCalendar(MakeCalendar(holidays));
            },
            "holidays"_a = std::vector<std::string>{},
            "Holidays as 'yyyyMMdd' texts; ValueError naming one that is not a date.")
        .def(
            "QuoteTimes",
            [](const orvalis::TradingCalendar& c,
               const std::vector<std::pair<std::string, std::string>>& contracts,
               In<std::int32_t> which, In<std::int64_t> times) {
                // which and times must have the same length; contracts may have any length. Each
                // contract is resolved to a SessionRule once, not once per quote.
                const std::size_t n = times.shape(0);
                if (which.shape(0) != n) throw nb::value_error("QuoteTimes: lengths differ");
                std::vector<orvalis::SessionRule> rules;
                for (const auto& [exchange, code] : contracts) {
                    rules.push_back(
                        orvalis::SessionRuleFor(exchange, orvalis::ProductOfCode(code)));
                }
                for (std::size_t i = 0; i < n; ++i) {
                    // All indices are checked before the array is allocated and the GIL released;
                    // the unsigned cast makes negative indices fail the same test.
                    if (static_cast<std::size_t>(which.data()[i]) >= rules.size()) {
                        throw nb::value_error("QuoteTimes: a contract index is out of range");
                    }
                }
                // The output array is a Python object, so it is created with the GIL held; only
                // the fill runs unlocked.
                std::uint8_t* out = nullptr;
                Out<std::uint8_t> result = NewArray(n, out);
                nb::gil_scoped_release unlocked;
                for (std::size_t i = 0; i < n; ++i) {
                    out[i] = static_cast<std::uint8_t>(
                        Classify(c, rules[which.data()[i]], times.data()[i]));
                }
                return result;
            },
            "contracts"_a, "which"_a, "times"_a,
            "For quotes stamped `times`, of the contracts (exchange, code) `contracts[which[i]]`: "
            "0 in continuous trading (a stamp in the second a session closes counted in: the "
            "exchange's last snapshot of a session carries its closing trades), 1 in a call "
            "auction, 2 outside every session. A uint8 array.")
        .def(
            "TradingDays",
            [](const orvalis::TradingCalendar& c, In<std::int64_t> times) {
                // An empty times array gives an empty result.
                const std::size_t n = times.shape(0);
                std::int64_t* out = nullptr;
                Out<std::int64_t> result = NewArray(n, out);
                nb::gil_scoped_release unlocked;
                for (std::size_t i = 0; i < n; ++i) out[i] = c.TradingDayOf(times.data()[i]);
                return result;
            },
            "times"_a,
            "The trading day of each time, as the TimePoint of its 00:00: from 18:00 the next "
            "trading date, days off rolled to the next trading date.")
        .def(
            "NightDate",
            [](const orvalis::TradingCalendar& c, orvalis::TimePoint tradingDay) {
                // DayIndex turns the TimePoint into a day number. NightDateOf answers in day
                // numbers, and multiplying by kDay turns the answer back into that date's 00:00
                // TimePoint.
                return c.NightDateOf(orvalis::DayIndex(tradingDay)) * orvalis::kDay;
            },
            "tradingDay"_a,
            "The calendar date (TimePoint of its 00:00) whose night session opens `tradingDay`: "
            "the trading date before it.");

    // Bound directly: WriteJournal releases the GIL itself, after it has finished reading the
    // dicts.
    m.def("WriteJournal", &WriteJournal, "path"_a, "tradingDay"_a, "rows"_a, "receiveTime"_a,
          "exchangeTime"_a, "numbers"_a, "texts"_a,
          "Writes a quote journal of trading day `tradingDay` (yyyyMMdd) to `path`, replacing "
          "it: one record per index in `rows`, in that order, from columns. receiveTime and "
          "exchangeTime are int64 TimePoints; the exchange time gives ActionDay, UpdateTime "
          "and UpdateMillisec. `numbers` maps snapshot field names to float64 (price and "
          "amount fields) or int32 (volume fields) arrays, `texts` maps text fields to (int32 "
          "codes, list of texts). Floating-point fields not given hold the vendor's no-value "
          "(DBL_MAX), other fields zero. ValueError or TypeError naming a bad column; "
          "RuntimeError naming the file when it cannot be written.");
}
