// _ctpsim's quote-journal functions: ReadJournal (a numpy structured array) and the replay
// of journals through the simulated front (replay.h).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "clock.h"
#include "journal_reader.h"
#include "replay.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace {

// One row of ReadJournal's array. Field names as on the engine's Quote; times are
// datetime64[ns] of Beijing wall-clock time (naive); missing prices (the vendor's DBL_MAX)
// read as NaN.
struct Row {
    // Code and Exchange are raw fixed-width bytes matching numpy's S31 and S9; numpy drops
    // trailing NUL bytes when it shows them.
    char Code[31];
    char Exchange[9];
    std::int64_t MarketTime;   // ns
    std::int64_t ReceiveTime;  // ns
    double Price;
    std::int32_t Volume;
    std::int32_t BidSize1;
    double BidPrice1;
    double AskPrice1;
    std::int32_t AskSize1;
    // Pad fills the four bytes after AskSize1 so that Turnover starts at an 8-byte offset. It is
    // not a dtype field, and Row{} zeroes it.
    std::int32_t Pad;
    double Turnover;
    double OpenInterest;
    double UpperLimitPrice;
    double LowerLimitPrice;
};

// DBL_MAX, infinities and NaN all become NaN; any other value passes unchanged, so 3521.0 stays
// 3521.0.
double PriceOrNan(double p) {
    return (p == DBL_MAX || !std::isfinite(p)) ? NAN : p;
}

// Builds a numpy dtype with explicit offsets and itemsize from the C struct, so each array element
// has Row's exact layout and the loop in ReadJournal can store Row values straight into the
// buffer. Any change to Row needs the matching entry here.
nb::object RowType() {
    nb::module_ np = nb::module_::import_("numpy");
    nb::list names, formats, offsets;
    auto add = [&](const char* name, const char* format, std::size_t offset) {
        names.append(name);
        formats.append(format);
        offsets.append(offset);
    };
    add("Code", "S31", offsetof(Row, Code));
    add("Exchange", "S9", offsetof(Row, Exchange));
    add("MarketTime", "M8[ns]", offsetof(Row, MarketTime));
    add("ReceiveTime", "M8[ns]", offsetof(Row, ReceiveTime));
    add("Price", "<f8", offsetof(Row, Price));
    add("Volume", "<i4", offsetof(Row, Volume));
    add("BidSize1", "<i4", offsetof(Row, BidSize1));
    add("BidPrice1", "<f8", offsetof(Row, BidPrice1));
    add("AskPrice1", "<f8", offsetof(Row, AskPrice1));
    add("AskSize1", "<i4", offsetof(Row, AskSize1));
    add("Turnover", "<f8", offsetof(Row, Turnover));
    add("OpenInterest", "<f8", offsetof(Row, OpenInterest));
    add("UpperLimitPrice", "<f8", offsetof(Row, UpperLimitPrice));
    add("LowerLimitPrice", "<f8", offsetof(Row, LowerLimitPrice));
    nb::dict spec;
    spec["names"] = names;
    spec["formats"] = formats;
    spec["offsets"] = offsets;
    spec["itemsize"] = sizeof(Row);
    return np.attr("dtype")(spec);
}

nb::object ReadJournal(const std::string& path) {
    // optional lets the journal be built inside the unlocked scope and outlive it.
    std::optional<ctpsim::Journal> j;
    {
        nb::gil_scoped_release unlocked;
        j.emplace(ctpsim::ReadJournalFile(path));
    }
    // np.empty leaves the memory uninitialized; the fill loop below writes every row.
    const std::size_t count = j->Records.size();
    nb::module_ np = nb::module_::import_("numpy");
    nb::object rows;
    try {
        rows = np.attr("empty")(count, RowType());
    } catch (nb::python_error& e) {
        // Only MemoryError is replaced, by one naming the file and the size; any other Python
        // error propagates as it is. PyErr_Format sets the new error, and python_error() captures
        // it.
        if (!e.matches(PyExc_MemoryError)) throw;
        PyErr_Format(PyExc_MemoryError,
                     "ReadJournal %s: no memory for the %zu bytes of its %zu rows", path.c_str(),
                     count * sizeof(Row), count);
        throw nb::python_error();
    }
    Py_buffer view;
    // A freshly made np.empty array is writable and C-contiguous. On failure a Python error is
    // already set and is rethrown.
    if (PyObject_GetBuffer(rows.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
        throw nb::python_error();
    }
    {
        // Filled in place, each row once: the array is the only copy of the journal made.
        nb::gil_scoped_release unlocked;
        Row* out = static_cast<Row*>(view.buf);
        for (std::size_t i = 0; i < count; ++i) {
            const orvalis::JournalRecord& r = j->Records[i];
            const CThostFtdcDepthMarketDataField& d = r.Snapshot;
            // Row{} zeroes Pad and the bytes after short texts before the fields are set.
            Row row{};
            std::memcpy(row.Code, d.InstrumentID, sizeof row.Code);
            std::memcpy(row.Exchange, d.ExchangeID, sizeof row.Exchange);
            // The same rule the engine gives a quote: the exchange's stamp on the day nearest
            // the receive time. The reader keeps stamps within the journals' years, so both
            // times fit nanoseconds.
            row.MarketTime =
                orvalis::MarketTimeNear(d.UpdateTime, d.UpdateMillisec, r.ReceiveTime) * 100;
            // TimePoints count 100 ns ticks, so multiplying by 100 gives the nanoseconds
            // datetime64[ns] expects: 1 tick is 100 ns.
            row.ReceiveTime = r.ReceiveTime * 100;
            row.Price = PriceOrNan(d.LastPrice);
            row.Volume = d.Volume;
            row.BidSize1 = d.BidVolume1;
            row.BidPrice1 = PriceOrNan(d.BidPrice1);
            row.AskPrice1 = PriceOrNan(d.AskPrice1);
            row.AskSize1 = d.AskVolume1;
            // Turnover and OpenInterest are copied without the NaN mapping, so a DBL_MAX there
            // shows as it is.
            row.Turnover = d.Turnover;
            row.OpenInterest = d.OpenInterest;
            row.UpperLimitPrice = PriceOrNan(d.UpperLimitPrice);
            row.LowerLimitPrice = PriceOrNan(d.LowerLimitPrice);
            out[i] = row;
        }
    }
    // Pairs with PyObject_GetBuffer and needs the GIL, which is why it comes after the unlocked
    // scope has ended.
    PyBuffer_Release(&view);
    return rows;
}

}  // namespace

// Registers ReadJournal, ReplayProgress and the replay controls on module m.
void BindJournal(nb::module_& m) {
    m.def("ReadJournal", &ReadJournal, "path"_a,
          "The snapshots of a quote journal (Config.RecordPath) as a numpy structured array, "
          "one row per snapshot in recorded order: Code, Exchange (bytes), MarketTime, "
          "ReceiveTime (datetime64[ns], Beijing time), Price, Volume, BidPrice1, BidSize1, "
          "AskPrice1, AskSize1, Turnover, OpenInterest, UpperLimitPrice, LowerLimitPrice; "
          "missing prices are NaN. A cut-short last record is skipped. The file is mapped, not "
          "read whole. Raises RuntimeError naming the file and the cause for a file that is not "
          "a journal of this version or cannot be mapped, and naming the record for a receive "
          "time outside 1990-01-01 to 2200-01-01 (a damaged record); MemoryError naming the "
          "file when the array does not fit in memory.");

    // All four fields are read-only from Python.
    nb::class_<ctpsim::ReplayProgress>(m, "ReplayProgress")
        .def_ro("Total", &ctpsim::ReplayProgress::Total)
        .def_ro("Delivered", &ctpsim::ReplayProgress::Delivered)
        .def_ro("Started", &ctpsim::ReplayProgress::Started)
        .def_ro("Done", &ctpsim::ReplayProgress::Done);
    m.def(
        "StartReplay",
        [](const std::vector<std::string>& paths, double speed, bool interruptAtEnd,
           const ctpsim::FillModel& fills) {
            // Other Python threads can run while StartReplay arms the replay.
            nb::gil_scoped_release unlocked;
            return ctpsim::StartReplay(paths, speed, interruptAtEnd, fills);
        },
        "paths"_a, "speed"_a = 0.0, "interruptAtEnd"_a = true, "fills"_a = ctpsim::FillModel(),
        "Arms a replay of quote journals through the simulated front and returns the number of "
        "snapshots; a journal without a whole record is refused (RuntimeError naming it), as "
        "ReadJournal refuses a damaged one. They go out, merged in recorded order, once the "
        "market-data session has subscribed: at recorded pace times speed, or with speed 0 as "
        "fast as the engine takes them, never dropped. The book follows the recorded one, five "
        "levels, and the clock (Now(), TradingDay(), delay tasks) follows the recorded times. "
        "fills (default FillModel(): RiskAverse queue, no latency) is the exchange's model "
        "while the replay runs: an order sent in OnQuote meets the book of the first snapshot "
        "at or after its arrival (that quote's with no entry latency), answers come after the "
        "response latency, a resting order joins the back of its price's queue and fills from "
        "the volume the snapshots show traded at its price once the queue ahead is gone, or "
        "when the opposite best price reaches it; a fill's time is its snapshot's. "
        "FillModel(Queue=QueueModel.None_) is the replay before fill models. Same journals, "
        "model and seed: the same callbacks. ValueError for a bad model, RuntimeError naming "
        "a latency journal that cannot be read. With interruptAtEnd, SIGINT is raised once the "
        "engine has finished with the last snapshot, so Run returns.");
    // Bound directly, so it runs with the GIL held.
    m.def("GetReplayProgress", &ctpsim::GetReplayProgress);
    m.def(
        "WaitReplay",
        [](int timeoutMs) {
            // WaitReplay may block for up to timeoutMs, so the GIL is released to let other Python
            // threads run meanwhile.
            nb::gil_scoped_release unlocked;
            return ctpsim::WaitReplay(timeoutMs);
        },
        "timeoutMs"_a);
    m.def(
        "StopReplay",
        [] {
            // The GIL is released for the whole stop.
            nb::gil_scoped_release unlocked;
            ctpsim::StopReplay();
        },
        "Ends a replay early; the clock is the system's again.");
    // Bound directly, so it runs with the GIL held.
    m.def("GetTrades", &ctpsim::GetTrades,
          "Every fill of the trading day so far, all accounts, in the order they happened.");
}
