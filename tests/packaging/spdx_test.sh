#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project (C++, CMake, shell, Python, the loaders'
# assembly) names its licence in its first lines.
# Usage: spdx_test.sh SOURCE_DIR
set -euo pipefail
src=$1
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -- '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' '*CMakeLists.txt' '*.asm' '*.inc' '.ci/run')
else
  files=$(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.py' \
          -o -name '*.cmake' -o -name CMakeLists.txt -o -name '*.asm' -o -name '*.inc' \) -print)
fi
[ -n "$files" ] || { echo "spdx: no sources found in $src" >&2; exit 1; }
missing=0
while read -r f; do
  if ! head -3 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "spdx: $f lacks 'SPDX-License-Identifier: MIT' in its first lines" >&2
    missing=1
  fi
done <<<"$files"
exit $missing
