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


@pytest.mark.parametrize("zone", ["UTC", "Asia/Shanghai", "America/New_York"])
def test_now_shows_beijing_wall_clock_in_any_zone(zone):
    out, _ = run_python("""
        import time, _orvalis
        before = time.time(); now = _orvalis.Now(); after = time.time()
        print(before, after, now.isoformat())
    """, TZ=zone)
    before, after, shown = out.split()
    shown = datetime.datetime.fromisoformat(shown)
    assert shown.tzinfo is None
    beijing = datetime.timezone(datetime.timedelta(hours=8))
    low = datetime.datetime.fromtimestamp(float(before), beijing).replace(tzinfo=None)
    high = datetime.datetime.fromtimestamp(float(after), beijing).replace(tzinfo=None)
    assert low - datetime.timedelta(microseconds=1) <= shown <= high


def test_trading_day_is_eight_digits_and_zone_independent():
    days = {run_python("import _orvalis; print(_orvalis.TradingDay())", TZ=z)[0].strip()
            for z in ("UTC", "Asia/Shanghai")}
    assert len(days) == 1
    assert re.fullmatch(r"\d{8}", ov.TradingDay())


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


@pytest.mark.parametrize("bad", [b"\xff\xfe".decode("latin-1"), "\udcff"])
def test_log_functions_survive_odd_text(bad):
    # Text that is not valid UTF-8 on the way in is refused or written, never a crash.
    try:
        assert ov.logi(bad) is None
    except (UnicodeError, TypeError):
        pass


@pytest.mark.parametrize("fn", [ov.logi, ov.logw, ov.loge, ov.logd])
def test_log_functions_refuse_non_text(fn):
    with pytest.raises(TypeError):
        fn(42)
    assert fn("text") is None
