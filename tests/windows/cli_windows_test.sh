#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash-cli.exe under Wine: the commands that work everywhere work, and
# what Windows does not have yet (the simulated peers, the USB programmer)
# ends with its own exit code and says why, instead of failing obscurely.
# Usage: cli_windows_test.sh NRFLASH_CLI_EXE WINE SOURCE_DIR
set -uo pipefail
exe=$1 wine=$2 src=$3
# As a Windows path (Wine's Z: is /).
hex="Z:$(sed 's|/|\\|g' <<<"$src/examples/blink/blink.hex")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0

# check NAME WANT_CODE STDOUT_PATTERN STDERR_PATTERN ARGS...
check() {
  local name=$1 want=$2 outPattern=$3 errPattern=$4
  shift 4
  timeout 60 "$wine" "$exe" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  local code=$?
  if [ "$code" != "$want" ]; then
    echo "FAIL $name: exit code $code, wanted $want"; sed 's/^/  /' "$scratch/out" "$scratch/err"
    faults=$((faults + 1)); return
  fi
  if [ -n "$outPattern" ] && ! grep -qE -- "$outPattern" "$scratch/out"; then
    echo "FAIL $name: stdout lacks /$outPattern/"; sed 's/^/  /' "$scratch/out"; faults=$((faults + 1)); return
  fi
  if [ -n "$errPattern" ] && ! grep -qE -- "$errPattern" "$scratch/err"; then
    echo "FAIL $name: stderr lacks /$errPattern/"; sed 's/^/  /' "$scratch/err"; faults=$((faults + 1)); return
  fi
  echo "ok   $name"
}

unsupported='the USB programmer is not supported on Windows yet'
needsLinux='--simulate needs Linux'
check help 0 '^  5 +not supported on this system' '' --help
check models 0 'NR7QKM1014' '' models
check load 0 'checksum +008029CA' '' --lang en load "$hex" -m NR7QKM1014
# A path written with / on the current drive (Wine's Z: is /): a path, not an option.
check load-slash-path 0 'checksum +008029CA' '' --lang en load "$src/examples/blink/blink.hex" -m NR7QKM1014
check programmer-download 5 '' "$unsupported" programmer download "$hex" -m NR7QKM1014
check programmer-monitor-json 5 '"outcome":"unsupported","exit_code":5' "$unsupported" programmer monitor --json
check programmer-bad-model 64 '' '' programmer download "$hex" -m NR7QKM9999
check program-simulate 64 '' "$needsLinux" program "$hex" -m NR7QKM1014 --simulate chip
check verify-simulate 64 '' "$needsLinux" verify "$hex" -m NR7QKM1014 --simulate downloader
check station-simulate-json 64 '"outcome":"usage-error"' "$needsLinux" station "$hex" -m NR7QKM1014 --simulate 3 --json
check touch-simulate 64 '' "$needsLinux" touch --simulate
check program-missing-port 3 '' 'COM250' --lang en program "$hex" -m NR7QKM1014 -p COM250

[ "$faults" -eq 0 ] || { echo "$faults case(s) failed"; exit 1; }
echo "nrflash-cli.exe: every case as expected"
