"""One trading session in a process of its own: the demo strategy until the session's close.

Start it shortly before a session opens (the day session at 08:40, the night session at 20:40,
Beijing time, whatever the machine's zone); it trades until the session's close (15:20 for the
day session, 02:40 for the night session) and then ends itself, as Ctrl+C would. Started
between sessions it does nothing. A close may also be given, as HH:MM or HH:MM:SS:

    python examples/session.py
    python examples/session.py 11:30

Exit status 0: it ran to the close, or there was no session to run. Anything else: it ended
early, because the trading front dropped (Run returned) or came back on a new trading day (Run
raised). A scheduler that then starts a fresh process keeps the session going (README, "Day
after day").
"""
import signal
import sys
from datetime import timedelta

import _orvalis as ov

import demo


def session_close(now, given=None):
    """The close of the session that `now` (Beijing time) falls in, or None between sessions."""
    if given:
        hour, minute, second = (list(map(int, given.split(":"))) + [0])[:3]
        close = now.replace(hour=hour, minute=minute, second=second, microsecond=0)
        return close if close > now else close + timedelta(days=1)
    if 8 <= now.hour < 16:
        return now.replace(hour=15, minute=20, second=0, microsecond=0)
    if now.hour >= 20 or now.hour < 3:
        day = now + timedelta(days=1) if now.hour >= 20 else now
        return day.replace(hour=2, minute=40, second=0, microsecond=0)
    return None


class Session(demo.Momentum):
    def __init__(self, codes, close):
        super().__init__(codes)
        self.close = close

    def OnStart(self):
        ov.logi(f"session: trading day {ov.TradingDay()}, until {self.close:%H:%M:%S}")
        left = max(0, int((self.close - ov.Now()).total_seconds() * 1000))
        self.DelayTask(left, lambda: signal.raise_signal(signal.SIGINT))
        self.DelayTask(2000, self.log_positions_every_2s)


def main():
    close = session_close(ov.Now(), sys.argv[1] if len(sys.argv) > 1 else None)
    if close is None or close <= ov.Now():
        print("no trading session now", flush=True)
        return 0
    ov.InitEngine(demo.CONFIG)
    ov.Run(Session(demo.CODES or demo.nearest_months(demo.PRODUCTS), close))
    return 0 if ov.Now() >= close else 1


if __name__ == "__main__":
    sys.exit(main())
