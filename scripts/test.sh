#!/usr/bin/env bash
# The whole test run, as CI runs it: setup, build, every test, the same tests
# again under AddressSanitizer and UBSan, the tests that start threads under
# ThreadSanitizer, then a fuzzing run of each parser (60 s each).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev
ctest --preset dev -j "$(nproc)"
scripts/build.sh asan
# Qt keeps some allocations for the life of the process; leaks are not
# what this run looks for.
ASAN_OPTIONS=detect_leaks=0 ctest --preset asan -j "$(nproc)"
scripts/build.sh tsan
ctest --preset tsan -j "$(nproc)"
scripts/fuzz.sh "${NRFLASH_FUZZ_SECONDS:-60}"
# The Debian package builds, installs into a scratch root and holds what the
# desktop entry and the udev rules expect.
scripts/package.sh
