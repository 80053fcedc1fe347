#!/usr/bin/env bash
# The whole test run, as CI runs it: setup, build, every test, then a short
# fuzzing smoke run of each parser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev
ctest --preset dev -j "$(nproc)"
scripts/fuzz.sh "${NRFLASH_FUZZ_SECONDS:-20}"
