#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets and runs each for a while (default 60 s) on
# its seed corpus, as many at a time as there are cores.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/build.sh fuzz >/dev/null
targets=(
  "fuzz_intel_hex intel_hex"
  "fuzz_isp_engine isp_replies"
  "fuzz_touch_frames touch_frames"
  "fuzz_programmer_reports programmer_reports"
  "fuzz_touch_session touch_session"
)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one fuzzer; its output goes to $scratch/<target>/log.
run() {
  local target=$1 corpus=$2 dir=$scratch/$1
  mkdir -p "$dir/corpus"
  build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "tests/fuzz/corpus/$corpus" >"$dir/log" 2>&1
}

failed=0
report() {
  local target=$1 status=$2 dir=$scratch/$1
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$dir/log"
    local keep
    keep=$(mktemp -d)
    cp -r "$dir/." "$keep/"
    echo "fuzz: $target failed; its log and crash input kept in $keep" >&2
    failed=1
  else
    echo "fuzz: $target ${seconds}s, $(grep -E 'stat::number_of_executed_units' "$dir/log" | awk '{print $2}') runs"
  fi
}

# As many at a time as there are cores; each one on its own.
slots=$(nproc)
pids=()
names=()
for entry in "${targets[@]}"; do
  read -r target corpus <<<"$entry"
  run "$target" "$corpus" &
  pids+=($!)
  names+=("$target")
  if [ ${#pids[@]} -ge "$slots" ]; then
    status=0
    wait "${pids[0]}" || status=$?
    report "${names[0]}" "$status"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  report "${names[$i]}" "$status"
done
exit "$failed"
