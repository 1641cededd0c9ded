#!/usr/bin/env bash
# Sets everything up and runs Pagrove on the built-in sample desktop.
# Arguments are passed to the program; with none it plays its demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build >/dev/null
exec build/pagrove "$@"
