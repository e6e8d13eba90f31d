"""Import speed: a CTP tick CSV of --count rows through orvalis_replay.ImportTicks.

The file is generated first (40 contracts over 5 trading days, every snapshot in session, two
a second per contract, all of the vendor's depth fields as columns). Figures, each the best of
three runs: rows imported per second of wall time (reading, cleaning and writing the
journals) against the goal of 1 million, beside the reference measured in the same run on
the same file: pyarrow's bare read of the CSV (pyarrow.csv.read_csv, types inferred), which
the import cannot beat.

Usage: python bench/python_import.py [--count N] [--json PATH]
"""
import argparse
import json
import pathlib
import tempfile
import time

import numpy as np


def make_csv(path, count):
    import pyarrow as pa
    import pyarrow.csv as pc
    contracts, days = 40, ["20240603", "20240604", "20240605", "20240606", "20240607"]
    per_day = count // len(days)
    k = np.arange(per_day)
    step = k // contracts  # each contract's k-th snapshot of the day
    millis = 9 * 3600 * 1000 + step * 500
    seconds = millis // 1000
    def two(v):
        return np.char.zfill(v.astype(str), 2)

    update = np.char.add(np.char.add(np.char.add(two(seconds // 3600), ":"),
                                     np.char.add(two(seconds // 60 % 60), ":")),
                         two(seconds % 60))
    codes = np.array([f"rb{2401 + c}" for c in range(contracts)])[k % contracts]
    price = 3500.0 + (step % 17)
    columns = {"TradingDay": None, "InstrumentID": codes, "ExchangeID": np.full(per_day, "SHFE"),
               "ActionDay": None, "UpdateTime": update, "UpdateMillisec": millis % 1000,
               "LastPrice": price, "Volume": step, "Turnover": step * 35000.0,
               "OpenInterest": np.full(per_day, 100000.0)}
    for i in range(1, 6):
        columns[f"BidPrice{i}"] = price - i
        columns[f"BidVolume{i}"] = step % 50 + i
        columns[f"AskPrice{i}"] = price + i
        columns[f"AskVolume{i}"] = step % 40 + i
    columns["UpperLimitPrice"] = np.full(per_day, 3850.0)
    columns["LowerLimitPrice"] = np.full(per_day, 3150.0)
    with pc.CSVWriter(path, pa.schema([(n, pa.array(v[:1]).type if v is not None else pa.string())
                                       for n, v in columns.items()])) as w:
        for day in days:
            columns["TradingDay"] = columns["ActionDay"] = np.full(per_day, day)
            w.write_table(pa.table(columns))
    return per_day * len(days)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--json")
    args = parser.parse_args()
    import pyarrow.csv as pc

    from orvalis_replay import ImportTicks
    with tempfile.TemporaryDirectory() as folder:
        source = str(pathlib.Path(folder) / "ticks.csv")
        rows = make_csv(source, args.count)
        pc.read_csv(source)  # the file into the page cache for both
        # Best of three each, in turns: the machine is shared, and a figure taken while
        # something else ran says little.
        read = took = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            pc.read_csv(source)
            read = min(read, time.perf_counter() - start)
            start = time.perf_counter()
            journals = ImportTicks(source, str(pathlib.Path(folder) / "journals"))
            took = min(took, time.perf_counter() - start)
    assert journals.counts["written"] == rows, journals.counts
    rate, reference = rows / took, rows / read
    print(f"import of a {rows}-row CTP CSV into {len(journals)} journals: {took:.3f} s, "
          f"{rate / 1e6:.3f} M rows/s ({rate / 1e6:.3f} of the 1 M goal); pyarrow's bare read "
          f"of the same file: {read:.3f} s, {reference / 1e6:.3f} M rows/s "
          f"(import / read {took / read:.2f})", flush=True)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"figures": [
            {"source": "python_import", "name": "import_rows_per_s", "value": rate, "unit": "/s",
             "reference": "pyarrow_read_rows_per_s", "reference_value": reference}]}))


if __name__ == "__main__":
    main()
