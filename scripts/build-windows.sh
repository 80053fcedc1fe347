#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the Windows tree, build/windows (preset windows: MinGW-w64,
# Release, warnings as errors, programs linked static). So far it holds the
# Qt-free engine libraries and their unit tests; scripts/test-windows.sh runs
# those under Wine.
# Usage: scripts/build-windows.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build/windows --target "$@"
else
  cmake --build --preset windows
fi
