"""The report of a replay: per contract its fills, position and profit, as text or a picture.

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

    @property
    def Total(self) -> float:
        return self.Realised + self.Open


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


def _fill_time(t, received=None) -> np.datetime64:
    if received is not None:
        if hasattr(received, "tzinfo"):  # a datetime such as Now() gives
            received = received.replace(tzinfo=None)
        return np.datetime64(received, "ms")
    d, s = t.TradeDate, t.TradeTime
    return np.datetime64(f"{d[:4]}-{d[4:6]}-{d[6:8]}T{s}", "ms")


def BuildReport(journals: list[str], trades=None, received=None) -> dict[str, ContractReport]:
    """The report of a replay of `journals`: per contract its fills (from the simulated front,
    or `trades` when given), end position, realised and open profit at the last recorded price.

    A fill's time is the front's TradeTime, whole seconds; `received`, one time per trade in
    the same order (Now() taken in OnTrade: history's clock during a replay), gives each fill
    the time the engine received it, to the millisecond.
    """
    trades = list(_ctpsim.GetTrades() if trades is None else trades)
    if received is not None and len(received) != len(trades):
        raise ValueError(f"BuildReport: {len(received)} received times for {len(trades)} "
                         "trades; give one per trade, in order")
    multipliers = {i.InstrumentID: i.VolumeMultiple for i in _ctpsim.GetInstruments()}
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
    for code, r in report.items():
        _mark(r, last.get(code, float("nan")))
    return report


def FormatReport(report: dict[str, ContractReport]) -> str:
    """The report as a text table, one line per contract and a total."""
    lines = [f"{'contract':<10}{'fills':>6}{'position':>10}{'last':>12}"
             f"{'realised':>14}{'open':>14}{'total':>14}"]
    total = 0.0
    for code in sorted(report):
        r = report[code]
        total += r.Total
        lines.append(f"{code:<10}{len(r.Fills):>6}{r.Position:>+10}{r.LastPrice:>12.6g}"
                     f"{r.Realised:>14.2f}{r.Open:>14.2f}{r.Total:>14.2f}")
    lines.append(f"{'total':<10}{'':>6}{'':>10}{'':>12}{'':>14}{'':>14}{total:>14.2f}")
    return "\n".join(lines)


def PlotReport(report: dict[str, ContractReport], journals: list[str], png: str) -> str:
    """Draws each contract's recorded price with its fills marked (bought ^, sold v), its
    position and its profit (realised + open) over time, into the PNG file `png`.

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
    fig.tight_layout()
    return fig
