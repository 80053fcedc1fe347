#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion scripts the build wrote for nrflash-cli and nrflash-sim,
# sourced into a plain non-interactive bash (no bash-completion) and asked
# as readline would: COMP_WORDS and COMP_CWORD set, the function that
# `complete` registered called. What they offer is checked against the
# programs themselves: their --help, `nrflash-cli models`, what their
# validators accept, a pseudo-terminal nrflash-sim opens.
set -euo pipefail
cli=$1
sim=$2
cli_script=$3
sim_script=$4
examples=$5
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# offers SCRIPT WORD... : what completing the last WORD offers, sorted, one a line.
offers() {
  local script=$1
  shift
  bash --norc --noprofile -c '
    source "$1" || exit 3
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(( $# - 1 ))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    registered=$(complete -p "${1##*/}") || exit 4
    fn=$(sed -n "s/.*-F \([^ ]*\) .*/\1/p" <<<"$registered")
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$script" "$@" | sed '/^$/d' | LC_ALL=C sort
}

sorted() { tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort; }

# expect_same WHAT GOT WANT
expect_same() {
  [ "$2" = "$3" ] || fail "$1: offered
$2
wanted
$3"
}

# The long and short option names a command's --help lists.
help_options() {
  "$@" --help | grep -E '^  +-' | awk '{ print $1 }' | tr ',' '\n' | sed 's/{.*}//' | LC_ALL=C sort -u
}
# The subcommands a command's --help lists.
help_subcommands() {
  "$@" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' | LC_ALL=C sort
}

for s in "$cli_script" "$sim_script"; do
  bash -n "$s" || fail "$s does not parse"
done
# The files in the build tree are what the programs print now.
cmp -s "$cli_script" <("$cli" completion bash) || fail "$cli_script is not what $cli completion bash prints"
cmp -s "$sim_script" <("$sim" completion bash) || fail "$sim_script is not what $sim completion bash prints"

# Subcommands, at the top and nested; the hidden `completion` is not offered.
expect_same "nrflash-cli subcommands" "$(offers "$cli_script" "$cli" '')" "$(help_subcommands "$cli")"
expect_same "nrflash-cli pro" "$(offers "$cli_script" "$cli" pro)" "$(sorted <<<'program programmer')"
expect_same "nrflash-cli programmer subcommands" "$(offers "$cli_script" "$cli" programmer '')" \
  "$(help_subcommands "$cli" programmer)"
expect_same "nrflash-cli --lang en programmer" "$(offers "$cli_script" "$cli" --lang en programmer '')" \
  "$(sorted <<<'download monitor')"
[ -z "$(offers "$cli_script" "$cli" comp)" ] || fail "the hidden completion command is offered"
expect_same "nrflash-sim subcommands" "$(offers "$sim_script" "$sim" '')" "$(help_subcommands "$sim")"

# Options: every one --help lists, plus the program's own (--lang,
# --version), which the parser takes after a subcommand too.
for command in "program" "verify" "load" "station" "touch" "programmer download" "programmer monitor"; do
  # shellcheck disable=SC2086
  got=$(offers "$cli_script" "$cli" $command -)
  # shellcheck disable=SC2086
  want=$( (help_options "$cli" $command; echo --lang; echo --version) | LC_ALL=C sort -u)
  expect_same "nrflash-cli $command options" "$got" "$want"
done
expect_same "nrflash-cli program --sim" "$(offers "$cli_script" "$cli" program fw.hex --sim)" \
  "$(sorted <<<'--sim-wire-time --simulate')"
for command in chip downloader programmer touch; do
  expect_same "nrflash-sim $command options" "$(offers "$sim_script" "$sim" "$command" -)" \
    "$(help_options "$sim" "$command")"
done

# --model: the models `nrflash-cli models` lists (below its header row), in
# every way of writing it; nrflash-sim offers the same catalogue.
models=$("$cli" models | tail -n +2 | cut -d ' ' -f 1 | LC_ALL=C sort)
[ "$(wc -l <<<"$models")" -ge 2 ] || fail "nrflash-cli models lists no models: $models"
expect_same "program --model" "$(offers "$cli_script" "$cli" program --model '')" "$models"
expect_same "programmer download -m" "$(offers "$cli_script" "$cli" programmer download fw.hex -m '')" "$models"
expect_same "station --model=" "$(offers "$cli_script" "$cli" station --model = '')" "$models"
expect_same "load --model=NR7QKM101" "$(offers "$cli_script" "$cli" load --model = NR7QKM101)" \
  "$(grep '^NR7QKM101' <<<"$models")"
expect_same "load --model=NR7QKM101 as one word" "$(offers "$cli_script" "$cli" load --model=NR7QKM101)" \
  "$(grep '^NR7QKM101' <<<"$models" | sed 's/^/--model=/')"
expect_same "nrflash-sim chip --model" "$(offers "$sim_script" "$sim" chip --model '')" "$models"
expect_same "nrflash-sim downloader -m" "$(offers "$sim_script" "$sim" downloader --stats -m '')" "$models"

# Fixed sets come from the validators: each value offered is accepted.
langs=$(offers "$cli_script" "$cli" --lang '')
expect_same "--lang" "$langs" "$(sorted <<<'en en_US zh zh_CN')"
expect_same "program --lang e" "$(offers "$cli_script" "$cli" program --lang e)" "$(sorted <<<'en en_US')"
for lang in $langs; do
  "$cli" --lang "$lang" models >/dev/null || fail "--lang $lang is offered but refused"
done
! "$cli" --lang fr models >/dev/null 2>&1 || fail "--lang fr is accepted: the check above proves nothing"
hex=$examples/blink/blink.hex
modes=$(offers "$cli_script" "$cli" load "$hex" -m NR7QKM1014 --mode '')
expect_same "load --mode" "$modes" "$(sorted <<<'isp programmer')"
for mode in $modes; do
  "$cli" load "$hex" -m NR7QKM1014 --mode "$mode" >/dev/null || fail "--mode $mode is offered but refused"
done
expect_same "program --baud 1" "$(offers "$cli_script" "$cli" program --baud 1)" "$(sorted <<<'115200 1200 19200')"
expect_same "program --simulate" "$(offers "$cli_script" "$cli" program --simulate '')" "$(sorted <<<'chip downloader')"
# A value with nothing to offer (a number) offers nothing, not files.
[ -z "$(offers "$cli_script" "$cli" station --count '')" ] || fail "station --count offers something"

# Files: the firmware file offers HEX/BIN names in any case and folders; a
# flag before it takes no value; once it is given, the options follow.
mkdir -p "$work/files/sub dir" "$work/files/fw.hex.d"
touch "$work/files/fw.hex" "$work/files/FW2.BIN" "$work/files/boot.ihx" "$work/files/notes.txt" \
  "$work/files/log.csv" "$work/files/image.hexes"
cd "$work/files"
firmware=$(sorted <<<'FW2.BIN boot.ihx fw.hex fw.hex.d')$'\n'"sub dir"
firmware=$(LC_ALL=C sort <<<"$firmware")
expect_same "program FILE" "$(offers "$cli_script" "$cli" program '')" "$firmware"
expect_same "verify --json FILE" "$(offers "$cli_script" "$cli" verify --json '')" "$firmware"
expect_same "programmer download FILE" "$(offers "$cli_script" "$cli" programmer download -m NR7QKM1003 '')" "$firmware"
expect_same "program FILE f" "$(offers "$cli_script" "$cli" program f)" "$(sorted <<<'fw.hex fw.hex.d')"
expect_same "station --log" "$(offers "$cli_script" "$cli" station --log '')" \
  "$(printf '%s\n' fw.hex.d log.csv 'sub dir' | LC_ALL=C sort)"
expect_same "load --dump-image" "$(offers "$cli_script" "$cli" load --dump-image '')" \
  "$(ls -A | LC_ALL=C sort)"
expect_same "program --loader-dir" "$(offers "$cli_script" "$cli" program --loader-dir '')" \
  "$(printf '%s\n' fw.hex.d 'sub dir' | LC_ALL=C sort)"
got=$(offers "$cli_script" "$cli" program fw.hex -m NR7QKM1003 '')
grep -qx -- '--port' <<<"$got" && ! grep -qx 'fw.hex' <<<"$got" \
  || fail "after FILE and --model, program offers: $got"
cd - >/dev/null

# Ports: the pseudo-terminal a simulated chip opens is offered, by path.
"$sim" chip --model NR7QKM1003 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
pty=$(head -n 1 "$work/sim.out")
[[ $pty == /dev/pts/* ]] || fail "nrflash-sim printed no pty: '$pty'"
grep -qx "$pty" <<<"$(offers "$cli_script" "$cli" program --port '')" || fail "program --port does not offer $pty"
grep -qx "$pty" <<<"$(offers "$cli_script" "$cli" touch -p /dev/pts/)" || fail "touch -p /dev/pts/ does not offer $pty"
grep -qx "$pty" <<<"$(offers "$cli_script" "$cli" station --port /dev/ttyUSB0 --port '')" \
  || fail "a second station --port does not offer $pty"
echo "bash completion: ok"
