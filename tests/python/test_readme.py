"""Every Python example of README.md runs as written against the simulated front.

Each example runs in a fresh interpreter in a fresh folder (the cache examples share one, in
order). One that runs until Ctrl+C gets SIGINT once its log shows what it is for.
"""
import pathlib
import re
import signal
import subprocess
import sys
import time

from conftest import _environment

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"

# Per example, in README order: (folder, whether it runs until Ctrl+C, a pattern of the log
# message it is for; Ctrl+C comes once that message is in the log).
EXPECTED = [
    ("strategy", True, r"filled \+1 rb\d{4} at [\d.]+, Open"),
    ("cache", False, r"write \d+ instruments in cache file: contracts\.cache"),
    ("cache", False, r"load \d+ instruments from cache"),
]


def examples():
    return re.findall(r"^```python\n(.*?)^```", README.read_text(), re.M | re.S)


def log_messages(path):
    if not path.exists():
        return []
    return re.findall(r"^\d\d:\d\d:\d\d\.\d{6}, \w+\[ *\d+\], (.*)$", path.read_text(), re.M)


def run_example(code, folder, until_ctrl_c, pattern, timeout=60):
    folder.mkdir(exist_ok=True)
    log = folder / "orvalis.log"
    start = len(log_messages(log))
    p = subprocess.Popen([sys.executable, "-c", code], cwd=folder, env=_environment(None),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        if until_ctrl_c:
            deadline = time.monotonic() + timeout
            while not any(re.search(pattern, m) for m in log_messages(log)[start:]):
                assert p.poll() is None, p.communicate()
                assert time.monotonic() < deadline, f"no {pattern!r} within {timeout} s"
                time.sleep(0.05)
            p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=timeout)
    finally:
        if p.poll() is None:
            p.kill()
            p.communicate()
    assert p.returncode == 0, err
    messages = log_messages(log)[start:]
    assert any(re.search(pattern, m) for m in messages), messages
    assert messages[-1] == "========================= end ========================"
    assert not [m for m in messages if m.startswith(("Contract ", "Subscribe NULL"))], messages
    return messages


def test_every_python_example_of_the_readme_runs(tmp_path):
    found = examples()
    assert len(found) == len(EXPECTED), "a new README example needs its line in EXPECTED"
    for code, (folder, until_ctrl_c, pattern) in zip(found, EXPECTED):
        run_example(code, tmp_path / folder, until_ctrl_c, pattern)
