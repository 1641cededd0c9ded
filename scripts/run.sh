#!/usr/bin/env bash
# Sets everything up and runs Pagrove on the built-in sample desktop.
# Arguments are passed to the program (default: a short demonstration session).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build >/dev/null
if [ $# -eq 0 ]; then set -- session; fi
exec build/pagrove "$@"
