#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zsh completion functions the build wrote parse, load through compinit
# from $fpath and register for their commands when sourced. Exits 77
# (skipped) where zsh is not installed.
set -euo pipefail
command -v zsh >/dev/null 2>&1 || { echo "zsh is not installed: skipped"; exit 77; }
dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for command in "$@"; do
  file=$dir/_$command
  zsh -n "$file" || { echo "FAIL: $file does not parse" >&2; exit 1; }
  # As installed: found in $fpath by compinit, autoloaded on first use.
  zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz compinit && compinit -u -d "$3/zcompdump"
    [[ ${_comps[$2]} == _$2 ]] || { print -u2 "compinit did not take _$2 for $2"; exit 1 }
  ' _ "$dir" "$command" "$work" || { echo "FAIL: compinit does not load $file" >&2; exit 1; }
  # Sourced by hand: defines the function and registers it.
  zsh -f -c '
    autoload -Uz compinit && compinit -u -d "$3/zcompdump"
    source "$1" || exit 1
    (( $+functions[_$2] )) || { print -u2 "_$2 is not defined"; exit 1 }
    [[ ${_comps[$2]} == _$2 ]] || { print -u2 "_$2 is not registered for $2"; exit 1 }
  ' _ "$file" "$command" "$work" || { echo "FAIL: sourcing $file does not register it" >&2; exit 1; }
done
echo "zsh completion: ok"
