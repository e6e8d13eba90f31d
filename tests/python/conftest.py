"""Fixtures for the Python suite.

The engine is process-wide: InitEngine runs once per process, its stop flag is never cleared
and it takes over SIGINT. So every scenario that starts the engine runs as a script in a fresh
interpreter (the `run` fixture); the tests in this process only touch what needs no engine.
"""
import os
import pathlib
import subprocess
import sys
import textwrap
import time
from dataclasses import dataclass

import pytest

HERE = pathlib.Path(__file__).resolve().parent


@dataclass
class Finished:
    """What a scenario script left behind."""

    returncode: int
    out: str
    err: str
    log_path: pathlib.Path

    @property
    def log(self) -> str:
        """The engine log file, or "" when the script did not write one."""
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def __str__(self):
        return (f"returncode {self.returncode}\n--- stdout\n{self.out}\n--- stderr\n{self.err}"
                f"\n--- log\n{self.log}")


def _environment(extra):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(HERE), env.get("PYTHONPATH")]))
    env["PYTHONUNBUFFERED"] = "1"
    env.update(extra or {})
    return env


@pytest.fixture
def run(tmp_path):
    """run(script, timeout=60, ok=True, env=None) -> Finished.

    Runs the dedented script in a fresh interpreter, in tmp_path, with the helpers of
    scenario.py importable. The engine log of a scenario goes to tmp_path/engine.log
    (scenario.config() puts it there). With ok=True the script must exit 0.
    """

    def go(script, timeout=60, ok=True, env=None):
        done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], cwd=tmp_path,
                              env=_environment(env), capture_output=True, text=True,
                              timeout=timeout)
        result = Finished(done.returncode, done.stdout, done.stderr, tmp_path / "engine.log")
        if ok:
            assert done.returncode == 0, str(result)
            # Nothing the engine held (delay tasks, orders, callbacks) outlives Python.
            assert "nanobind: leaked" not in done.stderr, str(result)
        return result

    return go


@pytest.fixture(scope="session")
def fake_clock(tmp_path_factory):
    """fake_clock(when) -> env: puts a process's wall clock at `when` (a UTC datetime), for
    the `env` of run() or subprocess. Built once from fake_clock.c with the C compiler."""
    folder = tmp_path_factory.mktemp("fake_clock")
    library = folder / "fake_clock.so"
    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}  # a plain compiler
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-pthread", "-o", str(library),
                    str(HERE / "fake_clock.c"), "-ldl"], env=plain, check=True)

    def env(when):
        import datetime
        import time

        epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
        offset = (when - epoch) // datetime.timedelta(microseconds=1) * 1000 - time.time_ns()
        preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(library)]))
        return {"LD_PRELOAD": preload, "FAKE_CLOCK_OFFSET_NS": str(offset)}

    return env


@pytest.fixture
def start(tmp_path):
    """start(script) -> Popen: the script running in the background (for Ctrl+C tests)."""
    started = []

    def go(script, env=None):
        p = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)], cwd=tmp_path,
                             env=_environment(env), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        started.append(p)
        return p

    yield go
    for p in started:
        if p.poll() is None:
            p.kill()
            p.wait()


def read_line_until(stream, wanted, timeout):
    """Reads lines from `stream` until one contains `wanted`; returns the lines read."""
    deadline = time.monotonic() + timeout
    lines = []
    while time.monotonic() < deadline:
        line = stream.readline()
        if not line:
            break
        lines.append(line)
        if wanted in line:
            return lines
    raise AssertionError(f"no line with {wanted!r} within {timeout} s; got {lines!r}")
