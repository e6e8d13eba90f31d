"""examples/session.py, the one-session script of README's "Day after day": it runs to its
session's close and ends with status 0, and does nothing between sessions."""
import datetime
import pathlib
import subprocess
import sys

from conftest import _environment

SESSION = pathlib.Path(__file__).resolve().parents[2] / "examples" / "session.py"
BEIJING = datetime.timezone(datetime.timedelta(hours=8))


def run_session(env, tmp_path):
    return subprocess.run([sys.executable, str(SESSION)], cwd=tmp_path, env=_environment(env),
                          capture_output=True, text=True, timeout=60)


def test_session_trades_until_its_close_and_ends_with_status_0(fake_clock, tmp_path):
    # Two seconds before the day session's close.
    when = datetime.datetime(2026, 3, 4, 15, 19, 58, tzinfo=BEIJING)
    done = run_session(fake_clock(when.astimezone(datetime.timezone.utc)), tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert any(line.endswith("session: trading day 20260304, until 15:20:00") for line in lines)
    assert any(line.endswith("========================= end ========================")
               for line in lines)


def test_session_between_sessions_does_nothing(fake_clock, tmp_path):
    when = datetime.datetime(2026, 3, 4, 17, 0, tzinfo=BEIJING)
    done = run_session(fake_clock(when.astimezone(datetime.timezone.utc)), tmp_path)
    assert (done.returncode, done.stdout) == (0, "no trading session now\n"), done.stderr
