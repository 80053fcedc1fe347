#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds nrflash-cli's Qt-free Windows parts into two small static programs
# with mingw-w64 and runs them under Wine, in a private prefix that is
# removed afterwards:
#   - log lines in Chinese and English reach a file redirect as UTF-8, and
#     a console (through WriteConsoleW) as the same characters;
#   - COM ports mapped to a pty (HKLM\Software\Wine\Ports) are listed in
#     natural order.
# Needs g++-mingw-w64-x86-64-posix, wine and python3 (for the pty).
# Usage: scripts/wine-check.sh [work folder]   (default build/wine-check)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${1:-build/wine-check}")
mkdir -p "$work"
cxx=x86_64-w64-mingw32-g++-posix
flags=(-std=c++20 -O1 -static -Wall -Wextra -Werror -I.)

cmake -DTS=translations/nrflash_en.ts -DOUTPUT="$work/EnglishCatalogueTable.cpp" -DFUNCTION=EnglishCatalogueEntries \
  -P cmake/CatalogueFromTs.cmake
"$cxx" "${flags[@]}" tests/windows/ConsoleTextCheck.cpp cli/CliLanguage.cpp cli/ConsoleOutput.cpp cli/TerminalLog.cpp \
  cli/TerminalProgress.cpp cli/TerminalFit.cpp core/Text.cpp core/LogLine.cpp core/Catalogue.cpp \
  core/EnglishCatalogue.cpp core/LanguageChoice.cpp "$work/EnglishCatalogueTable.cpp" -o "$work/console-text-check.exe"
"$cxx" "${flags[@]}" tests/windows/PortsCheck.cpp serial/WindowsPorts.cpp serial/WindowsPortMerge.cpp \
  serial/PortList.cpp -lsetupapi -ladvapi32 -o "$work/ports-check.exe"

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/nrflash-wine.XXXXXX)
export WINEDEBUG=-all
pty_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$pty_pid" ] && kill "$pty_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# A persistent server, its output nowhere (Wine's services would hold a pipe).
wineserver -p >/dev/null 2>&1
failed=0
check() {
  if [ "$1" = ok ]; then echo "ok    $2"; else echo "FAIL  $2"; failed=1; fi
}

# Into a file: the UTF-8 bytes (lines end in CR LF, the C runtime's text mode).
for lang in zh en; do
  wine "$work/console-text-check.exe" $lang >"$work/file-$lang.txt"
done
printf ' 12:34:56--> 烧录器断开连接，下载失败!\r\n 12:34:56--> 回放结束，共 2 次轮询\r\ncolour 0, terminal 0, columns 0\r\n' >"$work/want-zh.txt"
printf ' 12:34:56--> Programmer disconnected, download failed!\r\n 12:34:56--> Replay finished, 2 polls\r\ncolour 0, terminal 0, columns 0\r\n' >"$work/want-en.txt"
for lang in zh en; do
  cmp -s "$work/file-$lang.txt" "$work/want-$lang.txt" && r=ok || r=fail
  check $r "$lang: a file redirect gets the UTF-8 bytes"
done

# On a console (Wine's, on a pty): the same characters, in colour.
for lang in zh en; do
  script -qec "wine $work/console-text-check.exe $lang" /dev/null >"$work/console-$lang.raw" 2>&1 || true
  # Wine's console redraws with cursor movement; keep only the characters.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console-$lang.raw" | tr -d '\r' >"$work/console-$lang.txt"
done
grep -qF -- "--> 烧录器断开连接，下载失败!" "$work/console-zh.txt" && grep -qF "共 2 次轮询" "$work/console-zh.txt" \
  && grep -qF "colour 1, terminal 1" "$work/console-zh.txt" && r=ok || r=fail
check $r "zh: a console shows the Chinese lines, in colour"
grep -qF -- "--> Replay finished, 2 polls" "$work/console-en.txt" && r=ok || r=fail
check $r "en: a console shows the English lines"

# COM ports: three mapped to one pty, listed in natural order.
python3 -c 'import os, pty, time; m, s = pty.openpty(); print(os.ttyname(s), flush=True); time.sleep(600)' \
  >"$work/pty.txt" &
pty_pid=$!
for _ in $(seq 50); do [ -s "$work/pty.txt" ] && break; sleep 0.1; done
pts=$(cat "$work/pty.txt")
for port in COM10 COM7 COM2; do
  wine reg add 'HKLM\Software\Wine\Ports' /v $port /t REG_SZ /d "$pts" /f >/dev/null
done
# Wine maps its ports when it starts.
wineserver -k
wineserver -w
wineserver -p >/dev/null 2>&1
wine "$work/ports-check.exe" | tr -d '\r' >"$work/ports.txt"
grep -o '^COM[0-9]*' "$work/ports.txt" | grep -E '^COM(2|7|10)$' | tr '\n' ' ' | grep -qx 'COM2 COM7 COM10 ' && r=ok || r=fail
check $r "ports: COM2, COM7 and COM10 listed in natural order ($(tr '\n' ';' <"$work/ports.txt"))"
grep -qF 'COM7 \\.\COM7' "$work/ports.txt" && r=ok || r=fail
check $r "ports: opened through \\\\.\\COM7"
exit $failed
