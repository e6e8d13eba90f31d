#!/usr/bin/env bash
# Installs what building and testing Orvalis needs: Debian packages (as root, with apt-get)
# and a Python virtual environment in .venv. Safe to run again: it installs only what is
# missing. Source it to get the environment's PATH; the caller's shell options and
# variables are left alone (the work runs in a subshell), and a failure is returned as the
# status of `source`, never by ending the caller's shell.

orvalis_setup() (
    set -euo pipefail
    root="$1"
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
    # numpy: quote journals as arrays; pyarrow and matplotlib: the optional Parquet and
    # replay-picture parts; dask[distributed], optuna and tqdm: the optional sweeps (the
    # "research" extra). Installed here so that their tests run.
    python_packages=("nanobind>=2.4" "scikit-build-core>=0.10" "pytest>=7" "cmake>=3.24" "ninja"
                     "numpy" "pyarrow" "matplotlib" "dask[distributed]" "optuna" "tqdm")
    if ! "$venv/bin/python" -m pip install -q --disable-pip-version-check "${python_packages[@]}" 2>"$venv/pip-errors.log"; then
        cat "$venv/pip-errors.log" >&2
        exit 1
    fi
)

if orvalis_setup "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"; then
    unset -f orvalis_setup
    export PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.venv/bin:$PATH"
else
    unset -f orvalis_setup
    echo "scripts/setup.sh failed" >&2
    # `return` when sourced; `exit` when run as a script.
    return 1 2>/dev/null || exit 1
fi
