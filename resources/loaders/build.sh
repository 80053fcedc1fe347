#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds the ISP loader programs from their sources:
#   loader_series2.asm -> loader_series2.bin (2048 bytes)
#   loader_series3.asm -> loader_series3.bin (2048 bytes)
#   loader_series4.asm -> loader_series4.bin (1024 bytes)
# Each program is assembled with sdas8051, linked with sdld into Intel HEX
# and turned into a raw image with makebin (Debian package sdcc), padded
# with 0xFF to the exact size the tool sends. Fails when a program does not
# fit its size.
#
# Usage: build.sh [output-directory]   (default: this directory)
set -euo pipefail

src=$(cd "$(dirname "$0")" && pwd)
out=${1:-$src}
mkdir -p "$out"
out=$(cd "$out" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build() {
  local name=$1 size=$2
  sdas8051 -plosgff -I"$src" "$tmp/$name.rel" "$src/$name.asm"
  sdld -n -i "$tmp/$name.ihx" "$tmp/$name.rel" -e
  makebin -p "$tmp/$name.ihx" "$tmp/$name.used"
  local used
  used=$(stat -c %s "$tmp/$name.used")
  if (( used > size )); then
    echo "build.sh: $name needs $used bytes, more than its $size" >&2
    exit 1
  fi
  makebin -s "$size" "$tmp/$name.ihx" "$tmp/$name.bin"
  if [[ $(stat -c %s "$tmp/$name.bin") -ne $size ]]; then
    echo "build.sh: $name.bin is not $size bytes" >&2
    exit 1
  fi
  cp "$tmp/$name.bin" "$out/$name.bin"
  echo "$name: $used bytes of code, padded to $size"
}

build loader_series2 2048
build loader_series3 2048
build loader_series4 1024
