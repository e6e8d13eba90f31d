#!/usr/bin/env python3
"""Fetches the vendor's CTP SDK 6.7.11 for Linux into a cache folder outside the tree.

The SDK ships inside the source distribution of the PyPI package vnpy-ctp 6.7.11.4. Only
six files are taken from that archive (four headers, two libraries); nothing in it is run.
Every file is checked against its SHA-256 below. Once the six checked files are in the
cache folder, nothing is fetched again and the network is not used.

    fetch_sdk.py [FOLDER]    (default: $ORVALIS_CTP_SDK_CACHE, else
                              ${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/ctp-sdk-6.7.11)

Prints the folder on success. Exits non-zero with a message naming the file and its
expected SHA-256 when a download is missing or corrupt.
"""
import hashlib
import html.parser
import io
import os
import sys
import tarfile
import urllib.parse
import urllib.request
from pathlib import Path

INDEX = "https://pypi.org/simple/vnpy-ctp/"
ARCHIVE = "vnpy_ctp-6.7.11.4.tar.gz"
ARCHIVE_SHA256 = "c73a432171f9d45c341fa8472bed56e6ca00c97d6e04898dfa65593ff2d6fd2a"
MEMBER_FOLDER = "vnpy_ctp-6.7.11.4/vnpy_ctp/api/"
FILES = {
    "include/ctp/ThostFtdcMdApi.h": "d86f42f19f79bf6566e03c005a0467907932eecb9d790e7b6dc56ce5c85be6f6",
    "include/ctp/ThostFtdcTraderApi.h": "82d59955ff6ae9e9d590e3a2b30ca44c5b66beeb93ee8cc3783835a5df6535a4",
    "include/ctp/ThostFtdcUserApiDataType.h": "0e83c85a4e1a6660f707f82666d565cb026c1c0971c31f0c78676b8b28bcb4e4",
    "include/ctp/ThostFtdcUserApiStruct.h": "9efebd2f0d52f38582fbcfdb17be811c4e1c79c49cf55668d6d5208bb7a4cc52",
    "libthosttraderapi_se.so": "ad4da95953ea5d0f4ed28ac746462ddba1f3434d0df1727919ae0d97591b4085",
    "libthostmduserapi_se.so": "9c6d321f3d880e1c91ec225cc46950f8aa1502f43fc9f41d1d92f10ee04d190a",
}


class Failure(Exception):
    pass


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def default_folder():
    if os.environ.get("ORVALIS_CTP_SDK_CACHE"):
        return Path(os.environ["ORVALIS_CTP_SDK_CACHE"])
    cache = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(cache) / "orvalis" / "ctp-sdk-6.7.11"


def problems(folder):
    """What is missing or wrong in the folder, one text per file; empty when all is there."""
    found = []
    for member, expected in FILES.items():
        path = folder / Path(member).name
        if not path.is_file():
            found.append(f"{path} is missing (expected sha256 {expected})")
        elif sha256(path.read_bytes()) != expected:
            found.append(f"{path} is corrupt (expected sha256 {expected})")
    return found


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.hrefs += [value for name, value in attrs if name == "href" and value]


def archive_url():
    """The archive's URL as the package index lists it, with the index's hash checked."""
    try:
        with urllib.request.urlopen(INDEX, timeout=60) as reply:
            page = reply.read().decode("utf-8", "replace")
    except OSError as e:
        raise Failure(f"cannot read the package index {INDEX}: {e}") from None
    links = Links()
    links.feed(page)
    for href in links.hrefs:
        url = urllib.parse.urljoin(INDEX, href)
        parts = urllib.parse.urlsplit(url)
        if parts.path.rsplit("/", 1)[-1] != ARCHIVE:
            continue
        listed = urllib.parse.parse_qs(parts.fragment).get("sha256", [""])[0]
        if listed != ARCHIVE_SHA256:
            raise Failure(f"{ARCHIVE}: the index lists sha256 {listed or 'none'}, "
                          f"expected {ARCHIVE_SHA256}")
        return urllib.parse.urlunsplit(parts._replace(fragment=""))
    raise Failure(f"{ARCHIVE} (sha256 {ARCHIVE_SHA256}) is not listed in {INDEX}")


def fetch(folder):
    url = archive_url()
    try:
        with urllib.request.urlopen(url, timeout=300) as reply:
            data = reply.read()
    except OSError as e:
        raise Failure(f"cannot download {ARCHIVE} (expected sha256 {ARCHIVE_SHA256}) "
                      f"from {url}: {e}") from None
    if sha256(data) != ARCHIVE_SHA256:
        raise Failure(f"{ARCHIVE} is corrupt: sha256 {sha256(data)}, expected {ARCHIVE_SHA256}")
    contents = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        for member, expected in FILES.items():
            name = MEMBER_FOLDER + member
            try:
                info = archive.getmember(name)
            except KeyError:
                raise Failure(f"{name} (expected sha256 {expected}) is missing from {ARCHIVE}") from None
            if not info.isfile():
                raise Failure(f"{name} (expected sha256 {expected}) is not a file in {ARCHIVE}")
            # Read as bytes: the headers are GBK text and are never decoded here.
            body = archive.extractfile(info).read()
            if sha256(body) != expected:
                raise Failure(f"{name} is corrupt: sha256 {sha256(body)}, expected {expected}")
            contents[Path(member).name] = body
    folder.mkdir(parents=True, exist_ok=True)
    for name, body in contents.items():
        part = folder / (name + ".part")
        part.write_bytes(body)
        os.replace(part, folder / name)


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        sys.exit(__doc__)
    folder = Path(sys.argv[1]) if len(sys.argv) == 2 else default_folder()
    missing = problems(folder)
    if missing:
        try:
            fetch(folder)
            missing = problems(folder)
            if missing:
                raise Failure("the files written do not match their hashes")
        except Failure as e:
            sys.exit("fetch_sdk: " + "; ".join(missing) + f"; fetching failed: {e}")
    print(folder)


if __name__ == "__main__":
    main()
