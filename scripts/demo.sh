#!/usr/bin/env bash
# Builds the tool and loads the example firmware for a 32 KB model.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev >/dev/null
model=${1:-NR7QKM1014}
echo "== nrflash-cli load examples/blink/blink.hex --model $model"
build/dev/nrflash-cli load examples/blink/blink.hex --model "$model"
