#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash-cli programmer against `nrflash-sim programmer --socket PATH` as a
# user starts them: the download with a limit, the image the programmer kept,
# burn cycles on SIGUSR1 seen by the monitor, and the monitor ending with
# exit 3 when the programmer goes away.
set -u
CLI="$1"
SIM="$2"
EXAMPLES="$3"
dir=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start_sim() {
  # The last run's output goes first: the new simulator's shell truncates it
  # only once it runs, and until then the wait below would read the old path.
  rm -f "$dir/sim.out" "$dir/sim.err"
  "$SIM" programmer --socket "$dir/p" --burn-step 10 "$@" --image-out "$dir/kept.bin" --stats \
    > "$dir/sim.out" 2> "$dir/sim.err" &
  pid=$!
  for _ in $(seq 200); do [ -s "$dir/sim.out" ] && break; sleep 0.05; done
  [ "$(head -n 1 "$dir/sim.out")" = "$dir/p" ] || fail "no socket path printed: $(cat "$dir/sim.out" "$dir/sim.err")"
}

start_sim
"$CLI" programmer download "$EXAMPLES/blink/blink.hex" --model NR7QKM1014 --limit 1000 --socket "$dir/p" \
  > "$dir/download.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "download exit code $rc: $(cat "$dir/download.out")"
grep -q -- '--> 烧录成功!' "$dir/download.out" || fail "no success line: $(cat "$dir/download.out")"

# Burn cycles on demand, as the monitor logs them.
"$CLI" programmer monitor --socket "$dir/p" --seconds 2 > "$dir/monitor.out" 2>&1 &
mon=$!
sleep 0.5
kill -USR1 "$pid"
wait "$mon"
rc=$?
[ $rc -eq 0 ] || fail "monitor exit code $rc: $(cat "$dir/monitor.out")"
grep -q -- '--> 芯片1：开始同步' "$dir/monitor.out" || fail "no burn cycle logged: $(cat "$dir/monitor.out")"
grep -q -- '--> 芯片2：烧录完成' "$dir/monitor.out" || fail "burn cycle incomplete: $(cat "$dir/monitor.out")"

kill -TERM "$pid"
wait "$pid"
rc=$?
pid=""
[ $rc -eq 0 ] || fail "sim exit code $rc after SIGTERM"
[ ! -e "$dir/p" ] || fail "socket left behind"
"$CLI" load "$EXAMPLES/blink/blink.hex" --model NR7QKM1014 --mode programmer --dump-image "$dir/image.bin" >/dev/null \
  || fail "load"
cmp -s "$dir/kept.bin" "$dir/image.bin" || fail "the programmer kept another image"
grep -q '"limit": 1000, "limit_on": true' "$dir/sim.err" || fail "stats: $(cat "$dir/sim.err")"
grep -q '"burn_cycles": 1' "$dir/sim.err" || fail "stats: $(cat "$dir/sim.err")"

# The programmer going away ends the monitor with exit code 3.
start_sim --preloaded --burn-every 300
"$CLI" programmer monitor --socket "$dir/p" > "$dir/gone.out" 2>&1 &
mon=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
pid=""
for _ in $(seq 60); do kill -0 "$mon" 2>/dev/null || break; sleep 0.05; done
kill -0 "$mon" 2>/dev/null && { kill "$mon"; fail "monitor still running after the programmer went away"; }
wait "$mon"
rc=$?
[ $rc -eq 3 ] || fail "monitor exit code $rc: $(cat "$dir/gone.out")"
grep -q -- '--> 烧录器断开连接...' "$dir/gone.out" || fail "no removal line: $(cat "$dir/gone.out")"
echo "ok"
