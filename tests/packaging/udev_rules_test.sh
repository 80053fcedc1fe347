#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The udev rules parse: with `udevadm verify` where udevadm has it, else
# with a check of the rules syntax of our own (every line a comma-separated
# list of KEY[{attr}] OP "value", match keys with == or !=, assignments with
# =, +=, -= or :=). The check itself must
# refuse a few broken rules. Usage: udev_rules_test.sh RULES
set -u
rules="$1"
fail() { echo "FAIL: $*"; exit 1; }

match_keys=' ACTION DEVPATH KERNEL KERNELS NAME SYMLINK SUBSYSTEM SUBSYSTEMS DRIVER DRIVERS ATTR ATTRS SYSCTL ENV CONST TAG TAGS TEST PROGRAM RESULT '
assign_keys=' NAME SYMLINK OWNER GROUP MODE TAG ENV ATTR SYSCTL RUN LABEL GOTO IMPORT OPTIONS SECLABEL '
attr_keys=' ATTR ATTRS SYSCTL ENV CONST TEST RUN IMPORT SECLABEL '

# check_rules FILE: prints the first fault and returns 1, or returns 0.
check_rules() {
  local n=0 line rest key attr op
  local re='^[[:space:]]*([A-Z_]+)(\{[^}]*\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"(([^"\\]|\\.)*)"[[:space:]]*(,[[:space:]]*|$)'
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    case "$line" in ''|'#'*) continue ;; esac
    [[ "$line" =~ ^[[:space:]]*$ ]] && continue
    rest=$line
    while [ -n "$rest" ]; do
      [[ "$rest" =~ $re ]] || { echo "line $n: cannot read '$rest'"; return 1; }
      key=${BASH_REMATCH[1]} attr=${BASH_REMATCH[2]} op=${BASH_REMATCH[3]}
      if [ -n "$attr" ] && [[ "$attr_keys" != *" $key "* ]]; then
        echo "line $n: $key takes no {attribute}"; return 1
      fi
      if [ "$op" = "==" ] || [ "$op" = "!=" ]; then
        [[ "$match_keys" == *" $key "* ]] || { echo "line $n: $key cannot be matched"; return 1; }
      else
        [[ "$assign_keys" == *" $key "* ]] || { echo "line $n: $key cannot be assigned"; return 1; }
      fi
      rest=${rest:${#BASH_REMATCH[0]}}
    done
  done < "$1"
  return 0
}

[ -f "$rules" ] || fail "no rules file $rules"
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$rules" || fail "udevadm verify rejects $rules"
fi

# The check refuses what udev would refuse.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bad=(
  'SUBSYSTEM="usb-serial", ATTR{latency_timer}="1"'
  'ACTION=="add", ATTR{latency_timer}=1'
  'ACTION=="add" ATTR{latency_timer}="1"'
  'ACTION=="add", DRIVER{x}=="ftdi_sio", ATTR{latency_timer}="1"'
)
for b in "${bad[@]}"; do
  printf '%s\n' "$b" > "$dir/bad.rules"
  check_rules "$dir/bad.rules" >/dev/null && fail "the check takes a broken rule: $b"
done

why=$(check_rules "$rules") || fail "$rules: $why"
grep -Eq '^ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTRS\{idVendor\}=="0403", ATTR\{latency_timer\}="1"$' "$rules" \
  || fail "no rule sets the FTDI adapters' latency timer"
echo "udev rules: $(grep -cv '^\s*\(#\|$\)' "$rules") rules parse"
