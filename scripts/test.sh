#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: once as built normally,
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Both builds keep line tables only (-g1): a failed test, a sanitizer report
# or a debugger's backtrace still names file and line, while full debug
# information adds a fifth to the compile time and makes objects four times
# as large. Instrumented code takes two and a half times as long to compile
# as plain code; compiling the sanitizer build at -O1 takes 40% off that, and
# every check stays in. With the unity build (CMakeLists.txt) this keeps the
# whole run on a two-core machine well within CI's time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
scripts/build.sh build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
(cd build && ctest --output-on-failure -j "$jobs")
# The sanitizer build builds and runs every test too, the benchmarks aside:
# the program's own runs (program.*, the cli tests) and the fuzz seeds cover
# what a user and an outside file can do, but only the unit tests reach every
# failure branch (vanished elements, windows closed under their timers,
# refused reads, files of any size), and built as above they cost less than
# the benchmarks they replace.
scripts/build.sh build-asan -DPAGROVE_SANITIZE=ON -DPAGROVE_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
