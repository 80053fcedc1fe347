#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages keep up with the programs: every long option a program
# prints under --help is in its page, every command (and command of a
# command) has a subsection whose heading names it and which names each of
# the command's options, and every exit code of nrflash-cli and nrflash-sim
# is listed under EXIT STATUS. With scdoc installed, each page also turns
# into roff that groff reads without a warning. The check itself must refuse
# a page that lost an option or an exit code.
# Usage: man_pages_test.sh SOURCE_DIR NRFLASH NRFLASH_CLI NRFLASH_SIM
set -u
src="$1"
nrflash="$2" cli="$3" sim="$4"
pages="$src/docs/man"
fail() { echo "FAIL: $*"; exit 1; }
export QT_QPA_PLATFORM=offscreen

# The long options of a --help text: the option names at the start of its
# option lines (Qt's "  -h, --help    Displays ...", CLI11's
# "  -m,--model TEXT:MODEL REQUIRED"), not the words of their descriptions.
long_options() {
  sed -n 's/^[[:space:]]\{1,\}\(-[^[:space:]].*\)$/\1/p' <<<"$1" | sed 's/   *.*//' \
    | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u
}

# The commands a CLI11 --help text lists under "Subcommands:".
commands_of() {
  sed -n '/^Subcommands:/,/^$/p' <<<"$1" | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# The text of the page's "## " subsections whose heading names the command
# (the heading "## program, verify" covers program and verify).
subsection() {
  awk -v name="$2" '
    /^#/ { h = $0; sub(/^## /, "", h); gsub(/,/, " ", h)
           inside = ($0 ~ /^## /) && index(" " h " ", " " name " ") > 0 }
    inside' "$1"
}

# The page's "# NAME" section, up to the next section.
section() {
  awk -v name="$2" '/^# / { inside = ($0 == "# " name); next } inside' "$1"
}

names_option() {  # TEXT OPTION
  grep -Eq -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|\$)" <<<"$1"
}

# check_program PAGE PROGRAM [COMMAND...]: the options and commands
# PROGRAM COMMAND... --help prints are in PAGE. Prints each fault and
# counts them in $faults.
check_program() {
  local page="$1" program="$2"
  shift 2
  local help text opt sub
  help=$("$program" "$@" --help 2>&1) || { echo "$(basename "$program") $* --help fails"; faults=$((faults + 1)); return; }
  # The program, and a command made of commands (programmer download and
  # programmer monitor), against the whole page; any other command against
  # its subsection.
  if [ $# -eq 0 ] || [ -n "$(commands_of "$help")" ]; then
    text=$(cat "$page")
  else
    text=$(subsection "$page" "$*")
    if [ -z "$text" ]; then
      echo "$(basename "$page"): no subsection for '$*'"
      faults=$((faults + 1))
      return
    fi
  fi
  for opt in $(long_options "$help"); do
    # Every command has --help; the page says so once.
    [ $# -gt 0 ] && [ "$opt" = "--help" ] && continue
    names_option "$text" "$opt" || { echo "$(basename "$page"): ${*:-the program}: $opt is missing"; faults=$((faults + 1)); }
  done
  for sub in $(commands_of "$help"); do
    grep -qw -- "$sub" "$page" || { echo "$(basename "$page"): the command $* $sub is not named"; faults=$((faults + 1)); }
    check_program "$page" "$program" "$@" "$sub"
  done
}

# check_exit_codes PAGE HEADER: every "= N," of HEADER's exit codes is
# listed under the page's EXIT STATUS.
check_exit_codes() {
  local status code codes
  status=$(section "$1" "EXIT STATUS")
  codes=$(sed -n 's/^ *k[A-Za-z]*Exit[A-Za-z]* = \([0-9]\{1,\}\),.*/\1/p' "$2")
  [ -n "$codes" ] || { echo "no exit codes in $2"; faults=$((faults + 1)); return; }
  for code in $codes; do
    grep -qw -- "$code" <<<"$status" || { echo "$(basename "$1"): exit code $code is not under EXIT STATUS"; faults=$((faults + 1)); }
  done
}

# check_all PAGES_DIR: everything above, on the pages in PAGES_DIR.
check_all() {
  faults=0
  check_program "$1/nrflash.1.scd" "$nrflash"
  check_program "$1/nrflash-cli.1.scd" "$cli"
  check_program "$1/nrflash-sim.1.scd" "$sim"
  check_exit_codes "$1/nrflash-cli.1.scd" "$src/cli/ExitCodes.h"
  check_exit_codes "$1/nrflash-sim.1.scd" "$src/sim/SimCommands.h"
  [ "$faults" -eq 0 ]
}

check_all "$pages" || fail "the manual pages lag behind the programs ($faults faults)"

# The check refuses a page that lost one option of one command, or an exit
# code.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
last_option=$(long_options "$("$cli" program --help)" | tail -1)
[ -n "$last_option" ] || fail "nrflash-cli program --help lists no long option"
cp "$pages"/*.scd "$scratch"/
awk -v opt="$last_option" '
  /^## / { inside = ($0 ~ /^## program[ ,]/) }
  inside && index($0, opt) { next }
  { print }' "$pages/nrflash-cli.1.scd" >"$scratch/nrflash-cli.1.scd"
check_all "$scratch" >/dev/null && fail "the check takes a page whose 'program' lacks $last_option"
cp "$pages/nrflash-cli.1.scd" "$scratch/"
grep -v '^\*64\*$' "$pages/nrflash-cli.1.scd" >"$scratch/nrflash-cli.1.scd"
check_all "$scratch" >/dev/null && fail "the check takes a page without exit code 64"

# Each page is valid scdoc, and groff reads the roff without a warning.
if command -v scdoc >/dev/null; then
  for scd in "$pages"/*.scd; do
    scdoc <"$scd" >"$scratch/page.1" || fail "scdoc refuses $(basename "$scd")"
    if command -v groff >/dev/null; then
      warnings=$(groff -ww -z -man "$scratch/page.1" 2>&1)
      [ -z "$warnings" ] || fail "groff warns on $(basename "$scd"): $warnings"
    fi
  done
else
  echo "note: scdoc is not installed; the pages were not rendered"
fi
echo "man pages: $(ls "$pages"/*.scd | wc -l) pages name every option, command and exit code"
