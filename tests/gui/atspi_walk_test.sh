#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts nrflash in its own X server and D-Bus session with accessibility on,
# and walks it over the real AT-SPI bus (atspi_walk.py).
# Usage: atspi_walk_test.sh NRFLASH_BINARY WALK_SCRIPT
set -euo pipefail
nrflash=$1
walk=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NRFLASH_LANG=zh
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  "$1" & app=$!
  trap "kill $app 2>/dev/null; wait $app 2>/dev/null" EXIT
  /usr/bin/python3 "$2"
' walk "$nrflash" "$walk"
