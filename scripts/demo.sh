#!/usr/bin/env bash
# The main command: installs what is needed, builds the module and runs the demo strategy
# (examples/demo.py) against the simulated front. It stops by itself after a few seconds;
# Ctrl+C stops it at any time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
echo "building the Python modules (the first build takes a few minutes)"
python -m pip install -q --disable-pip-version-check --no-build-isolation .
python examples/demo.py
