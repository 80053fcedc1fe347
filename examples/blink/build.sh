#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds blink.hex and blink.bin with SDCC (Debian package sdcc).
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sdcc -mmcs51 --model-small --code-size 0x2000 -o "$out/" blink.c
packihx "$out/blink.ihx" > blink.hex
makebin -p "$out/blink.ihx" blink.bin
