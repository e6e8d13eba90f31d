#!/usr/bin/env bash
# The main command: installs what is needed, builds the module and runs the example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh
python -m pip install -q --disable-pip-version-check --no-build-isolation .
python examples/hello.py
