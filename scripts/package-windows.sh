#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows download: build/windows/nrflash-cli-VERSION-windows-x86_64.zip,
# a folder of that name holding nrflash-cli.exe (stripped), README.md and
# LICENSE. Made from the tree scripts/build-windows.sh built; the folder is
# left in build/windows/package, where scripts/test-windows.sh runs the
# shipped nrflash-cli.exe end to end. The same files give the same zip: the
# entries are in a fixed order and dated by the changelog's top entry. The
# zip is read back and its files compared with the folder's.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/windows/nrflash-cli.exe
if [ ! -f "$exe" ]; then
  echo "package-windows: $exe is not built; run scripts/build-windows.sh first" >&2
  exit 1
fi
version=$(sed -n 's/^project(nrflash VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=nrflash-cli-$version-windows-x86_64
zip=build/windows/$name.zip
date=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' packaging/changelog.in | head -n 1)
[ -n "$version" ] && [ -n "$date" ] || { echo "package-windows: no version or changelog date" >&2; exit 1; }

stage=build/windows/package/$name
rm -rf build/windows/package
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/nrflash-cli.exe" "$exe"
cp README.md LICENSE "$stage/"

python3 - "$zip" "$name" "$(date -u -d "$date" +%Y,%m,%d,%H,%M,%S)" \
  "$stage/nrflash-cli.exe" "$stage/README.md" "$stage/LICENSE" <<'PY'
import sys, zipfile
out, folder, stamp, *files = sys.argv[1:]
when = tuple(int(x) for x in stamp.split(","))
with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in files:
        info = zipfile.ZipInfo(folder + "/" + path.rsplit("/", 1)[-1], date_time=when)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            z.writestr(info, f.read())
PY
mv "$zip.part" "$zip"

# Read back: exactly the three files, each equal to its source.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 -m zipfile -e "$zip" "$scratch"
listed=$(cd "$scratch" && find . -type f | sort | tr '\n' ' ')
if [ "$listed" != "./$name/LICENSE ./$name/README.md ./$name/nrflash-cli.exe " ]; then
  echo "package-windows: the zip holds: $listed" >&2
  exit 1
fi
for f in nrflash-cli.exe README.md LICENSE; do
  cmp "$stage/$f" "$scratch/$name/$f"
done
echo "package-windows: $zip ($(stat -c %s "$zip") bytes)"
