#!/usr/bin/env bash
# Renders the window (offscreen) into docs/screenshots/: after start-up, with
# the example firmware loaded, and during and after programming it into the
# simulated chip. Usage: scripts/screenshots.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev >/dev/null
out=${1:-docs/screenshots}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/dev/nrflash-screenshots "$out"
