#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package (build/release/nrflash_*.deb) from the release
# tree, the one scripts/test.sh runs every test on (built here if it is not
# yet), and checks it: the files installed into a scratch root land where the
# desktop entry and the udev rules expect them, the rules parse, the shell
# completion loads, the package carries the same files (stripped), its
# licence, changelog, manual pages and computed dependencies, and lintian
# finds no error or warning in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
tree=build/release
scripts/build.sh release >/dev/null
rm -f "$tree"/nrflash_*.deb
(cd "$tree" && cpack -G DEB >/dev/null)
deb=$(ls "$tree"/nrflash_*.deb)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$tree" --prefix /usr >/dev/null

fail() { echo "package: $*" >&2; exit 1; }
for f in usr/bin/nrflash usr/bin/nrflash-cli usr/bin/nrflash-sim; do
  [ -x "$root/$f" ] || fail "$f is not installed"
done
desktop=$root/usr/share/applications/nrflash.desktop
[ -f "$desktop" ] || fail "the desktop entry is not installed"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "Icon=$icon_name is not installed"
rules=$root/usr/lib/udev/rules.d/60-nrflash.rules
[ -f "$rules" ] || fail "the udev rules are not installed"
grep -q 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="ffca", ATTRS{idProduct}=="0123"' "$rules" \
  || fail "the udev rules do not name the programmer"
grep -q 'DRIVER=="ftdi_sio", ATTRS{idVendor}=="0403", ATTR{latency_timer}="1"' "$rules" \
  || fail "the udev rules do not set the FTDI adapters' latency timer"
# udevadm verify where udevadm has it, else a syntax check of our own.
bash tests/packaging/udev_rules_test.sh "$rules" >/dev/null || fail "the installed udev rules do not parse"
"$root/usr/bin/nrflash-cli" --help >/dev/null || fail "the installed nrflash-cli does not start"
# Shell completion: bash's where bash-completion loads it by the command's
# name, parsing and registering itself when sourced; zsh's in its vendor folder.
for p in nrflash-cli nrflash-sim; do
  comp=$root/usr/share/bash-completion/completions/$p
  [ -f "$comp" ] || fail "the bash completion of $p is not installed"
  bash -n "$comp" || fail "the bash completion of $p does not parse"
  bash --norc --noprofile -c 'source "$1" && complete -p "$2" >/dev/null' _ "$comp" "$p" \
    || fail "the bash completion of $p does not load"
  [ -f "$root/usr/share/zsh/vendor-completions/_$p" ] || fail "the zsh completion of $p is not installed"
done

# The AppStream description validates and names the programmer's USB id.
metainfo=$root/usr/share/metainfo/io.github.nrflash.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null \
  || { appstreamcli validate --no-net --pedantic "$metainfo" >&2; fail "the AppStream metainfo does not validate"; }
grep -q '<modalias>usb:vFFCAp0123d\*</modalias>' "$metainfo" || fail "the metainfo does not name the programmer's USB id"
grep -q "<release version=\"$(sed -n 's/^project(nrflash VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)\"" "$metainfo" \
  || fail "the metainfo's newest release is not this version"

# "Open with": with the package's MIME type and desktop entry installed (and
# nothing of the user's own), a .hex file is an Intel HEX image, nrflash is
# the application a desktop offers for it, and opening a file whose name has
# a space and Chinese letters starts nrflash with that one path.
desk=$(mktemp -d)
trap 'rm -rf "$root" "$desk"' EXIT
update-mime-database "$root/usr/share/mime" >/dev/null
update-desktop-database "$root/usr/share/applications" >/dev/null 2>&1
mkdir -p "$desk/bin" "$desk/home" "$desk/files"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/args"\n' "$desk" >"$desk/bin/nrflash"
chmod +x "$desk/bin/nrflash"
hex="$desk/files/固件 v1.hex"
cp examples/blink/blink.hex "$hex"
as_desktop() {
  env PATH="$1:$PATH" XDG_DATA_DIRS="$root/usr/share:/usr/share" XDG_DATA_HOME="$desk/home" \
      XDG_CONFIG_HOME="$desk/home" XDG_CONFIG_DIRS="$desk/home" "${@:2}"
}
# (Read whole before matching: grep -q stops at its match, and under
# pipefail the writer's broken pipe would fail the check.)
type=$(as_desktop "$root/usr/bin" gio info -a standard::content-type "$hex")
grep -q 'standard::content-type: text/x-ihex' <<<"$type" || fail "a .hex file is not an Intel HEX image to the desktop"
offered=$(as_desktop "$root/usr/bin" gio mime text/x-ihex)
grep -q '^Default application for .*nrflash\.desktop' <<<"$offered" \
  || fail "the desktop does not offer nrflash for a .hex file: $offered"
as_desktop "$desk/bin" gio open "$hex"
for _ in $(seq 50); do [ -s "$desk/args" ] && break; sleep 0.2; done
[ "$(cat "$desk/args" 2>/dev/null)" = "$hex" ] || fail "opening a .hex file does not start nrflash with its path"

# The programs in the package are the ones the tests ran on, stripped of
# their symbols.
unpacked=$(mktemp -d)
trap 'rm -rf "$root" "$desk" "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for p in nrflash nrflash-cli nrflash-sim; do
  built=$tree/$p
  strip --remove-section=.comment -o "$unpacked/$p.stripped" "$built"
  cmp -s "$unpacked/usr/bin/$p" "$unpacked/$p.stripped" || fail "$deb holds a $p that is not $built"
  file -b "$unpacked/usr/bin/$p" | grep -q 'stripped' && ! file -b "$unpacked/usr/bin/$p" | grep -q 'not stripped' \
    || fail "$deb holds an unstripped $p"
done

# The package holds the same files, and dpkg-shlibdeps found the libraries.
listed=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./##')
for f in usr/bin/nrflash usr/bin/nrflash-cli usr/bin/nrflash-sim \
         usr/share/applications/nrflash.desktop \
         usr/share/icons/hicolor/scalable/apps/nrflash.svg \
         usr/lib/udev/rules.d/60-nrflash.rules \
         usr/share/doc/nrflash/copyright usr/share/doc/nrflash/changelog.gz \
         usr/share/metainfo/io.github.nrflash.metainfo.xml usr/share/mime/packages/nrflash.xml \
         usr/share/man/man1/nrflash.1.gz usr/share/man/man1/nrflash-cli.1.gz \
         usr/share/man/man1/nrflash-sim.1.gz \
         usr/share/bash-completion/completions/nrflash-cli usr/share/bash-completion/completions/nrflash-sim \
         usr/share/zsh/vendor-completions/_nrflash-cli usr/share/zsh/vendor-completions/_nrflash-sim; do
  grep -qx "$f" <<<"$listed" || fail "$deb lacks $f"
done
# Each manual page renders without a warning (as lintian reads it), names
# its program in its NAME line, and is gzipped without a name or time.
for p in nrflash nrflash-cli nrflash-sim; do
  page=$unpacked/usr/share/man/man1/$p.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) \
    || fail "man cannot render $p(1): $warnings"
  [ -z "$warnings" ] || fail "$p(1) renders with warnings: $warnings"
  lexgrog "$page" | grep -q "\"$p - " || fail "$p(1) has no NAME line for $p"
  [ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || fail "$p(1) is gzipped with a time stamp"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks the Qt libraries: $depends"
grep -q 'libudev1' <<<"$depends" || fail "Depends lacks libudev (device arrival and removal): $depends"
grep -q 'qt6-translations-l10n' <<<"$(dpkg-deb -f "$deb" Recommends)" \
  || fail "Recommends lacks Qt's translations (its dialogs in Chinese)"
# The licence in Debian's machine-readable form, the changelog readable,
# a real-looking maintainer.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$unpacked/usr/share/doc/nrflash/copyright" || fail "the copyright file is not in the machine-readable format"
zcat "$unpacked/usr/share/doc/nrflash/changelog.gz" | head -1 | grep -q "^nrflash ($(dpkg-deb -f "$deb" Version))" \
  || fail "the changelog does not start with this version"
case "$(dpkg-deb -f "$deb" Maintainer)" in
  *@localhost*|"") fail "the Maintainer field is not a real address" ;;
esac
grep -q 'libhidapi' <<<"$depends" || echo "package: note: Depends has no hidapi yet: $depends"
# Debian's own checks: no error and no warning.
lintian --fail-on error,warning "$deb" >&2 || fail "lintian finds errors or warnings in $deb"
echo "package: $deb"
echo "package: Depends: $depends"
