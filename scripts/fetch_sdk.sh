#!/usr/bin/env bash
# Fetches the vendor's CTP SDK 6.7.11 (four headers, two libraries, hash-checked) into
# ${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/ctp-sdk-6.7.11, or the folder given as argument
# or in ORVALIS_CTP_SDK_CACHE, and prints the folder. Offline once the files are there.
# Build against it with: cmake ... -DORVALIS_CTP_SDK_DIR="$(bash scripts/fetch_sdk.sh)"
set -euo pipefail
exec python3 "$(dirname "${BASH_SOURCE[0]}")/fetch_sdk.py" "$@"
