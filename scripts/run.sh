#!/usr/bin/env bash
# Sets everything up and runs Pagrove on the built-in sample desktop.
# Arguments are passed to the program; with none it plays its demonstration.
# Only the program is built (not the tests or benchmarks); the build's
# progress and any compiler message go to standard error, so standard output
# holds the program's own output alone.
set -euo pipefail
# The program runs in the caller's folder, so relative paths given to it
# (a desktop file, --out) mean what they say there.
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B build -G Ninja >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: configuring the build failed (above)" >&2
  exit 1
fi
[ -x build/pagrove ] || echo "run.sh: building pagrove (the first build takes a few minutes)" >&2
if ! cmake --build build --target pagrove >&2; then
  echo "run.sh: building pagrove failed (the compiler's message is above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
cd "$here"
exec "$root/build/pagrove" "$@"
