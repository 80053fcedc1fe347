#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the window (offscreen) into docs/screenshots/: after start-up, with
# the example firmware loaded, during and after programming it into the
# simulated chip, and with the port list dropped down; then the start-up and
# the port list again at scale factor 2 (*@2x.png), as a high-density screen
# shows them; the English window (10-english, 11-english-programmer); and the terminal view of `nrflash-cli station` with the CSV it
# wrote (scripts/station-screenshot.sh). Usage: scripts/screenshots.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release nrflash-screenshots nrflash-termshot nrflash-cli >/dev/null
out=${1:-docs/screenshots}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
QT_SCALE_FACTOR=1 build/release/nrflash-screenshots "$out"
QT_SCALE_FACTOR=2 build/release/nrflash-screenshots "$out" --look
QT_SCALE_FACTOR=1 build/release/nrflash-screenshots "$out" --english
scripts/station-screenshot.sh "$out"
