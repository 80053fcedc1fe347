#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the tests of the Windows tree (scripts/build-windows.sh builds it)
# under Wine, in a Wine prefix of its own, build/windows/wineprefix, made on
# first use. Extra arguments go to ctest (e.g. -R Utf8Path). Then the
# nrflash-cli.exe that ships (scripts/package-windows.sh leaves it in
# build/windows/package) end to end: the release tree's wine_cli_tests
# (built here if need be) runs it against the Linux simulators, their
# pseudo-terminals mapped as COM ports of that prefix.
#
# A persistent wineserver is started first, its output to /dev/null, and
# wineboot after it: the services Wine starts with the first program
# (winedevice.exe, ...) live as long as the server and keep the output they
# were started with; had that been a test's pipe, ctest would wait for them
# until the test's time limit. Everything has a time
# limit (wineboot, each test, the whole run), and the server and all that
# runs under it are ended on the way out, whatever happened.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
prefix=$PWD/build/windows/wineprefix

if [ ! -f build/windows/CTestTestfile.cmake ]; then
  echo "test-windows: build/windows is not built; run scripts/build-windows.sh first" >&2
  exit 1
fi
shipped=$(ls build/windows/package/*/nrflash-cli.exe 2>/dev/null | head -n 1 || true)
if [ -z "$shipped" ] || [ build/windows/nrflash-cli.exe -nt "$shipped" ]; then
  echo "test-windows: no package of the built nrflash-cli.exe; run scripts/package-windows.sh first" >&2
  exit 1
fi
wine=$(command -v /usr/lib/wine/wine64 wine64 wine | head -n 1 || true)
wineserver=$(command -v /usr/lib/wine/wineserver64 wineserver | head -n 1 || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  echo "test-windows: Wine is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

# Wine's errors stay on (a program Wine cannot start says why in the test's
# output); its notes on what it does not implement are off.
export WINEPREFIX=$prefix WINEDEBUG=fixme-all
# No Mono or Gecko: the tests need neither, and Wine would offer to fetch them.
export WINEDLLOVERRIDES="mscoree=;mshtml="

stop_wine() { timeout 30 "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# A prefix whose making did not finish is made again.
if [ ! -f "$prefix/.nrflash-ready" ]; then
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
# A server left from an earlier run (killed before it could end it) goes
# first: a second one cannot start on the prefix.
stop_wine
"$wineserver" -p >/dev/null 2>&1
# wineboot starts Wine's services here, with their output to /dev/null,
# before any test can start them; -i makes the prefix when it is new.
init=()
if [ ! -f "$prefix/.nrflash-ready" ]; then
  echo "test-windows: making the Wine prefix $prefix"
  init=(-i)
fi
if ! WINEDEBUG=-all timeout 300 "$wine" wineboot "${init[@]}" >/dev/null 2>&1 </dev/null; then
  echo "test-windows: wineboot failed or took over 5 minutes" >&2
  exit 1
fi
touch "$prefix/.nrflash-ready"

t0=$SECONDS
timeout 600 ctest --preset windows -j "$jobs" --timeout 120 --no-tests=error "$@"
echo "test-windows: the Windows tree's tests took $((SECONDS - t0)) s"

t0=$SECONDS
if [ ! -f build/release/CMakeCache.txt ]; then
  cmake --preset release >/dev/null
fi
cmake --build build/release --target wine_cli_tests
NRFLASH_WINE=$wine NRFLASH_CLI_EXE=$PWD/$shipped \
  timeout 600 build/release/tests/wine/wine_cli_tests
echo "test-windows: nrflash-cli.exe end to end took $((SECONDS - t0)) s"
