"""ImportTicks: tick files in the vendor's and vn.py's layouts into journals, cleaned by the
shared trading calendar. Runs in this process: the importer needs no engine."""
import math
import os

import numpy as np
import pytest

pa = pytest.importorskip("pyarrow", reason="pyarrow not installed: ImportTicks is not tested")
import pyarrow.parquet as pq  # noqa: E402

import _ctpsim  # noqa: E402
from orvalis_replay import ImportTicks  # noqa: E402
from orvalis_replay import importer  # noqa: E402
from orvalis_replay.__main__ import main  # noqa: E402

CTP_HEADER = ("InstrumentID,ExchangeID,TradingDay,ActionDay,UpdateTime,UpdateMillisec,LastPrice,"
              "Volume,Turnover,OpenInterest,BidPrice1,BidVolume1,AskPrice1,AskVolume1,"
              "UpperLimitPrice,LowerLimitPrice")
# DCE's soybean meal over a Friday night and the Monday after it (trading days 20240603 and
# 20240604), with SHFE rebar and a CFFEX index future whose exchange the file leaves out.
CTP_ROWS = [
    "m2409,DCE,20240603,20240603,15:00:00,0,3000,5,1,9,2999,1,3001,1,3300,2700",  # stale
    "m2409,DCE,20240603,20240603,20:58:00,0,3000,6,1,9,2999,1,3001,1,3300,2700",  # auction
    "m2409,DCE,20240603,20240603,21:00:00,500,3001,7,1,9,2999,1,3001,1,3300,2700",
    "m2409,DCE,20240603,20240603,23:00:00,0,3002,8,1,9,2999,1,3001,1,3300,2700",  # closing
    "m2409,DCE,20240603,20240603,23:00:01,0,3002,8,1,9,2999,1,3001,1,3300,2700",  # off
    "m2409,DCE,20240603,20240603,09:00:00,500,3003,9,1,9,2999,1,3001,1,3300,2700",
    "m2409,DCE,20240603,20240603,10:20:00,0,3003,9,1,9,2999,1,3001,1,3300,2700",  # break
    "rb2410,SHFE,20240603,20240603,09:00:01,0,3500,3,1,9,3499,2,3501,2,3800,3200",
    "IF2406,,20240603,20240603,09:20:00,0,3600,0,0,9,3599,1,3601,1,3900,3300",  # off
    "IF2406,,20240603,20240603,09:30:00,0,3601,1,1,9,3599,1,3601,1,3900,3300",
    "m2409,DCE,20240604,20240604,21:30:00,0,3004,10,1,9,2999,1,3001,1,3300,2700",
]
CTP_COUNTS = {"rows": 11, "written": 6, "off_session": 3, "auction": 1, "stale": 1,
              "action_day_fixed": 5}
# (journal day, code, exchange time, last price) in journal order.
CTP_JOURNALS = {
    "20240603": [("m2409", "2024-05-31T21:00:00.500", 3001),
                 ("m2409", "2024-05-31T23:00:00", 3002),
                 ("m2409", "2024-06-03T09:00:00.500", 3003),
                 ("rb2410", "2024-06-03T09:00:01", 3500),
                 ("IF2406", "2024-06-03T09:30:00", 3601)],
    "20240604": [("m2409", "2024-06-03T21:30:00", 3004)],
}

VNPY_HEADER = ("symbol,exchange,datetime,localtime,last_price,volume,turnover,open_interest,"
               "bid_price_1,bid_volume_1,ask_price_1,ask_volume_1")
# No limit prices, no levels 2 to 5: those stay empty. vn.py writes a missing price as 0.
VNPY_ROWS = [
    # DCE's night stamp on the trading day's date; the local time tells the real one.
    "m2409,DCE,2024-06-03 21:00:00.500,2024-05-31 21:00:00.520,3001,7,1,9,2999,1,0,0",
    "m2409,DCE,2024-06-03 09:00:00.500,2024-06-03 09:00:00.530,3003,9,1,9,2999,1,3004,2",
    "m2409,DCE,2024-06-03 12:00:00,2024-06-03 12:00:00.010,3003,9,1,9,2999,1,3004,2",  # break
    "ag2408,SHFE,2024-06-03 08:57:00,2024-06-03 08:57:00.020,7000,0,0,9,6999,1,7001,1",  # auction
    "ag2408,SHFE,2024-06-04 01:30:00,2024-06-04 01:30:00.100,7002,4,1,9,7001,1,7003,1",
]
VNPY_COUNTS = {"rows": 5, "written": 3, "off_session": 1, "auction": 1, "stale": 0,
               "action_day_fixed": 1}
VNPY_JOURNALS = {
    "20240603": [("m2409", "2024-05-31T21:00:00.500", 3001),
                 ("m2409", "2024-06-03T09:00:00.500", 3003)],
    "20240604": [("ag2408", "2024-06-04T01:30:00", 7002)],
}


def write_csv(path, header, rows):
    path.write_text("\n".join([header, *rows]) + "\n")
    return path


def vnpy_parquet(path):
    """The vn.py rows as a Parquet file, the times as timestamps."""
    table = pa.csv.read_csv(write_csv(path.with_suffix(".csv"), VNPY_HEADER, VNPY_ROWS))
    os.remove(path.with_suffix(".csv"))
    assert pa.types.is_timestamp(table.schema.field("datetime").type)
    pq.write_table(table, path)
    return path


def journal_rows(path):
    rows = _ctpsim.ReadJournal(path)
    return [(r["Code"].decode(), str(r["MarketTime"].astype("M8[ms]")).replace(".000", ""),
             r["Price"]) for r in rows]


@pytest.mark.parametrize("layout, make, counts, journals", [
    ("ctp", lambda p: write_csv(p / "ticks.csv", CTP_HEADER, CTP_ROWS), CTP_COUNTS, CTP_JOURNALS),
    ("vnpy", lambda p: write_csv(p / "ticks.csv", VNPY_HEADER, VNPY_ROWS), VNPY_COUNTS,
     VNPY_JOURNALS),
    ("vnpy", lambda p: vnpy_parquet(p / "ticks.parquet"), VNPY_COUNTS, VNPY_JOURNALS),
], ids=["ctp-csv", "vnpy-csv", "vnpy-parquet"])
@pytest.mark.parametrize("format", ["auto", "named"])
def test_import_cleans_and_splits_by_trading_day(tmp_path, layout, make, counts, journals, format):
    source = make(tmp_path)
    out = tmp_path / "journals"
    paths = ImportTicks(source, out, format=layout if format == "named" else "auto")
    assert paths == [str(out / f"quotes_{day}.journal") for day in journals]
    assert paths.counts == counts
    for path, (day, expected) in zip(paths, journals.items()):
        assert journal_rows(path) == [(c, t, p) for c, t, p in expected], day
    assert sorted(os.listdir(out)) == [f"quotes_{day}.journal" for day in journals]


def test_import_fields(tmp_path):
    """What the journal holds beside the prices: receive times, empty optional columns, the
    exchange's stamp rewritten from the calendar."""
    vnpy = ImportTicks(write_csv(tmp_path / "v.csv", VNPY_HEADER, VNPY_ROWS), tmp_path / "v")
    night = _ctpsim.ReadJournal(vnpy[0])[0]
    assert str(night["ReceiveTime"]) == "2024-05-31T21:00:00.520000000"  # the local time
    assert math.isnan(night["AskPrice1"]) and night["AskSize1"] == 0  # vn.py's 0 price
    assert math.isnan(night["UpperLimitPrice"]) and math.isnan(night["LowerLimitPrice"])
    ctp = ImportTicks(write_csv(tmp_path / "c.csv", CTP_HEADER, CTP_ROWS), tmp_path / "c")
    first = _ctpsim.ReadJournal(ctp[0])[0]
    assert str(first["ReceiveTime"]) == "2024-05-31T21:00:00.500000000"  # exchange time
    assert (first["BidPrice1"], first["BidSize1"], first["OpenInterest"]) == (2999, 1, 9)
    # The record itself carries the corrected ActionDay (replays read the vendor's record).
    raw = open(ctp[0], "rb").read()
    assert b"20240531" in raw[64:64 + 592] and b"20240603" in raw[64:64 + 592]


def test_parquet_and_csv_give_the_same_journals(tmp_path):
    a = ImportTicks(write_csv(tmp_path / "v.csv", VNPY_HEADER, VNPY_ROWS), tmp_path / "a")
    b = ImportTicks(vnpy_parquet(tmp_path / "v.parquet"), tmp_path / "b")
    assert [open(p, "rb").read() for p in a] == [open(p, "rb").read() for p in b]


def test_files_are_merged_and_holidays_close_the_night(tmp_path):
    # Two files of one day, given as a folder; with 20240603 a holiday the Friday night and
    # the Monday are off, and the Monday night belongs to Tuesday with no night before it.
    folder = tmp_path / "in"
    folder.mkdir()
    write_csv(folder / "a.csv", CTP_HEADER, CTP_ROWS[:6])
    write_csv(folder / "b.csv", CTP_HEADER, CTP_ROWS[6:])
    merged = ImportTicks(folder, tmp_path / "m")
    assert merged.counts == CTP_COUNTS
    holiday = ImportTicks(folder, tmp_path / "h", holidays=["20240603"])
    assert holiday.counts["written"] == 0 and list(holiday) == []


BAD = [
    ("ctp", 2, "LastPrice", lambda r: r.replace(",3000,6,", ",x,6,", 1), "'x'"),
    ("ctp", 3, "UpdateMillisec", lambda r: r.replace(",500,", ",1500,", 1), "1500"),
    ("ctp", 1, "TradingDay", lambda r: r.replace("20240603", "20241332", 1), "20241332"),
    ("ctp", 3, "UpdateTime", lambda r: r.replace("21:00:00", "25:00:00", 1), "25:00:00"),
    ("ctp", 3, "Volume", lambda r: r.replace(",3001,7,", ",3001,-7,", 1), "-7"),
    ("vnpy", 2, "datetime", lambda r: r.replace("2024-06-03 09:00:00.500", "noon", 1), "noon"),
    ("ctp", 2, "", lambda r: r.rsplit(",", 3)[0], "columns expected"),
]


@pytest.mark.parametrize("layout, row, column, spoil, shown", BAD,
                         ids=[f"{b[0]}-{b[2] or 'short'}" for b in BAD])
def test_a_bad_row_fails_naming_file_row_and_column(tmp_path, layout, row, column, spoil, shown):
    header, rows = (CTP_HEADER, CTP_ROWS[:4]) if layout == "ctp" else (VNPY_HEADER, VNPY_ROWS)
    # The spoiled row is the given one: later rows are fine.
    rows = [spoil(r) if i == row - 1 else r for i, r in enumerate(rows)]
    source = write_csv(tmp_path / "bad.csv", header, rows)
    with pytest.raises(ValueError) as e:
        ImportTicks(source, tmp_path / "out")
    text = str(e.value)
    assert str(source) in text and f"row {row}" in text and shown in text, text
    if column:
        assert f"column {column}" in text, text
    assert not (tmp_path / "out").exists() or os.listdir(tmp_path / "out") == []


def test_unknown_layout_and_format(tmp_path):
    source = write_csv(tmp_path / "x.csv", "a,b", ["1,2"])
    with pytest.raises(ValueError, match="neither a CTP layout.*'a', 'b'"):
        ImportTicks(source, tmp_path / "out")
    ctp = write_csv(tmp_path / "c.csv", CTP_HEADER, CTP_ROWS)
    with pytest.raises(ValueError, match="no column symbol, exchange, datetime"):
        ImportTicks(ctp, tmp_path / "out", format="vnpy")
    with pytest.raises(ValueError, match="format must be"):
        ImportTicks(ctp, tmp_path / "out", format="csv")


def test_a_failed_write_leaves_no_journal(tmp_path, monkeypatch):
    out = tmp_path / "out"
    out.mkdir()
    (out / "quotes_20240603.journal").write_bytes(b"earlier")
    real, calls = _ctpsim.WriteJournal, []

    def second_fails(path, *args):
        calls.append(path)
        if len(calls) == 2:
            real(path, *args)  # a partial file exists when the failure comes
            raise OSError("disk full")
        real(path, *args)

    monkeypatch.setattr(importer._ctpsim, "WriteJournal", second_fails)
    with pytest.raises(OSError, match="disk full"):
        ImportTicks(write_csv(tmp_path / "c.csv", CTP_HEADER, CTP_ROWS), out)
    assert len(calls) == 2
    assert os.listdir(out) == ["quotes_20240603.journal"]
    assert (out / "quotes_20240603.journal").read_bytes() == b"earlier"


def test_command_line(tmp_path, capsys):
    source = write_csv(tmp_path / "c.csv", CTP_HEADER, CTP_ROWS)
    assert main(["import", str(source), str(tmp_path / "out")]) == 0
    out = capsys.readouterr().out.splitlines()
    assert out[:2] == [str(tmp_path / "out" / f"quotes_{d}.journal") for d in CTP_JOURNALS]
    assert out[2] == ("6 of 11 rows written to 2 journals; dropped 3 off-session, 1 auction, "
                      "1 stale; 5 exchange dates fixed")
    assert main(["import", str(tmp_path / "missing.csv"), str(tmp_path / "out")]) == 1
    assert "missing.csv does not exist" in capsys.readouterr().err


def test_calendar_from_python():
    """The calendar the importer uses is the engine's and the simulator's: spot checks of
    the rules the importer leans on."""
    cal = _ctpsim.TradingCalendar([f"2024100{d}" for d in range(1, 8)])

    def tp(text):
        return np.datetime64(text, "ns").astype(np.int64) // 100

    cases = [  # (exchange, code, time, 0 session / 1 auction / 2 off)
        ("SHFE", "cu2409", "2024-06-04T00:59:59", 0), ("SHFE", "cu2409", "2024-06-04T01:00:01", 2),
        ("INE", "sc2409", "2024-06-04T02:29:00", 0), ("DCE", "jd2409", "2024-06-03T21:30", 2),
        ("CFFEX", "T2409", "2024-06-03T15:10", 0), ("CFFEX", "IF2406", "2024-06-03T15:10", 2),
        ("", "IF2406", "2024-06-03T09:27", 1), ("GFEX", "si2409", "2024-06-03T21:30", 2),
        ("SHFE", "rb2410", "2024-09-30T21:30", 2),  # no night before a holiday
        ("SHFE", "rb2410", "2024-06-08T09:30", 2),  # Saturday
    ]
    kinds = cal.QuoteTimes([(e, c) for e, c, _, _ in cases], np.arange(len(cases), dtype=np.int32),
                           np.array([tp(t) for _, _, t, _ in cases], np.int64))
    assert kinds.tolist() == [k for *_, k in cases]
    days = cal.TradingDays(np.array([tp("2024-06-07T21:00"), tp("2024-09-30T20:00")], np.int64))
    assert (days * 100).astype("M8[ns]").astype("M8[D]").astype(str).tolist() == [
        "2024-06-10", "2024-10-08"]
    with pytest.raises(ValueError, match="'20240230' is not a date"):
        _ctpsim.TradingCalendar(["20240230"])
