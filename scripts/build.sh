#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one build preset (default: release).
# Usage: scripts/build.sh [preset] [target...]
#   release   the tree the tests run and the package is made from
#   programs  nrflash, nrflash-cli and nrflash-sim of that same tree, nothing else
#   dev       Debug, for developers; asan, tsan, fuzz: the checking trees
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
shift || true
case "$preset" in
  programs) configure=release ;;
  *) configure=$preset ;;
esac
cmake --preset "$configure" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "build/$configure" --target "$@"
else
  cmake --build --preset "$preset"
fi
