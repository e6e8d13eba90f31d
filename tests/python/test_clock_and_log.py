"""The module's clock and log functions, as a Python user sees them."""
import datetime
import re
import subprocess
import sys
import textwrap

import pytest

import _orvalis as ov


def run_python(code, **env):
    """Runs `code` in a fresh interpreter; returns (stdout, stderr)."""
    import os

    full_env = dict(os.environ, **env)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          env=full_env, timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode(), done.stderr.decode()


def test_module_docstring():
    assert ov.__doc__ == "Orvalis Python bindings"


UTC = datetime.timezone.utc
ZONES = ["UTC", "Asia/Shanghai", "Australia/Sydney", "America/New_York", "Europe/London"]
# Instants (UTC) in and out of daylight saving north and south, one that changes the Beijing
# date, and old ones from before the zones' present rules.
INSTANTS = {
    "january": datetime.datetime(2026, 1, 15, 3, 4, 5, tzinfo=UTC),
    "july": datetime.datetime(2026, 7, 15, 20, 30, 0, tzinfo=UTC),
    "leap day": datetime.datetime(2000, 2, 29, 16, 30, 0, tzinfo=UTC),
    "1950": datetime.datetime(1950, 7, 1, 4, 0, 0, tzinfo=UTC),
}
# What the zone's own rules say at the modern instants: proof that the zone is in effect.
OFFSETS = {
    ("UTC", "january"): "+0000", ("UTC", "july"): "+0000",
    ("Asia/Shanghai", "january"): "+0800", ("Asia/Shanghai", "july"): "+0800",
    ("Australia/Sydney", "january"): "+1100", ("Australia/Sydney", "july"): "+1000",
    ("America/New_York", "january"): "-0500", ("America/New_York", "july"): "-0400",
    ("Europe/London", "january"): "+0000", ("Europe/London", "july"): "+0100",
}


def beijing(nanoseconds):
    """The Beijing wall clock at a count of nanoseconds since the epoch, without any zone."""
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(hours=8)
            + datetime.timedelta(microseconds=nanoseconds // 1000))


@pytest.mark.parametrize("instant", INSTANTS)
@pytest.mark.parametrize("zone", ZONES)
def test_datetimes_show_beijing_wall_clock_in_any_zone_and_season(fake_clock, zone, instant):
    out, _ = run_python("""
        import time, _orvalis
        before = time.time_ns(); now = _orvalis.Now(); after = time.time_ns()
        print(before, after, now.isoformat(), time.strftime("%z", time.localtime(before // 10**9)),
              _orvalis.Order().SendTime.isoformat(), _orvalis.Quote().MarketTime.isoformat())
    """, TZ=zone, **fake_clock(INSTANTS[instant]))
    before, after, shown, offset, epoch_order, epoch_quote = out.split()
    if (zone, instant) in OFFSETS:
        assert offset == OFFSETS[zone, instant]
    shown = datetime.datetime.fromisoformat(shown)
    assert shown.tzinfo is None
    assert beijing(int(before)) <= shown <= beijing(int(after))
    assert abs(shown - beijing(int(before))) < datetime.timedelta(seconds=30)
    assert beijing(int(before)).date() == (INSTANTS[instant] + datetime.timedelta(hours=8)).date()
    # Tick 0 is Beijing midnight on 1970-01-01 (London was an hour ahead of UTC all that year).
    assert epoch_order == epoch_quote == "1970-01-01T00:00:00"


# Around 18:00 Beijing time, where the trading day turns, and over a weekend; the local date
# of each zone differs from the Beijing one at some of these instants.
TRADING_DAYS = [
    (datetime.datetime(2026, 12, 14, 9, 59, 0, tzinfo=UTC), "20261214"),  # Mon 17:59 Beijing
    (datetime.datetime(2026, 12, 14, 10, 0, 0, tzinfo=UTC), "20261215"),  # Mon 18:00
    (datetime.datetime(2026, 12, 18, 10, 30, 0, tzinfo=UTC), "20261221"),  # Fri 18:30
    (datetime.datetime(2026, 12, 20, 16, 30, 0, tzinfo=UTC), "20261221"),  # Mon 00:30
    (datetime.datetime(2026, 7, 1, 15, 0, 0, tzinfo=UTC), "20260702"),  # Wed 23:00, summer
]


@pytest.mark.parametrize("zone", ["UTC", "Asia/Shanghai", "America/New_York", "Australia/Sydney"])
def test_trading_day_follows_beijing_time_in_any_zone(fake_clock, zone):
    for when, expected in TRADING_DAYS:
        out, _ = run_python("import _orvalis; print(_orvalis.TradingDay())", TZ=zone,
                            **fake_clock(when))
        assert out.strip() == expected, when


def test_log_functions_write_at_their_levels_at_exit():
    # Without InitEngine the lines reach standard output at exit, under the default pattern.
    out, _ = run_python("""
        import _orvalis as ov
        ov.logi("plain text")
        ov.logw("中文 with {braces} and {}")
        ov.loge("error\\x00 after NUL is cut")
        ov.logd("never written")
        print("script done", flush=True)
    """)
    lines = out.splitlines()
    assert lines[0] == "script done"
    logged = lines[1:]
    assert len(logged) == 3
    assert re.fullmatch(r"\d\d:\d\d:\d\d\.\d{6} wrapper:285\s+INF\[\d+\s*\] plain text", logged[0])
    assert re.search(r"wrapper:286\s+WRN\[\d+\s*\] 中文 with \{braces\} and \{\}$", logged[1])
    assert logged[2].endswith("ERR[" + logged[2].split("ERR[")[1].split("]")[0] + "] error")
    assert "never written" not in out


def test_log_functions_take_any_text_and_refuse_what_is_not_unicode():
    # Latin-1 letters are text like any other and reach the log as UTF-8; a lone surrogate
    # has no UTF-8 form and is refused by the argument conversion, nothing logged.
    out, _ = run_python("""
        import _orvalis as ov
        print(ov.logi(b"\\xff\\xfe".decode("latin-1")))
        try:
            ov.logi("before \\udcff after")
        except TypeError:
            print("TypeError")
    """)
    lines = out.splitlines()
    assert lines[:2] == ["None", "TypeError"]
    assert len(lines) == 3 and lines[2].endswith("] ÿþ")
    assert "before" not in out


@pytest.mark.parametrize("fn", [ov.logi, ov.logw, ov.loge, ov.logd])
def test_log_functions_refuse_non_text(fn):
    with pytest.raises(TypeError):
        fn(42)
    assert fn("text") is None
