"""The replay report's picture: fills where the engine received them, to the millisecond,
whole lots on the position axis, times as HH:MM:SS."""
import datetime
import re

import numpy as np
import pytest

import _ctpsim as sim
import orvalis_replay
from handmade_journal import write_journal


def _trade(direction, price, second):
    return sim.CThostFtdcTradeField(InstrumentID="rb2909", Direction=direction, Volume=1,
                                    Price=price, TradeDate="20260303", TradeTime=second)


def test_fills_at_the_millisecond_received_with_whole_lots_and_clock_times(tmp_path):
    pytest.importorskip("matplotlib", reason="matplotlib not installed: PlotReport not tested")
    journal = write_journal(str(tmp_path / "j.journal"), "20260303", "rb2909", "SHFE",
                            [3500.0 + k % 3 for k in range(12)], start="10:15:29",
                            step_ms=250)
    trades = [_trade("0", 3501.0, "10:15:30"), _trade("1", 3502.0, "10:15:30")]
    received = [datetime.datetime(2026, 3, 3, 10, 15, 30, 250_400),
                datetime.datetime(2026, 3, 3, 10, 15, 30, 750_000)]
    report = orvalis_replay.BuildReport([journal], trades, received=received)
    assert [f.Time for f in report["rb2909"].Fills] == [
        np.datetime64("2026-03-03T10:15:30.250"), np.datetime64("2026-03-03T10:15:30.750")]
    # Without them, the front's whole seconds.
    plain = orvalis_replay.BuildReport([journal], trades)
    assert [f.Time for f in plain["rb2909"].Fills] == [np.datetime64("2026-03-03T10:15:30")] * 2
    with pytest.raises(ValueError, match="1 received times for 2 trades"):
        orvalis_replay.BuildReport([journal], trades, received=received[:1])

    fig = orvalis_replay.report._draw(report, [journal])
    fig.canvas.draw()
    price_ax, pos_ax, pnl_ax = fig.axes
    import matplotlib.dates as mdates
    marked = [mdates.num2date(x).strftime("%H:%M:%S.%f")[:12]
              for c in price_ax.collections for x, _ in c.get_offsets()]
    assert marked == ["10:15:30.250", "10:15:30.750"]
    assert pos_ax.get_yticks().tolist() == [round(v) for v in pos_ax.get_yticks()]
    labels = [t.get_text() for t in pnl_ax.get_xticklabels() if t.get_text()]
    assert labels and all(re.fullmatch(r"\d\d:\d\d:\d\d", text) for text in labels), labels
