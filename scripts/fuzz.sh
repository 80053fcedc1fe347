#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a while (default 60 s) on
# its seed corpus. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/build.sh fuzz >/dev/null
run() {
  local target=$1 corpus=$2 scratch status
  scratch=$(mktemp -d)
  echo "fuzz: $target for ${seconds}s"
  set +e
  build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch" "tests/fuzz/corpus/$corpus" >"$scratch/log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/log"
    echo "fuzz: $target failed; crash input kept in $scratch" >&2
    return "$status"
  fi
  grep -E 'stat::number_of_executed_units' "$scratch/log" || true
  rm -rf "$scratch"
}
run fuzz_intel_hex intel_hex
run fuzz_isp_engine isp_replies
run fuzz_touch_frames touch_frames
run fuzz_programmer_reports programmer_reports
run fuzz_touch_session touch_session
