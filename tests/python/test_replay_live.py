"""Replay agrees with live: a session quoting at the best against the simulated front, run live
with recording on under a fill model, then replayed through the same strategy with the latency
the live session recorded, sends the same orders after the same quotes and gets the same
fills."""
import json
import struct

import pytest

# Quotes one lot at the best bid and ask of rb2909 and re-quotes when the best moves (cancel
# first, the new order once the old one is finished, both from OnQuote). Live it records
# quotes and its orders' latency and stops after QUOTES quotes; replayed it runs to the
# journal's end under the recorded latency. It starts once START lots have traded: live, the
# first snapshot after subscribing is withheld from OnQuote while a replay hands the recorded
# one over, so both start on the same later quote. Prints its orders (the Volume of the quote
# it was sent after, size, price, whether it was sent) and fills (order number, size, price).
QUOTER = """
    import glob, json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world, stop
    LIVE, QUOTES, START = {live}, {quotes}, 30
    setup_world()
    if LIVE:
        sim.SetShownSize(10)  # small queues: fills from the queue as well as from crossing
        # Live, the exchange answers an order with the quote it meets, and the engine may get
        # that quote some ms after it was published: answers 20 ms later still come after
        # it, as in a replay, where an answer can only follow the quote it was made at.
        sim.SetFillModel(sim.FillModel(EntryLatencyUs=10_000, ResponseLatencyUs=20_000,
                                       Queue=sim.QueueModel.RiskAverse))
        # Quotes 80 ms apart: the replay's 50 ms each way (half of 80 + 20 ms measured) still
        # meets the next quote's book and answers before the one after, with room to spare.
        sim.SetAutoQuotes(True, 80)
        ov.InitEngine(config(RecordPath="journals", LogPath="live.log"))
    else:
        [latency] = glob.glob("journals/*.latency")
        sim.StartReplay(sorted(glob.glob("journals/*.journal")),
                        fills=sim.FillModel(LatencyJournal=latency,
                                            Queue=sim.QueueModel.RiskAverse))
        ov.InitEngine(config(LogPath="replay.log"))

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
    print(json.dumps({{"orders": s.orders, "fills": s.fills}}))
"""


def _json(out):
    return json.loads(out.strip().splitlines()[-1])


def _exchange_ms(path):
    """The ExchangeNs of each record of an order latency journal, in ms."""
    data = path.read_bytes()
    return [struct.unpack_from("<qqqq", data, at)[2] / 1e6 for at in range(64, len(data), 32)]


def _by_order(record):
    """Each order, keyed by the quote it followed, its size, price and whether it was sent,
    with its fills: one slip of timing then shows as that order alone, not as every later
    one."""
    fills = {}
    for number, size, price in record["fills"]:
        fills.setdefault(number, []).append([size, price])
    return {tuple(o): fills.get(i, []) for i, o in enumerate(record["orders"])}


@pytest.mark.slow
def test_a_replay_of_a_live_session_makes_the_same_orders_and_fills(run, tmp_path, capsys):
    live = _json(run(QUOTER.format(live=True, quotes=150)).out)
    # Every order sent live has its latency recorded, but those still unanswered at the stop
    # (one per side at most), and no acceptance beat the model's 30 ms round trip. Against
    # the simulated front it comes with the first quote after the arrival: about 80 + 20 ms.
    [journal] = tmp_path.glob("journals/orders_*.latency")
    recorded = _exchange_ms(journal)
    measured = [ms for ms in recorded if ms >= 0]  # -1: refused by the front
    sent = sum(o[3] for o in live["orders"])
    assert sent - 2 <= len(recorded) <= sent
    assert measured and all(ms >= 30 for ms in measured), recorded
    replay = _json(run(QUOTER.format(live=False, quotes=0)).out)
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
              f"orders ({ratio:.1%}), {len(live['fills'])} live fills, exchange round trip "
              f"{min(measured):.1f} to {max(measured):.1f} ms; differing: {differ}")
    assert len(compared) > 100 and len(live["fills"]) > 20
    assert ratio >= 0.99, differ
