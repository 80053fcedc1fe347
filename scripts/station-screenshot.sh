#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs `nrflash-cli station` on simulated chips in a real terminal (tmux),
# renders its screen in the middle of the run into OUTDIR/08-station.png and
# keeps the CSV it wrote as OUTDIR/08-station.csv.
# Usage: scripts/station-screenshot.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
mkdir -p "$out"
csv="$out/08-station.csv"
rm -f "$csv"
session="nrflash-station-$$"
cmd=(build/release/nrflash-cli station examples/blink/blink.hex --model NR7QKM1014 --baud 9600
     --simulate 9 --sim-ports 3 --sim-wire-time --sim-seed 5 --sim-fail 0.15 --sim-refuse 0.2 --log "$csv")
tmux new-session -d -s "$session" -x 110 -y 22 "${cmd[*]}; sleep 120"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT
# Mid-run: once the first chips have their results.
for _ in $(seq 100); do
  sleep 0.2
  if [ "$(tmux capture-pane -p -t "$session" | grep -c ' chip ')" -ge 3 ]; then break; fi
done
sleep 2.2
tmux capture-pane -e -p -t "$session" | QT_QPA_PLATFORM=offscreen build/release/nrflash-termshot "$out/08-station.png"
# The CSV is complete once the run ends.
for _ in $(seq 300); do
  if tmux capture-pane -p -t "$session" | grep -q '^totals:'; then break; fi
  sleep 0.2
done
echo "$out/08-station.png, $csv"
