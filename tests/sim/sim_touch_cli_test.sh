#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash-sim touch as a user starts it: the path line, the link, the
# connect answered at 1200 baud, options checked, clean exit.
set -u
SIM="$1"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$SIM" touch --channels 0,24 >/dev/null 2>&1
[ $? -eq 64 ] || fail "TP24 not refused"
"$SIM" touch --hang-up poll:0 >/dev/null 2>&1
[ $? -eq 64 ] || fail "poll:0 not refused"
"$SIM" touch --unreported-thresholds 5,5 >/dev/null 2>&1
[ $? -eq 64 ] || fail "a channel named twice in --unreported-thresholds not refused"
"$SIM" touch --help | grep -q -- "--ignore-threshold-writes" || fail "--ignore-threshold-writes not offered"

"$SIM" touch --link "$dir/board" --channels 3,4 --stats > "$dir/stdout" 2> "$dir/stderr" &
pid=$!
for _ in $(seq 100); do [ -s "$dir/stdout" ] && break; sleep 0.05; done
path=$(head -n 1 "$dir/stdout")
[ -n "$path" ] || fail "no pty path printed"
[ "$(readlink "$dir/board")" = "$path" ] || fail "link does not point to $path"

exec 3<>"$dir/board"
stty -F "$dir/board" 1200 raw -echo || fail "stty"
printf '\x55\x01\x11\x10' >&3
answer=$(timeout 10 head -c 5 <&3 | od -An -tx1 | tr -d ' \n')
exec 3<&-
[ "$answer" = "aa02800082" ] || fail "connect answer was '$answer'"

kill -TERM "$pid"
wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || fail "exit code $rc after SIGTERM"
[ ! -L "$dir/board" ] || fail "link left behind"
grep -q '"frames": 1' "$dir/stderr" || fail "stats: $(cat "$dir/stderr")"
echo "ok"
