#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tool and programs the example firmware into a simulated chip
# through the real serial path (a pseudo-terminal), then hands it to a
# simulated downloader box, which writes its own target, stores it in a
# simulated offline programmer, and runs a short production station on six
# simulated chips in three sockets. Usage: scripts/demo.sh [MODEL]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only the three programs (of the release tree the tests also use).
scripts/build.sh programs >/dev/null
model=${1:-NR7QKM1014}
cli=build/release/nrflash-cli

echo "== nrflash-cli load examples/blink/blink.hex --model $model"
"$cli" load examples/blink/blink.hex --model "$model"
echo
echo "== nrflash-cli program examples/blink/blink.hex --model $model --baud 115200 --simulate chip --sim-wire-time"
"$cli" program examples/blink/blink.hex --model "$model" --baud 115200 --simulate chip --sim-wire-time
echo
echo "== nrflash-cli program examples/blink/blink.hex --model $model --simulate downloader --sim-wire-time"
"$cli" program examples/blink/blink.hex --model "$model" --simulate downloader --sim-wire-time
echo
echo "== nrflash-cli programmer download examples/blink/blink.hex --model $model --limit 1000 --simulate"
"$cli" programmer download examples/blink/blink.hex --model "$model" --limit 1000 --simulate
echo
echo "== nrflash-cli station examples/blink/blink.hex --model $model --simulate 6 --sim-ports 3 --sim-wire-time --log <csv>"
csv=$(mktemp --suffix=.csv)
"$cli" station examples/blink/blink.hex --model "$model" --simulate 6 --sim-ports 3 --sim-wire-time \
  --sim-refuse 0.3 --sim-fail 0 --sim-pause 100-600 --log "$csv"
echo "-- $csv:"
cat "$csv"
rm -f "$csv"
