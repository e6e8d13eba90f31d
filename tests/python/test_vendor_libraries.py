"""The module over the vendor's real libraries, against local fronts that never answer.

These run only when _orvalis was built against the vendor's SDK and loads the vendor's own
libraries (scripts/test.sh runs them so); elsewhere they are skipped. Every front is on
127.0.0.1, every wait bounded.
"""
import hashlib
import pathlib
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time

import pytest

VENDOR_TRADER_SHA256 = "ad4da95953ea5d0f4ed28ac746462ddba1f3434d0df1727919ae0d97591b4085"

WHICH_LIBRARY = r"""
import _orvalis
for line in open("/proc/self/maps"):
    if line.rstrip().endswith("/libthosttraderapi_se.so"):
        print(line.split()[-1])
        break
"""


@pytest.fixture(scope="module")
def vendor_module():
    found = subprocess.run([sys.executable, "-c", WHICH_LIBRARY], capture_output=True, text=True,
                           timeout=60)
    path = found.stdout.strip()
    if not path or hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest() != VENDOR_TRADER_SHA256:
        pytest.skip("needs _orvalis built against the vendor's SDK and run with its libraries")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def closing_front():
    """A local front that accepts every connection and closes it at once."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    server.settimeout(0.2)
    done = threading.Event()
    accepted = []

    def serve():
        deadline = time.monotonic() + 120
        while not done.is_set() and time.monotonic() < deadline:
            try:
                conn, _ = server.accept()
            except OSError:
                continue
            accepted.append(1)
            conn.close()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    yield f"tcp://127.0.0.1:{server.getsockname()[1]}", accepted
    done.set()
    thread.join(5)
    server.close()


START = """
import _orvalis as ov
try:
    ov.InitEngine(ov.Config(BrokerID="9999", UserID="u", Password="p", AppID="a", AuthCode="c",
                            TradeFront={front!r}, MarketFront={front!r}, LogPath="engine.log",
                            FlowPath="flow"))
    print("started")
except RuntimeError as e:
    print("RuntimeError:", e)
"""


def _script(front):
    return textwrap.dedent(START.format(front=front))


@pytest.mark.slow
def test_no_connection_fails_the_start_naming_the_front(vendor_module, tmp_path):
    front = f"tcp://127.0.0.1:{_free_port()}"
    done = subprocess.run([sys.executable, "-c", _script(front)], cwd=tmp_path, capture_output=True,
                          text=True, timeout=150)
    assert done.returncode == 0, done.stderr
    assert "RuntimeError: CTPGateway init timeout" in done.stdout
    assert front in done.stdout, "the message names the front"
    assert "connect" in done.stdout, "and says that no connection was made"


def test_ctrl_c_during_the_wait_raises(vendor_module, tmp_path, start):
    front = f"tcp://127.0.0.1:{_free_port()}"
    p = start(_script(front))
    log = tmp_path / "engine.log"
    deadline = time.monotonic() + 30
    while not (log.exists() and "begin" in log.read_text(errors="replace")):
        assert time.monotonic() < deadline, "the engine never started"
        assert p.poll() is None, p.communicate()
        time.sleep(0.05)
    time.sleep(0.5)  # inside the wait: the front is never reached, so nothing else is logged
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=30)
    assert p.returncode == 0, err
    assert "RuntimeError:" in out


def _closed_on(front, tmp_path):
    done = subprocess.run([sys.executable, "-c", _script(front)], cwd=tmp_path, capture_output=True,
                          text=True, timeout=150)
    log = (tmp_path / "engine.log").read_text(errors="replace")
    # Killed by SIGPIPE (a write to the closed socket) would show as -13.
    assert done.returncode == 0, (done.stdout, done.stderr, log)
    return done.stdout, log


def test_a_front_that_closes_every_connection_is_logged_and_survived(vendor_module, tmp_path,
                                                                     closing_front):
    front, accepted = closing_front
    out, log = _closed_on(front, tmp_path)
    assert accepted, "the vendor's library reached the front"
    assert "CTPGateway::OnFrontDisconnected, Reason:" in log
    assert (tmp_path / "flow" / "trade" / "DialogRsp.con").exists()
    assert not (tmp_path / "DialogRsp.con").exists()


def test_a_start_up_ended_by_the_front_closing_raises(vendor_module, tmp_path, closing_front):
    front, _ = closing_front
    out, log = _closed_on(front, tmp_path)
    assert "RuntimeError:" in out and "started" not in out
