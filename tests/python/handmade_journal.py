"""Quote journals made by hand, as the README lays out the format: a 64-byte header, then per
snapshot its receive stamp (100 ns ticks, Beijing time) and the vendor's 584-byte record."""
import struct

import numpy as np


def _text(n):
    return f"S{n}"


_FIELDS = [("TradingDay", _text(9)), ("reserve1", _text(31)), ("ExchangeID", _text(9)),
           ("reserve2", _text(31))]
_FIELDS += [(name, "<f8") for name in ("LastPrice", "PreSettlementPrice", "PreClosePrice",
                                       "PreOpenInterest", "OpenPrice", "HighestPrice",
                                       "LowestPrice")]
_FIELDS += [("Volume", "<i4")]
_FIELDS += [(name, "<f8") for name in ("Turnover", "OpenInterest", "ClosePrice",
                                       "SettlementPrice", "UpperLimitPrice", "LowerLimitPrice",
                                       "PreDelta", "CurrDelta")]
_FIELDS += [("UpdateTime", _text(9)), ("UpdateMillisec", "<i4")]
for _k in range(1, 6):
    _FIELDS += [(f"BidPrice{_k}", "<f8"), (f"BidVolume{_k}", "<i4"), (f"AskPrice{_k}", "<f8"),
                (f"AskVolume{_k}", "<i4")]
_FIELDS += [("AveragePrice", "<f8"), ("ActionDay", _text(9)), ("InstrumentID", _text(81)),
            ("ExchangeInstID", _text(81)), ("BandingUpperPrice", "<f8"),
            ("BandingLowerPrice", "<f8")]
SNAPSHOT = np.dtype(_FIELDS, align=True)  # the vendor's C layout
RECORD = np.dtype([("ReceiveTime", "<i8"), ("Snapshot", SNAPSHOT)])
assert SNAPSHOT.itemsize == 584 and RECORD.itemsize == 592


def write_journal(path, day, code, exchange, prices, start="09:00:00", step_ms=500, book=1):
    """One snapshot of `code` per price, `step_ms` apart from `start` on trading day `day`
    (yyyyMMdd), with a book one tick (1.0) wide around it, `book` lots a side."""
    first = np.datetime64(f"{day[:4]}-{day[4:6]}-{day[6:]}T{start}", "ms")
    records = np.zeros(len(prices), RECORD)
    for k, price in enumerate(prices):
        when = first + np.timedelta64(k * step_ms, "ms")
        r = records[k]
        r["ReceiveTime"] = when.astype("datetime64[ns]").astype(np.int64) // 100
        s = r["Snapshot"]
        s["TradingDay"] = s["ActionDay"] = day.encode()
        s["ExchangeID"], s["InstrumentID"] = exchange.encode(), code.encode()
        s["UpdateTime"] = str(when.astype("datetime64[s]"))[11:].encode()
        s["UpdateMillisec"] = int(when.astype(np.int64) % 1000)
        s["LastPrice"], s["Volume"] = price, k + 1
        s["BidPrice1"], s["AskPrice1"] = price - 1.0, price
        s["BidVolume1"] = s["AskVolume1"] = book
        s["UpperLimitPrice"], s["LowerLimitPrice"] = price * 1.5, price * 0.5
    with open(path, "wb") as f:
        f.write(struct.pack("<8s4I9s31x", b"ORVJRNL\0", 1, 64, 592, 584, day.encode() + b"\0"))
        f.write(records.tobytes())
    return path
