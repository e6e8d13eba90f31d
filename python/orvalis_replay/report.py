"""The report of a replay: per contract its fills, position and profit, and what a trader
reads to judge the fills (the fill model, the fill ratio of passive orders, their waiting in
the queue, slippage against the mid at decision time), as text or a picture.

Works on what the simulated front replayed (_ctpsim.StartReplay) and the journals it read.
matplotlib (PlotReport) is optional and asked for only by the function that needs it.
"""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

import _ctpsim


@dataclass
class Fill:
    Time: np.datetime64  # Beijing time, to the millisecond when known (BuildReport's received)
    Size: int  # signed: positive bought
    Price: float


@dataclass
class ContractReport:
    """One contract's fills and results, in money (price x lots x multiplier)."""

    Code: str
    Multiplier: int
    Fills: list = field(default_factory=list)
    Position: int = 0  # signed net lots at the end
    AveragePrice: float = 0.0  # of the open position
    LastPrice: float = float("nan")
    Realised: float = 0.0
    Open: float = 0.0
    FillModel: str = ""  # the replay's fill model, as its repr
    # Passive orders: day orders that did not cross the book at decision time, so rested.
    PassiveOrders: int = 0
    PassiveFilled: int = 0  # of them, those that got any fill
    QueueWaits: list = field(default_factory=list)  # seconds, acceptance to first fill
    # Per fill of an order with a decision book: (ticks, money) paid against its mid,
    # positive when the fill was worse for the trader than the mid.
    Slippage: list = field(default_factory=list)

    @property
    def Total(self) -> float:
        return self.Realised + self.Open

    @property
    def FillRatio(self) -> float:
        return self.PassiveFilled / self.PassiveOrders if self.PassiveOrders else float("nan")

    def QueueWait(self, q: float) -> float:
        """The `q` quantile (0.5: median) of the queue waits in seconds; NaN without any."""
        return float(np.quantile(self.QueueWaits, q)) if self.QueueWaits else float("nan")

    @property
    def SlippageTicks(self) -> float:
        """Mean slippage per fill, in ticks; NaN without fills."""
        return float(np.mean([t for t, _ in self.Slippage])) if self.Slippage else float("nan")

    @property
    def SlippageMoney(self) -> float:
        """Slippage of all fills, in money."""
        return float(sum(m for _, m in self.Slippage))


def _apply(r: ContractReport, size: int, price: float) -> None:
    """Average-cost bookkeeping of one fill: closing lots realise against the average price."""
    pos = r.Position
    if pos == 0 or (pos > 0) == (size > 0):
        r.AveragePrice = (r.AveragePrice * abs(pos) + price * abs(size)) / (abs(pos) + abs(size))
        r.Position = pos + size
        return
    closed = min(abs(size), abs(pos))
    r.Realised += (price - r.AveragePrice) * closed * (1 if pos > 0 else -1) * r.Multiplier
    r.Position = pos + size
    if r.Position == 0:
        r.AveragePrice = 0.0
    elif (r.Position > 0) != (pos > 0):
        r.AveragePrice = price  # turned over: the rest opens at this price


def _mark(r: ContractReport, last: float) -> None:
    """The open position valued at `last` (no last price: no open profit)."""
    r.LastPrice = last
    r.Open = 0.0
    if r.Position != 0 and not np.isnan(last):
        r.Open = (last - r.AveragePrice) * r.Position * r.Multiplier


def _stamp(d: str, s: str) -> np.datetime64:
    return np.datetime64(f"{d[:4]}-{d[4:6]}-{d[6:8]}T{s}", "s")


def _fill_time(t, received=None) -> np.datetime64:
    if received is not None:
        if hasattr(received, "tzinfo"):  # a datetime such as Now() gives
            received = received.replace(tzinfo=None)
        return np.datetime64(received, "ms")
    return np.datetime64(_stamp(t.TradeDate, t.TradeTime), "ms")


def DescribeFillModel(fills=None) -> str:
    """The fill model a replay used, as text: `fills` as given to StartReplay, or None for
    StartReplay's default."""
    if fills is None:
        model = getattr(_ctpsim, "FillModel", None)
        if model is None:
            return "best level crossing, no latency, no queue"
        fills = model()
    return repr(fills)


def _mid(bid: float, ask: float) -> float:
    # A missing side (NaN in a journal) or an empty one (DBL_MAX) leaves no mid.
    if np.isnan(bid) or np.isnan(ask) or bid >= 1e300 or ask >= 1e300:
        return float("nan")
    return (bid + ask) / 2


def _judge_fills(report, rows, orders, trades, ticks, entry_s, sends) -> None:
    """Adds each contract's passive orders, queue waits and slippage to `report`.

    An order's decision book is its contract's last snapshot received at or before its send
    time: `sends[Ref]` when given (the engine's Order.SendTime, exact), else the order
    record's InsertTime, which holds whole seconds: the book is then the last one of the
    second before, never one the strategy could not have seen. Acceptance is the send time
    plus the model's entry latency; a fill's time is its trade record's (whole seconds).
    """
    books = {}
    for code in np.unique(rows["Code"]):
        mine = rows[rows["Code"] == code]
        order = np.argsort(mine["ReceiveTime"], kind="stable")
        books[code.decode()] = mine[order]
    fills_of = {}
    for t in trades:
        fills_of.setdefault((t.ExchangeID, t.OrderSysID.strip()), []).append(t)
    for o in orders:
        key = (o.ExchangeID, o.OrderSysID.strip())
        if not key[1] or o.InstrumentID not in books:
            continue  # never reached the exchange, or no book of it replayed
        book = books[o.InstrumentID]
        ref = o.OrderRef.strip()
        sent = sends.get(int(ref)) if sends and ref.isdigit() else None
        if sent is None:
            sent = _stamp(o.InsertDate, o.InsertTime)
        sent = np.datetime64(sent, "ns")
        k = int(np.searchsorted(book["ReceiveTime"], sent, side="right")) - 1
        if k < 0:
            continue
        bid, ask = float(book["BidPrice1"][k]), float(book["AskPrice1"][k])
        buy = o.Direction == "0"
        r = report.setdefault(o.InstrumentID, ContractReport(o.InstrumentID, 1))
        fills = fills_of.get(key, [])
        crossing = o.LimitPrice >= ask if buy else o.LimitPrice <= bid
        if o.TimeCondition == "3" and not np.isnan(ask if buy else bid) and not crossing:
            r.PassiveOrders += 1
            if fills:
                r.PassiveFilled += 1
                accepted = sent + np.timedelta64(int(entry_s * 1e9), "ns")
                wait = (np.datetime64(_fill_time(fills[0]), "ns") - accepted) / np.timedelta64(1, "s")
                r.QueueWaits.append(max(float(wait), 0.0))
        mid = _mid(bid, ask)
        if np.isnan(mid):
            continue
        for t in fills:
            worse = (t.Price - mid) if buy else (mid - t.Price)
            r.Slippage.append((worse / ticks.get(o.InstrumentID, 1.0),
                               worse * t.Volume * r.Multiplier))


def BuildReport(journals: list[str], trades=None, orders=None, fills=None, sends=None,
                received=None) -> dict[str, ContractReport]:
    """The report of a replay of `journals`: per contract its fills (from the simulated front,
    or `trades` when given), end position, realised and open profit at the last recorded price,
    and how its orders fared: the fill ratio of passive orders (day orders that did not cross
    the book at decision time), their queue waiting time (acceptance to first fill) and the
    slippage of each fill against the mid of its order's decision book.

    `orders`: the order records (default: the simulated front's, _ctpsim.GetOrders()).
    `fills`: the FillModel the replay ran with (default: StartReplay's default); it is stated
    in the report, and its entry latency dates the acceptance. `sends`: {Order.Ref:
    Order.SendTime} of the engine's orders, for decision books to the microsecond; without it
    the order records' whole seconds are used. A fill's time is the front's TradeTime, whole
    seconds; `received`, one time per trade in the same order (Now() taken in OnTrade:
    history's clock during a replay), gives each fill the time the engine received it, to the
    millisecond.
    """
    trades = list(_ctpsim.GetTrades() if trades is None else trades)
    if received is not None and len(received) != len(trades):
        raise ValueError(f"BuildReport: {len(received)} received times for {len(trades)} "
                         "trades; give one per trade, in order")
    instruments = _ctpsim.GetInstruments()
    multipliers = {i.InstrumentID: i.VolumeMultiple for i in instruments}
    ticks = {i.InstrumentID: i.PriceTick for i in instruments}
    last = {}
    for path in journals:
        rows = _ctpsim.ReadJournal(path)
        for code in np.unique(rows["Code"]):
            prices = rows["Price"][rows["Code"] == code]
            prices = prices[~np.isnan(prices)]
            if len(prices):
                last[code.decode()] = float(prices[-1])
    report: dict[str, ContractReport] = {}
    for k, t in enumerate(trades):
        code = t.InstrumentID
        r = report.setdefault(code, ContractReport(code, multipliers.get(code, 1)))
        size = t.Volume if t.Direction == "0" else -t.Volume
        r.Fills.append(Fill(_fill_time(t, None if received is None else received[k]), size,
                            t.Price))
        _apply(r, size, t.Price)
    orders = _ctpsim.GetOrders() if orders is None else orders
    rows = np.concatenate([_ctpsim.ReadJournal(p) for p in journals]) if journals else None
    if rows is not None and len(rows):
        for o in orders:
            code = o.InstrumentID
            report.setdefault(code, ContractReport(code, multipliers.get(code, 1)))
        entry_s = getattr(fills, "EntryLatencyUs", 0) / 1e6 if fills is not None else 0.0
        _judge_fills(report, rows, orders, trades, ticks, entry_s, sends)
    model = DescribeFillModel(fills)
    for code, r in report.items():
        r.FillModel = model
        _mark(r, last.get(code, float("nan")))
    return report


def FormatReport(report: dict[str, ContractReport]) -> str:
    """The report as text: the fill model, a table of results with one line per contract and
    a total, and a table of how the fills went (passive orders filled of those sent and the
    ratio, the median and 90th percentile of their queue waits in seconds, the mean slippage
    per fill in ticks and all fills' slippage in money)."""
    models = sorted({r.FillModel for r in report.values() if r.FillModel})
    lines = [f"fill model: {', '.join(models) or 'not stated'}",
             f"{'contract':<10}{'fills':>6}{'position':>10}{'last':>12}"
             f"{'realised':>14}{'open':>14}{'total':>14}"]
    total = 0.0
    for code in sorted(report):
        r = report[code]
        total += r.Total
        lines.append(f"{code:<10}{len(r.Fills):>6}{r.Position:>+10}{r.LastPrice:>12.6g}"
                     f"{r.Realised:>14.2f}{r.Open:>14.2f}{r.Total:>14.2f}")
    lines.append(f"{'total':<10}{'':>6}{'':>10}{'':>12}{'':>14}{'':>14}{total:>14.2f}")
    lines.append(f"{'contract':<10}{'passive':>10}{'ratio':>7}{'wait p50':>10}{'wait p90':>10}"
                 f"{'slip ticks':>12}{'slip money':>14}")
    for code in sorted(report):
        r = report[code]
        passive = f"{r.PassiveFilled}/{r.PassiveOrders}"
        lines.append(f"{code:<10}{passive:>10}{r.FillRatio:>7.1%}{r.QueueWait(0.5):>10.2f}"
                     f"{r.QueueWait(0.9):>10.2f}{r.SlippageTicks:>12.2f}{r.SlippageMoney:>14.2f}")
    return "\n".join(lines)


def _figures_text(report: dict[str, ContractReport]) -> str:
    """The fill model and each contract's fill figures, for the picture's title."""
    models = sorted({r.FillModel for r in report.values() if r.FillModel})
    lines = [f"fill model: {', '.join(models) or 'not stated'}"]
    for code in sorted(report):
        r = report[code]
        lines.append(f"{code}: passive filled {r.PassiveFilled}/{r.PassiveOrders}, queue wait "
                     f"p50 {r.QueueWait(0.5):.2f} s p90 {r.QueueWait(0.9):.2f} s, slippage "
                     f"{r.SlippageTicks:.2f} ticks/fill, {r.SlippageMoney:.2f} in money")
    return "\n".join(lines)


def PlotReport(report: dict[str, ContractReport], journals: list[str], png: str) -> str:
    """Draws each contract's recorded price with its fills marked (bought ^, sold v), its
    position and its profit (realised + open) over time, into the PNG file `png`, under a
    title stating the fill model and each contract's fill figures.

    Needs matplotlib (pip install matplotlib); without it raises ImportError saying so.
    """
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("PlotReport needs matplotlib: pip install matplotlib") from e
    fig = _draw(report, journals)
    fig.savefig(png)
    plt.close(fig)
    return png


def _draw(report: dict[str, ContractReport], journals: list[str]):
    """PlotReport's figure: times on history's clock as HH:MM:SS, whole lots on the position
    axes."""
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    rows = np.concatenate([_ctpsim.ReadJournal(p) for p in journals])
    codes = sorted(report) or sorted({c.decode() for c in np.unique(rows["Code"])})
    fig, axes = plt.subplots(3, max(len(codes), 1), figsize=(6 * max(len(codes), 1), 9),
                             squeeze=False, sharex="col")
    for k, code in enumerate(codes):
        mine = rows[rows["Code"] == code.encode()]
        times, prices = mine["MarketTime"], mine["Price"]
        price_ax, pos_ax, pnl_ax = axes[0][k], axes[1][k], axes[2][k]
        price_ax.plot(times, prices, lw=0.8, color="grey")
        price_ax.set_title(code)
        price_ax.set_ylabel("price")
        r = report.get(code)
        fills = r.Fills if r else []
        for side, marker, colour in ((1, "^", "tab:red"), (-1, "v", "tab:green")):
            chosen = [f for f in fills if (f.Size > 0) == (side > 0)]
            if chosen:
                price_ax.scatter([f.Time for f in chosen], [f.Price for f in chosen],
                                 marker=marker, color=colour, zorder=3)
        # Position and profit at each recorded price, replaying the fills in time order.
        step = ContractReport(code, r.Multiplier if r else 1)
        position, profit, i = [], [], 0
        for t, p in zip(times, prices):
            while i < len(fills) and fills[i].Time <= t:
                _apply(step, fills[i].Size, fills[i].Price)
                i += 1
            position.append(step.Position)
            open_profit = 0.0 if np.isnan(p) else (p - step.AveragePrice) * step.Position
            profit.append(step.Realised + open_profit * step.Multiplier)
        pos_ax.step(times, position, where="post")
        pos_ax.set_ylabel("position")
        pos_ax.yaxis.set_major_locator(MaxNLocator(integer=True))
        pnl_ax.plot(times, profit)
        pnl_ax.set_ylabel("profit")
        for ax in (price_ax, pos_ax, pnl_ax):
            ax.xaxis.set_major_formatter(mdates.DateFormatter("%H:%M:%S"))
        pnl_ax.tick_params(axis="x", labelrotation=30)
    fig.suptitle(_figures_text(report), fontsize=9)
    fig.tight_layout()
    return fig
