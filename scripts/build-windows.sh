#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the Windows tree, build/windows (preset windows: MinGW-w64,
# Release, warnings as errors, programs linked static). It holds the Qt-free
# engine libraries, their unit tests and nrflash-cli.exe;
# scripts/test-windows.sh runs the tests under Wine.
# Usage: scripts/build-windows.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build/windows --target "$@"
else
  cmake --build --preset windows
fi
