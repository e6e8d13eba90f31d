"""scripts/setup.sh sourced into a user's shell: the shell's options stay as they were.

The script runs from a copy of the repository's scripts folder whose .venv holds a stand-in
python that succeeds or fails, so no package is installed and no network is used.
"""
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

SHELL = r"""
set +e +u; set +o pipefail; shopt -s nullglob
before="$(set +o; shopt -p)"
source scripts/setup.sh
echo "status $?"
after="$(set +o; shopt -p)"
[ "$before" == "$after" ] && echo "options unchanged"
echo "root=${root-unset} venv=${venv-unset} setup=$(type -t orvalis_setup)"
echo "path=$PATH"
false
echo "alive"
"""


@pytest.mark.skipif(shutil.which("dpkg-query") is None, reason="needs a Debian machine")
@pytest.mark.parametrize("pip_ok", [True, False])
def test_sourcing_keeps_the_callers_options(tmp_path, pip_ok):
    shutil.copytree(ROOT / "scripts", tmp_path / "scripts")
    python = tmp_path / ".venv" / "bin" / "python"
    python.parent.mkdir(parents=True)
    python.write_text("#!/bin/sh\necho pip said no >&2\nexit 1\n" if not pip_ok else "#!/bin/sh\nexit 0\n")
    python.chmod(0o755)
    done = subprocess.run(["bash", "-c", SHELL], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    out = done.stdout
    assert done.returncode == 0, done.stderr
    assert "options unchanged" in out
    assert "root=unset venv=unset setup=\n" in out
    assert "alive" in out
    if pip_ok:
        assert "status 0" in out
        assert f"path={tmp_path}/.venv/bin:" in out
    else:
        assert "status 1" in out
        assert "pip said no" in done.stderr and "scripts/setup.sh failed" in done.stderr
        assert f"{tmp_path}/.venv/bin" not in out
