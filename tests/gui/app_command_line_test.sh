#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash's command line answers without a display: help, the version and
# usage errors never start the window system. nrflash-sim --version too.
set -uo pipefail
app=$1
sim=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
headless() { env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for opt in --help -h; do
  headless "$app" "$opt" >"$work/out" 2>"$work/err"; rc=$?
  [ $rc -eq 0 ] || fail "nrflash $opt: exit $rc: $(cat "$work/err")"
  grep -q '^Usage: .*nrflash \[options\] \[FILE\]' "$work/out" || fail "nrflash $opt: no usage: $(cat "$work/out")"
  grep -q -- '--simulate' "$work/out" || fail "nrflash $opt: options missing"
done
for opt in --version -v; do
  out=$(headless "$app" "$opt" 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "nrflash $opt: exit $rc: $out"
  [[ "$out" =~ ^nrflash\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "nrflash $opt: '$out'"
done
# Usage errors: exit 64, what is wrong, and the usage.
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  headless "$app" $args >"$work/out" 2>"$work/err"; rc=$?
  [ $rc -eq 64 ] || fail "nrflash $args: exit $rc, want 64"
  grep -qF -- "$want" "$work/err" || fail "nrflash $args: '$(head -1 "$work/err")', want '$want'"
  grep -q '^Usage: ' "$work/err" || fail "nrflash $args: no usage on stderr"
done <<'CASES'
--bogus|Unknown option 'bogus'
a.hex b.hex|one file at a time, not 2: a.hex b.hex
--lang fr|--lang takes zh or en, not fr
--speed x|--speed takes a number from 0 to 10000
CASES

out=$("$sim" --version 2>&1); rc=$?
[ $rc -eq 0 ] || fail "nrflash-sim --version: exit $rc: $out"
[[ "$out" =~ ^nrflash-sim\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "nrflash-sim --version: '$out'"
echo ok
