"""Replay agrees with live: a session quoting at the best against the simulated front, run live
with recording on under a fill model, then replayed through the same strategy with the same
model, sends the same orders after the same quotes and gets the same fills."""
import json

import pytest

# Quotes one lot at the best bid and ask of rb2909 and re-quotes when the best moves (cancel
# first, the new order once the old one is finished). Live it records and stops after QUOTES
# quotes; replayed it runs to the journal's end. Prints its orders (the Volume of the quote it
# was sent after, size, price, whether it was sent) and fills (order number, size, price).
QUOTER = """
    import glob, json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world, stop
    LIVE, QUOTES, NAME, START = {live}, {quotes}, {name!r}, 30
    setup_world()
    MODEL = sim.FillModel(EntryLatencyUs=10_000, ResponseLatencyUs=5_000,
                          Queue=sim.QueueModel.RiskAverse)
    if not LIVE and NAME == "measured":
        MODEL = sim.FillModel(LatencyJournal=glob.glob("journals/*.latency")[0],
                              Queue=sim.QueueModel.RiskAverse)
    if LIVE:
        sim.SetShownSize(10)  # small queues: fills from the queue as well as from crossing
        sim.SetFillModel(MODEL)
        # Quotes 80 ms apart: the 15 ms round trip leaves room for a busy machine's delays.
        sim.SetAutoQuotes(True, 80)
        ov.InitEngine(config(RecordPath="journals", LogPath="live.log"))
    else:
        sim.StartReplay(sorted(glob.glob("journals/*.journal")), fills=MODEL)
        ov.InitEngine(config(LogPath=NAME + ".log"))

    class Quoter(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.c = ov.Contract("rb2909")
            self.Subscribe(self.c)
            self.live = {{"buy": None, "sell": None}}
            self.orders, self.fills, self.number = [], [], {{}}
            self.quotes = 0
        def OnQuote(self, q):
            self.quotes += 1
            if q.Volume < START:
                return
            self.requote("buy", 1, q.BidPrice1, q)
            self.requote("sell", -1, q.AskPrice1, q)
            if LIVE and self.quotes == QUOTES:
                stop()
        def requote(self, side, size, price, q):
            o = self.live[side]
            if o is not None and not o.Terminated():
                if o.Price != price and not o.Canceling:
                    self.Cancel(o)
                return
            o = self.Insert(ov.NewOrder(self.c, size, price))
            self.live[side] = o
            # Refused before sending (it would trade with our own order): noted all the same.
            if o is not None:
                self.number[o.Ref] = len(self.orders)
            self.orders.append([q.Volume, size, price, o is not None])
        def OnTrade(self, t, o):
            self.fills.append([self.number[o.Ref], t.Size, t.Price])

    s = Quoter()
    ov.Run(s)
    json.dump({{"orders": s.orders, "fills": s.fills}}, open(NAME + ".json", "w"))
    print(json.dumps({{"orders": s.orders, "fills": s.fills}}))
"""


def _json(out):
    return json.loads(out.strip().splitlines()[-1])


def _by_order(record):
    """Each order, keyed by the quote it followed, its size, price and whether it was sent,
    with its fills: one slip of timing then shows as that order alone, not as every later
    one."""
    fills = {}
    for number, size, price in record["fills"]:
        fills.setdefault(number, []).append([size, price])
    return {tuple(o): fills.get(i, []) for i, o in enumerate(record["orders"])}


@pytest.mark.slow
def test_a_replay_of_a_live_session_makes_the_same_orders_and_fills(run, capsys):
    live = _json(run(QUOTER.format(live=True, quotes=150, name="live")).out)
    replay = _json(run(QUOTER.format(live=False, quotes=0, name="measured")).out)
    _json(run(QUOTER.format(live=False, quotes=0, name="constant")).out)
    # Live stopped at its last quote; the journal may hold a few snapshots more, and the
    # orders of the last quotes could not reach the exchange before the stop: those of the
    # last three quotes (about 20 lots of volume each) are left out.
    last = live["orders"][-1][0]
    ours, theirs = _by_order(live), _by_order(replay)
    compared = [key for key in ours if key[0] < last - 3 * 20]
    differ = [(key, ours[key], theirs.get(key)) for key in compared
              if theirs.get(key) != ours[key]]
    ratio = 1 - len(differ) / len(compared)
    with capsys.disabled():
        print(f"\nreplay agrees with live on {len(compared) - len(differ)} of {len(compared)} "
              f"orders ({ratio:.1%}), {len(live['fills'])} live fills; differing: {differ}")
    assert len(compared) > 100 and len(live["fills"]) > 20
    assert ratio >= 0.99, differ
