"""scripts/fetch_sdk.py against a fake package index: what it fetches, checks and keeps.

The index and the archive are served from memory, so no test here uses the network; a
run that must stay offline gets a network that fails on any use.
"""
import hashlib
import importlib.util
import io
import pathlib
import tarfile
import urllib.error

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _load():
    spec = importlib.util.spec_from_file_location("fetch_sdk", ROOT / "scripts" / "fetch_sdk.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _sha(data):
    return hashlib.sha256(data).hexdigest()


def _archive(members):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        for name, body in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(body)
            tar.addfile(info, io.BytesIO(body))
    return buffer.getvalue()


class Reply(io.BytesIO):
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


@pytest.fixture
def sdk(monkeypatch):
    """The script with six fake files (GBK bytes in a header), and a fake index serving them."""
    fetch = _load()
    bodies = {member: f"{member} body ".encode() + "接口".encode("gbk") for member in fetch.FILES}
    monkeypatch.setattr(fetch, "FILES", {m: _sha(b) for m, b in bodies.items()})
    members = {fetch.MEMBER_FOLDER + m: b for m, b in bodies.items()}
    members["vnpy_ctp-6.7.11.4/setup.py"] = b"never run"
    state = {"archive": _archive(members), "calls": [], "listed": None}
    monkeypatch.setattr(fetch, "ARCHIVE_SHA256", _sha(state["archive"]))

    def urlopen(url, timeout):
        state["calls"].append(url)
        if url == fetch.INDEX:
            listed = state["listed"] or fetch.ARCHIVE_SHA256
            return Reply(f'<a href="../../packages/aa/{fetch.ARCHIVE}#sha256={listed}">x</a>'.encode())
        if url.endswith("/" + fetch.ARCHIVE):
            return Reply(state["archive"])
        raise urllib.error.URLError("not found")

    monkeypatch.setattr(fetch.urllib.request, "urlopen", urlopen)
    fetch.state = state
    fetch.bodies = bodies
    return fetch


def _main(fetch, monkeypatch, folder):
    monkeypatch.setattr(fetch.sys, "argv", ["fetch_sdk.py", str(folder)])
    fetch.main()


def test_fetches_the_six_files_once_then_stays_offline(sdk, monkeypatch, tmp_path, capsys):
    folder = tmp_path / "cache" / "sdk"
    _main(sdk, monkeypatch, folder)
    assert sorted(p.name for p in folder.iterdir()) == sorted(pathlib.Path(m).name for m in sdk.FILES)
    for member, body in sdk.bodies.items():
        assert (folder / pathlib.Path(member).name).read_bytes() == body
    assert sdk.state["calls"][0] == sdk.INDEX
    assert sdk.state["calls"][1] == f"https://pypi.org/packages/aa/{sdk.ARCHIVE}"
    assert capsys.readouterr().out.strip() == str(folder)

    def offline(url, timeout):
        raise AssertionError(f"network used: {url}")

    monkeypatch.setattr(sdk.urllib.request, "urlopen", offline)
    _main(sdk, monkeypatch, folder)
    assert capsys.readouterr().out.strip() == str(folder)


def test_a_corrupt_cached_file_is_fetched_again(sdk, monkeypatch, tmp_path):
    _main(sdk, monkeypatch, tmp_path)
    (tmp_path / "libthostmduserapi_se.so").write_bytes(b"damaged")
    _main(sdk, monkeypatch, tmp_path)
    assert (tmp_path / "libthostmduserapi_se.so").read_bytes() == sdk.bodies["libthostmduserapi_se.so"]
    assert len(sdk.state["calls"]) == 4


@pytest.mark.parametrize("fault", ["archive corrupt", "member corrupt", "member missing",
                                   "index hash", "no network"])
def test_a_failed_fetch_names_the_file_and_its_hash_and_writes_nothing(sdk, monkeypatch, tmp_path, fault):
    member = "libthosttraderapi_se.so"
    expected = sdk.FILES[member]
    if fault == "archive corrupt":
        damaged = bytearray(sdk.state["archive"])
        damaged[-1] ^= 0xFF
        sdk.state["archive"] = bytes(damaged)
        text = f"{sdk.ARCHIVE} is corrupt"
    elif fault == "member corrupt":
        monkeypatch.setitem(sdk.FILES, member, "0" * 64)
        expected = "0" * 64
        text = f"{sdk.MEMBER_FOLDER}{member} is corrupt"
    elif fault == "member missing":
        monkeypatch.setitem(sdk.FILES, "libmissing.so", "1" * 64)
        text = f"{sdk.MEMBER_FOLDER}libmissing.so (expected sha256 {'1' * 64}) is missing"
    elif fault == "index hash":
        sdk.state["listed"] = "2" * 64
        text = f"the index lists sha256 {'2' * 64}, expected {sdk.ARCHIVE_SHA256}"
    else:
        def down(url, timeout):
            raise urllib.error.URLError("no route")
        monkeypatch.setattr(sdk.urllib.request, "urlopen", down)
        text = "cannot read the package index"
    with pytest.raises(SystemExit) as failed:
        _main(sdk, monkeypatch, tmp_path / "sdk")
    message = str(failed.value.code)
    assert f"{tmp_path / 'sdk' / member} is missing (expected sha256 {expected})" in message
    assert text in message
    assert not (tmp_path / "sdk").exists() or not any((tmp_path / "sdk").iterdir())
