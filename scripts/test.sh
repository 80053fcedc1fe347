#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test run, as CI runs it: setup; the release tree (warnings as
# errors, the build the package is made from) and every test on it; every
# test again on a Debug tree under AddressSanitizer and UBSan; the tests that
# start threads under ThreadSanitizer; a fuzzing run of each parser (60 s
# each, NRFLASH_FUZZ_SECONDS to change); the Debian package made from the
# release tree and its checks; the Windows tree (MinGW-w64) built, zipped, and its
# tests run under Wine. Prints how long each phase took, and the total.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

phases=()
started=$SECONDS
summary() {
  local status=$?
  echo
  echo "== phases"
  printf '%s\n' "${phases[@]}"
  printf '%-16s %4dm%02ds%s\n' "total" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) \
    "$([ "$status" -eq 0 ] || echo "  (failed)")"
}
trap summary EXIT
phase() {
  local name=$1 t0=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  local took=$((SECONDS - t0))
  phases+=("$(printf '%-16s %4dm%02ds%s' "$name" $((took / 60)) $((took % 60)) "$([ "$status" -eq 0 ] || echo "  (failed)")")")
  echo "== $name: ${took}s"
  return "$status"
}

phase setup scripts/setup.sh
phase "build release" scripts/build.sh release
phase "test release" ctest --preset release -j "$jobs"
phase "build asan" scripts/build.sh asan
# Qt keeps some allocations for the life of the process; leaks are not
# what this run looks for.
phase "test asan" env ASAN_OPTIONS=detect_leaks=0 ctest --preset asan -j "$jobs"
phase "build tsan" scripts/build.sh tsan
phase "test tsan" ctest --preset tsan -j "$jobs"
phase "build fuzz" scripts/build.sh fuzz
phase fuzz scripts/fuzz.sh "${NRFLASH_FUZZ_SECONDS:-60}"
# The Debian package, made from the release tree tested above: it installs
# into a scratch root and holds what the desktop entry and the udev rules
# expect.
phase package scripts/package.sh

# The Windows tree, cross-built with MinGW-w64, and its zip; its tests and
# the zipped nrflash-cli.exe against the simulators run under Wine in a
# prefix of its own (scripts/test-windows.sh).
phase windows bash -c 'scripts/build-windows.sh && scripts/package-windows.sh && scripts/test-windows.sh'
