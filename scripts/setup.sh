#!/usr/bin/env bash
# Installs what building and testing Orvalis needs: Debian packages (as root, with apt-get)
# and a Python virtual environment in .venv. Safe to run again: it installs only what is
# missing. Source it to get the environment's PATH.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(build-essential libfmt-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev python3-venv tzdata)
missing=()
for p in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
fi

venv="$root/.venv"
if [ ! -x "$venv/bin/python" ]; then
    python3 -m venv "$venv"
fi
python_packages=("nanobind>=2.4" "scikit-build-core>=0.10" "pytest>=7" "cmake>=3.24" "ninja")
if ! "$venv/bin/python" -m pip install -q --disable-pip-version-check "${python_packages[@]}" 2>"$root/.venv/pip-errors.log"; then
    cat "$root/.venv/pip-errors.log" >&2
    exit 1
fi
export PATH="$venv/bin:$PATH"
