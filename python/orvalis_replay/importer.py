"""Tick files a trader already has, turned into quote journals the simulated front replays.

Two layouts are read, from CSV or Parquet, with pyarrow:
  "ctp"   the vendor's field names (InstrumentID, TradingDay, ActionDay, UpdateTime,
          UpdateMillisec, LastPrice, Volume, ..., BidPrice1..5, AskVolume1..5), as market-data
          vendors and recorders write them; an optional LocalTime column is the receive time;
  "vnpy"  vn.py's tick table (symbol, exchange, datetime, last_price, volume, ...,
          bid_price_1..5, ask_volume_1..5, localtime).
Columns are found by name; optional ones that are missing stay empty (no price, zero volume).

Cleaning, by the trading calendar the engine and the simulated front share (_ctpsim):
snapshots outside every session and call-auction snapshots are dropped, and so are stale
ones (a snapshot whose exchange time is later than one the same contract sends after it: the
last session's snapshot a front re-sends at login). The exchange's date is taken from the
calendar, not from ActionDay, which DCE fills with the trading day at night. Every kind is
counted: ImportTicks returns the journal paths as a list whose `counts` says how many rows
each rule dropped or fixed, and logs one line with them.
"""
from __future__ import annotations

import datetime as _dt
import logging
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Iterable

import numpy as np

import _ctpsim

log = logging.getLogger("orvalis_replay")

_TICK = 100  # ns per TimePoint tick
_SECOND = 10_000_000
_DAY = 86_400 * _SECOND
_NO_PRICE = sys.float_info.max

_LEVELS = range(1, 6)
# Journal field: (ctp column, vn.py column); prices are float64, volumes int32.
_PRICES = {
    "LastPrice": ("LastPrice", "last_price"),
    "PreSettlementPrice": ("PreSettlementPrice", None),
    "PreClosePrice": ("PreClosePrice", "pre_close"),
    "OpenPrice": ("OpenPrice", "open_price"),
    "HighestPrice": ("HighestPrice", "high_price"),
    "LowestPrice": ("LowestPrice", "low_price"),
    "ClosePrice": ("ClosePrice", None),
    "SettlementPrice": ("SettlementPrice", None),
    "UpperLimitPrice": ("UpperLimitPrice", "limit_up"),
    "LowerLimitPrice": ("LowerLimitPrice", "limit_down"),
    "AveragePrice": ("AveragePrice", None),
    **{f"BidPrice{i}": (f"BidPrice{i}", f"bid_price_{i}") for i in _LEVELS},
    **{f"AskPrice{i}": (f"AskPrice{i}", f"ask_price_{i}") for i in _LEVELS},
}
_AMOUNTS = {  # no "no value" for these: missing is 0
    "Turnover": ("Turnover", "turnover"),
    "OpenInterest": ("OpenInterest", "open_interest"),
    "PreOpenInterest": ("PreOpenInterest", None),
}
_VOLUMES = {
    "Volume": ("Volume", "volume"),
    **{f"BidVolume{i}": (f"BidVolume{i}", f"bid_volume_{i}") for i in _LEVELS},
    **{f"AskVolume{i}": (f"AskVolume{i}", f"ask_volume_{i}") for i in _LEVELS},
}
_REQUIRED = {
    "ctp": ("InstrumentID", "TradingDay", "UpdateTime"),
    "vnpy": ("symbol", "exchange", "datetime"),
}


class Imported(list):
    """The paths of the journals written, one per trading day in date order; `counts` holds
    the rows read ("rows"), written ("written"), dropped as "off_session", "auction" and
    "stale", and those whose exchange date was fixed ("action_day_fixed")."""

    counts: dict[str, int]


def ImportTicks(source, out_folder, format: str = "auto",
                holidays: Iterable[str] = ()) -> Imported:
    """Turns tick files into quote journals in `out_folder`, one per trading day
    (quotes_yyyyMMdd.journal, replacing one of that name), and returns their paths.

    `source`: a CSV or Parquet file, a folder of them, or a list of files; their rows are
    merged. `format`: "ctp", "vnpy" or "auto" (recognised from each file's columns).
    `holidays`: days off besides weekends ("yyyyMMdd"), for the sessions and trading days.
    Needs pyarrow. All journals are written to temporary files and renamed only once every
    one is complete: a failed import leaves no journal, whole or partial. A bad value raises
    ValueError naming the file, the row (the first data row is row 1) and the column.
    """
    try:
        import pyarrow  # noqa: F401
    except ImportError as e:
        raise ImportError("ImportTicks needs pyarrow: pip install pyarrow") from e
    if format not in ("auto", "ctp", "vnpy"):
        raise ValueError(f"ImportTicks: format must be 'auto', 'ctp' or 'vnpy', not {format!r}")
    if isinstance(holidays, str):
        raise TypeError("ImportTicks: holidays is a list of 'yyyyMMdd' texts, not one text")
    calendar = _ctpsim.TradingCalendar(list(holidays))
    files = _files(source)
    parts = [_read(path, format, calendar) for path in files]
    ticks = _Ticks.concat(parts)
    counts = {"rows": ticks.n, "written": 0, "off_session": 0, "auction": 0, "stale": 0,
              "action_day_fixed": int(sum(p.fixed for p in parts))}
    keep = _clean(ticks, calendar, counts)
    os.makedirs(out_folder, exist_ok=True)
    result = Imported(_write(ticks, keep, Path(out_folder)))
    counts["written"] = int(keep.size)
    result.counts = counts
    log.info("ImportTicks: %d rows read from %d files, %d written to %d journals; dropped %d "
             "off-session, %d auction, %d stale; %d exchange dates fixed", counts["rows"],
             len(files), counts["written"], len(result), counts["off_session"],
             counts["auction"], counts["stale"], counts["action_day_fixed"])
    return result


def _files(source) -> list[str]:
    """The files of `source`: a file, a folder (its .csv and .parquet files) or a list of
    either."""
    items = [source] if isinstance(source, (str, os.PathLike)) else list(source)
    files = []
    for item in items:
        path = Path(item)
        if path.is_dir():
            found = sorted(str(p) for p in path.iterdir()
                           if p.suffix.lower() in (".csv", ".parquet", ".pq"))
            if not found:
                raise ValueError(f"ImportTicks: no .csv or .parquet file in {path}")
            files += found
        elif path.exists():
            files.append(str(path))
        else:
            raise FileNotFoundError(f"ImportTicks: {path} does not exist")
    if not files:
        raise ValueError("ImportTicks: no source given")
    return files


class _Ticks:
    """Rows of one or more files, normalised: times as TimePoints, contracts as codes into
    `contracts` (exchange, code), every journal field as a column."""

    def __init__(self, n):
        self.n = n
        self.fixed = 0
        self.contracts: list[tuple[str, str]] = []
        self.which = np.zeros(n, np.int32)
        self.exchange_time = np.zeros(n, np.int64)
        self.receive_time = np.zeros(n, np.int64)
        self.trading_day = np.zeros(n, np.int64)  # TimePoint of 00:00
        self.numbers: dict[str, np.ndarray] = {}
        self.ids: dict[str, tuple[np.ndarray, list[str]]] = {}  # InstrumentID, ExchangeID

    @staticmethod
    def concat(parts: list["_Ticks"]) -> "_Ticks":
        if len(parts) == 1:
            return parts[0]
        out = _Ticks(sum(p.n for p in parts))
        contracts: dict[tuple[str, str], int] = {}
        which = []
        for p in parts:
            remap = np.array([contracts.setdefault(c, len(contracts)) for c in p.contracts],
                             np.int32)
            which.append(remap[p.which] if p.n else p.which)
        out.contracts = list(contracts)
        out.which = np.concatenate(which)
        for name in ("exchange_time", "receive_time", "trading_day"):
            setattr(out, name, np.concatenate([getattr(p, name) for p in parts]))
        names = set().union(*(p.numbers for p in parts))
        for name in names:
            out.numbers[name] = np.concatenate([p.numbers.get(name, _empty(name, p.n))
                                                for p in parts])
        # Instrument and exchange come from the contract table.
        out.ids = {"InstrumentID": (out.which, [c[1] for c in out.contracts]),
                   "ExchangeID": (out.which, [c[0] for c in out.contracts])}
        return out


def _empty(field: str, n: int) -> np.ndarray:
    if field in _VOLUMES:
        return np.zeros(n, np.int32)
    return np.full(n, 0.0 if field in _AMOUNTS else _NO_PRICE)


def _fail(path, row, column, why):
    raise ValueError(f"ImportTicks {path}: row {row}, column {column}: {why}")


def _schema(path: str):
    import pyarrow.csv as pc
    import pyarrow.parquet as pq
    if _is_parquet(path):
        return pq.read_schema(path)
    try:
        # Rows of the wrong width are skipped here: the read proper names them.
        with pc.open_csv(path, parse_options=pc.ParseOptions(
                invalid_row_handler=lambda row: "skip")) as reader:
            return reader.schema
    except Exception as e:  # noqa: BLE001 - pyarrow's own text names the cause
        raise ValueError(f"ImportTicks {path}: not a readable CSV file: {e}") from None


def _is_parquet(path: str) -> bool:
    with open(path, "rb") as f:
        return f.read(4) == b"PAR1"


def _read(path: str, format: str, calendar) -> _Ticks:
    import pyarrow as pa
    order = _schema(path).names
    columns = set(order)
    if format == "auto":
        format = next((f for f, need in _REQUIRED.items() if columns.issuperset(need)), "")
        if not format:
            raise ValueError(f"ImportTicks {path}: neither a CTP layout (InstrumentID, "
                             f"TradingDay, UpdateTime, ...) nor vn.py's (symbol, exchange, "
                             f"datetime, ...); columns: {sorted(columns)}")
    missing = [c for c in _REQUIRED[format] if c not in columns]
    if missing:
        raise ValueError(f"ImportTicks {path}: no column {', '.join(missing)} for the "
                         f"{format} layout")
    k = 0 if format == "ctp" else 1
    types: dict[str, object] = {}
    for table, typ in ((_PRICES, pa.float64()), (_AMOUNTS, pa.float64()),
                       (_VOLUMES, pa.int32())):
        for names in table.values():
            if names[k] and names[k] in columns:
                types[names[k]] = typ
    text = pa.dictionary(pa.int32(), pa.string())
    if format == "ctp":
        types.update({"InstrumentID": text, "TradingDay": text, "UpdateTime": pa.time32("s")})
        extra = ["ExchangeID", "ActionDay", "UpdateMillisec", "LocalTime"]
        types.update({"ExchangeID": text, "ActionDay": text, "UpdateMillisec": pa.int64()})
    else:
        types.update({"symbol": text, "exchange": text})
        extra = ["datetime", "localtime"]
    wanted = [c for c in dict.fromkeys([*types, *extra]) if c in columns]
    table = _table(path, order, wanted, {c: t for c, t in types.items() if c in columns})
    return (_ctp if format == "ctp" else _vnpy)(path, table, calendar)


def _table(path, names, wanted, types):
    import pyarrow as pa
    import pyarrow.csv as pc
    import pyarrow.parquet as pq
    if _is_parquet(path):
        table = pq.read_table(path, columns=wanted)
        for i, name in enumerate(table.column_names):
            column, typ = table.column(name), types.get(name)
            if typ is None or column.type == typ:
                continue
            if pa.types.is_dictionary(typ) and not pa.types.is_string(column.type):
                column = column.cast(pa.string())  # a date stored as a number
            table = table.set_column(i, name, _cast(path, column, typ, name))
        return table
    try:
        return pc.read_csv(path, convert_options=pc.ConvertOptions(column_types=types,
                                                                   include_columns=wanted))
    except pa.ArrowInvalid as e:
        error = e
    if str(error).startswith("CSV parse error"):
        # A row of the wrong width. Only a read in one thread counts rows, and a handler of
        # bad rows slows every read: both only now, to name the row.
        bad = []
        try:
            pc.read_csv(path, read_options=pc.ReadOptions(use_threads=False),
                        parse_options=pc.ParseOptions(
                            invalid_row_handler=lambda row: bad.append(row) or "error"),
                        convert_options=pc.ConvertOptions(include_columns=wanted[:1]))
        except pa.ArrowInvalid:
            pass
        if bad:
            row = bad[0]
            number = row.number - 1 if row.number is not None else "?"
            raise ValueError(f"ImportTicks {path}: row {number}: {row.expected_columns} "
                             f"columns expected, {row.actual_columns} found: "
                             f"{row.text[:80]!r}") from None
    else:
        # A value pyarrow cannot convert: read that column as text to name the row.
        name = _column_named(error, names)
        if name in types:
            raw = pc.read_csv(path, convert_options=pc.ConvertOptions(
                column_types={name: pa.string()}, include_columns=[name])).column(name)
            _cast(path, raw, types[name], name)
    raise ValueError(f"ImportTicks {path}: {error}") from None


def _column_named(error, names) -> str | None:
    """The column pyarrow's "In CSV column #<i>: ..." names, by its place in the file."""
    text = str(error)
    if not text.startswith("In CSV column #"):
        return None
    i = int(text[len("In CSV column #"):].split(":")[0])
    return names[i] if 0 <= i < len(names) else None


def _cast(path, column, typ, name):
    """`column` cast to `typ`; ValueError naming the first row that does not convert."""
    import pyarrow as pa
    import pyarrow.compute as pc
    def convert(values):
        if pa.types.is_time(typ) and pa.types.is_string(values.type):
            # No cast from text to a time of day: through a timestamp on 1900-01-01.
            stamps = pc.strptime(values, format="%H:%M:%S", unit="s")
            return pc.cast(pc.cast(pc.subtract(pc.cast(stamps, pa.int64()), -2208988800),
                                   pa.int32()), typ)
        return pc.cast(values, typ)

    try:
        return convert(column)
    except (pa.ArrowInvalid, pa.ArrowNotImplementedError):
        pass
    lo, hi = 0, len(column)  # the first bad row lies in [lo, hi)
    while hi - lo > 1:
        mid = (lo + hi) // 2
        try:
            convert(column.slice(lo, mid - lo))
            lo = mid
        except (pa.ArrowInvalid, pa.ArrowNotImplementedError):
            hi = mid
    _fail(path, lo + 1, name, f"{column[lo].as_py()!r} is not a {typ}")


def _codes(column):
    """(int32 codes, list of texts) of a dictionary column, chunks unified (an empty field
    reads as code 0: callers that care look at the nulls)."""
    import pyarrow as pa
    import pyarrow.compute as pc
    column = column.unify_dictionaries() if isinstance(column, pa.ChunkedArray) else column
    chunks = column.chunks if isinstance(column, pa.ChunkedArray) else [column]
    if not chunks:
        return np.zeros(0, np.int32), []
    values = chunks[0].dictionary.to_pylist()
    codes = np.concatenate([pc.fill_null(c.indices, 0).to_numpy() for c in chunks])
    return codes.astype(np.int32, copy=False), values


def _required_codes(path, table, name):
    codes, values = _codes(table.column(name))
    if table.column(name).null_count:
        _fail(path, _first(table.column(name).is_null()) + 1, name, "empty")
    return codes, values


def _first(mask) -> int:
    return int(np.flatnonzero(np.asarray(mask.to_numpy(zero_copy_only=False)))[0])


def _numbers(table, k, n) -> dict[str, np.ndarray]:
    import pyarrow.compute as pc
    out = {}
    for fields, fill, dtype in ((_PRICES, _NO_PRICE, np.float64), (_AMOUNTS, 0.0, np.float64),
                                (_VOLUMES, 0, np.int32)):
        for field, names in fields.items():
            name = names[k]
            if not name or name not in table.column_names:
                continue
            column = table.column(name)
            if column.null_count:
                column = pc.fill_null(column, fill)
            values = column.to_numpy()
            if k == 1 and fields is _PRICES:
                # vn.py stores a missing price as 0.
                values = np.where(values == 0, _NO_PRICE, values)
            out[field] = np.ascontiguousarray(values, dtype=dtype)
    return out


def _check_volumes(path, table, k):
    import pyarrow.compute as pc
    for names in _VOLUMES.values():
        name = names[k]
        if name and name in table.column_names:
            column = table.column(name)
            low = pc.min(column).as_py()
            if low is not None and low < 0:
                row = _first(pc.fill_null(pc.less(column, 0), False))
                _fail(path, row + 1, name, f"{low} is not a volume")


def _days(path, name, codes, values) -> np.ndarray:
    """TimePoints of 00:00 of a dictionary column's yyyyMMdd texts, per entry."""
    days = np.empty(len(values), np.int64)
    for i, text in enumerate(values):
        try:
            date = _dt.datetime.strptime(text.strip(), "%Y%m%d").date()
        except ValueError:
            _fail(path, int(np.flatnonzero(codes == i)[0]) + 1, name, f"{text!r} is not yyyyMMdd")
        days[i] = (date - _dt.date(1970, 1, 1)).days * _DAY
    return days


def _times(path, table, name, near) -> np.ndarray:
    """A local time column as TimePoints: timestamps as Beijing wall-clock time (zoned ones
    converted), times of day on the day nearest `near`."""
    import pyarrow as pa
    import pyarrow.compute as pc
    column = table.column(name)
    if column.null_count:
        _fail(path, _first(column.is_null()) + 1, name, "empty")
    typ = column.type
    if pa.types.is_string(typ) or pa.types.is_large_string(typ):
        column = _cast(path, column, pa.timestamp("ns"), name)
        typ = column.type
    if pa.types.is_timestamp(typ):
        ns = pc.cast(column, pa.timestamp("ns", typ.tz)).to_numpy().view(np.int64)
        if typ.tz:
            ns = ns + 8 * 3600 * 10**9  # stored as UTC
        return ns // _TICK
    if pa.types.is_time(typ) and near is not None:
        tod = pc.cast(pc.cast(column, pa.time64("ns")), pa.int64()).to_numpy() // _TICK
        t = (near // _DAY) * _DAY + tod
        return t + _DAY * np.round((near - t) / _DAY).astype(np.int64)
    _fail(path, 1, name, f"{typ} is not a time")


def _contracts(ticks, exchanges, codes, ex_values, code_values):
    """The contracts (exchange, code) of the rows; both columns index small dictionaries, so
    their pairs are numbered through a table rather than sorted."""
    width = len(ex_values) + 1  # the last: no exchange given
    pairs = codes.astype(np.int64) * width + exchanges
    used = np.zeros(len(code_values) * width, bool)
    used[pairs] = True
    present = np.flatnonzero(used)
    number = np.zeros(used.size, np.int32)
    number[present] = np.arange(present.size, dtype=np.int32)
    ticks.which = number[pairs]
    ex_values = [*ex_values, ""]
    ticks.contracts = [(ex_values[p % width], code_values[p // width]) for p in present]
    ticks.ids = {"InstrumentID": (ticks.which, [c[1] for c in ticks.contracts]),
                 "ExchangeID": (ticks.which, [c[0] for c in ticks.contracts])}


def _ctp(path, table, calendar) -> _Ticks:
    n = table.num_rows
    t = _Ticks(n)
    _check_volumes(path, table, 0)
    t.numbers = _numbers(table, 0, n)
    code, code_values = _required_codes(path, table, "InstrumentID")
    if "ExchangeID" in table.column_names:
        ex, ex_values = _codes(table.column("ExchangeID"))
        if table.column("ExchangeID").null_count:  # an empty field: the vendor leaves it so
            ex = np.where(table.column("ExchangeID").is_null().to_numpy(zero_copy_only=False),
                          len(ex_values), ex)
    else:
        ex, ex_values = np.zeros(n, np.int32), [""]
    _contracts(t, ex, code, ex_values, code_values)
    day_code, day_values = _required_codes(path, table, "TradingDay")
    days = _days(path, "TradingDay", day_code, day_values)
    t.trading_day = days[day_code]
    update = table.column("UpdateTime")
    if update.null_count:
        _fail(path, _first(update.is_null()) + 1, "UpdateTime", "empty")
    import pyarrow as pa
    import pyarrow.compute as pc
    tod = pc.cast(update, pa.int32()).to_numpy().astype(np.int64) * _SECOND
    if "UpdateMillisec" in table.column_names:
        ms = pc.fill_null(table.column("UpdateMillisec"), 0).to_numpy()
        bad = (ms < 0) | (ms > 999)
        if bad.any():
            row = int(np.flatnonzero(bad)[0])
            _fail(path, row + 1, "UpdateMillisec", f"{ms[row]} is not 0 to 999")
        tod += ms * (_SECOND // 1000)
    # The exchange's date from the trading day: the night belongs to the trading date before
    # it (and its early morning to the day after that), whatever ActionDay says.
    night = np.array([calendar.NightDate(int(d)) for d in days], np.int64)[day_code]
    date = np.where(tod >= 18 * 3600 * _SECOND, night,
                    np.where(tod < 8 * 3600 * _SECOND, night + _DAY, t.trading_day))
    t.exchange_time = date + tod
    if "ActionDay" in table.column_names and table.column("ActionDay").null_count < n:
        codes, values = _codes(table.column("ActionDay"))
        given = np.array([_date_or_none(v) for v in values], np.int64)[codes]
        present = ~table.column("ActionDay").is_null().to_numpy(zero_copy_only=False)
        t.fixed = int(np.count_nonzero(present & (given != date)))
    t.receive_time = (_times(path, table, "LocalTime", t.exchange_time)
                      if "LocalTime" in table.column_names else t.exchange_time)
    return t


def _date_or_none(text) -> int:
    try:
        return (_dt.datetime.strptime(str(text).strip(), "%Y%m%d").date()
                - _dt.date(1970, 1, 1)).days * _DAY
    except ValueError:
        return -1


def _vnpy(path, table, calendar) -> _Ticks:
    n = table.num_rows
    t = _Ticks(n)
    _check_volumes(path, table, 1)
    t.numbers = _numbers(table, 1, n)
    code, code_values = _required_codes(path, table, "symbol")
    ex, ex_values = _required_codes(path, table, "exchange")
    _contracts(t, ex, code, ex_values, code_values)
    stamp = _times(path, table, "datetime", None)
    if "localtime" in table.column_names:
        t.receive_time = _times(path, table, "localtime", stamp)
        # The exchange's time of day on the day nearest the receive time: a night stamp
        # carrying the trading day's date (DCE) moves back to the night's own date.
        shift = np.round((t.receive_time - stamp) / _DAY).astype(np.int64)
        t.fixed = int(np.count_nonzero(shift))
        t.exchange_time = stamp + shift * _DAY
    else:
        t.exchange_time = stamp
        t.receive_time = stamp
    t.trading_day = calendar.TradingDays(t.exchange_time)
    return t


def _clean(t: _Ticks, calendar, counts) -> np.ndarray:
    """Indexes of the rows to write, by trading day, then receive time (file order kept for
    ties)."""
    kind = calendar.QuoteTimes(t.contracts, t.which, t.exchange_time)
    counts["off_session"] = int(np.count_nonzero(kind == 2))
    counts["auction"] = int(np.count_nonzero(kind == 1))
    rows = np.flatnonzero(kind == 0)
    # Stale: later than a snapshot the same contract sends after it on the same trading day,
    # in the files' order (the order they were received in). Groups in file order; each
    # group's times made relative to its earliest and stacked above the group before, so one
    # running minimum from the end serves every group.
    group = np.lexsort((t.which[rows], t.trading_day[rows]))
    g_rows = rows[group]
    g_day, g_which = t.trading_day[g_rows], t.which[g_rows]
    starts = np.flatnonzero(np.r_[True, (np.diff(g_day) != 0) | (np.diff(g_which) != 0)])
    times = t.exchange_time[g_rows]
    if times.size == 0:
        return rows
    first = np.repeat(np.minimum.reduceat(times, starts), np.diff(np.r_[starts, times.size]))
    span = int((times - first).max()) + 1
    rank = np.repeat(np.arange(starts.size, dtype=np.int64), np.diff(np.r_[starts, times.size]))
    key = rank * span + (times - first)
    later = np.minimum.accumulate(key[::-1])[::-1]
    stale = np.zeros(rows.size, bool)
    stale[:-1] = key[:-1] > later[1:]
    counts["stale"] = int(np.count_nonzero(stale))
    kept = g_rows[~stale]
    return kept[np.lexsort((t.receive_time[kept], t.trading_day[kept]))]


def _write(t: _Ticks, keep: np.ndarray, folder: Path) -> list[str]:
    """Writes a journal per trading day under a temporary name, then renames them all; on any
    failure removes every temporary file. Days are written on two threads (the writer runs
    without the interpreter lock): copying into the page cache is work for the processor."""
    days = t.trading_day[keep]
    bounds = np.flatnonzero(np.diff(days)) + 1
    jobs = []  # (day text, temporary, final, first, end)
    for lo, hi in zip(np.r_[0, bounds], np.r_[bounds, keep.size]):
        if lo == hi:
            continue
        text = str(np.datetime64(int(days[lo]) * _TICK, "ns").astype("M8[D]")).replace("-", "")
        jobs.append((text, str(folder / f".quotes_{text}.journal.{os.getpid()}.part"),
                     str(folder / f"quotes_{text}.journal"), lo, hi))

    def write(job):
        text, temporary, _, lo, hi = job
        _ctpsim.WriteJournal(temporary, text, keep[lo:hi], t.receive_time, t.exchange_time,
                             t.numbers, t.ids)

    pool = ThreadPoolExecutor(max_workers=2)
    try:
        for future in [pool.submit(write, job) for job in jobs]:
            future.result()
    except BaseException:
        pool.shutdown(wait=True, cancel_futures=True)
        for _, temporary, _, _, _ in jobs:
            try:
                os.remove(temporary)
            except FileNotFoundError:
                pass
        raise
    pool.shutdown()
    for _, temporary, final, _, _ in jobs:
        os.replace(temporary, final)
    return [final for _, _, final, _, _ in jobs]
