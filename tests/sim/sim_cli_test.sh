#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash-sim as a user starts it: the path line, the link, a handshake
# answered through the link, the flash kept across start and exit.
set -u
SIM="$1"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A flash file larger than the model's flash is refused before anything starts.
head -c 8193 /dev/zero > "$dir/big.bin"
"$SIM" chip --model NR7QKM1003 --flash-in "$dir/big.bin" >/dev/null 2>&1
[ $? -eq 2 ] || fail "oversized --flash-in not refused with exit code 2"

printf '\x12\x34\x56' > "$dir/start.bin"
ln -s /nonexistent "$dir/chip"   # a stale link from an earlier run
"$SIM" chip --model NR7QKM1003 --link "$dir/chip" --flash-in "$dir/start.bin" --flash-out "$dir/out.bin" --stats \
  > "$dir/stdout" 2> "$dir/stderr" &
pid=$!
for _ in $(seq 100); do [ -s "$dir/stdout" ] && break; sleep 0.05; done
path=$(head -n 1 "$dir/stdout")
[ -n "$path" ] || fail "no pty path printed"
[ "$(readlink "$dir/chip")" = "$path" ] || fail "link does not point to $path"

exec 3<>"$dir/chip"
stty -F "$dir/chip" 1200 raw -echo || fail "stty"
printf '\xC1\x83\x07' >&3
answer=$(timeout 10 head -c 3 <&3 | od -An -tx1 | tr -d ' \n')
exec 3<&-
[ "$answer" = "4f4b00" ] || fail "handshake answer was '$answer'"

kill -TERM "$pid"
wait "$pid"
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc after SIGTERM"
[ ! -e "$dir/chip" ] && [ ! -L "$dir/chip" ] || fail "link left behind"
[ "$(stat -c %s "$dir/out.bin")" = 8192 ] || fail "flash file is not 8192 bytes"
[ "$(head -c 4 "$dir/out.bin" | od -An -tx1 | tr -d ' \n')" = "123456ff" ] || fail "flash does not start 12 34 56 FF"
grep -q '"handshakes": 1' "$dir/stderr" || fail "stats: $(cat "$dir/stderr")"
echo "ok"
