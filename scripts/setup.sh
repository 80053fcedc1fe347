#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package nrflash needs to build, test and run its demo.
# Idempotent and non-interactive; runs apt only for what is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgl-dev
  libhidapi-dev libudev-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  fonts-wqy-microhei fonts-dejavu-core
  sdcc srecord
  xvfb xauth tmux
  at-spi2-core dbus-daemon python3-pyatspi
  dpkg-dev desktop-file-utils file binutils lintian scdoc man-db
  appstream shared-mime-info libglib2.0-bin zsh
  ccache
  g++-mingw-w64-x86-64-posix wine wine64 libasio-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
