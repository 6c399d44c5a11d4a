#!/bin/bash
# The packaged bash completion of qd4107ctl: what a user gets after pressing Tab on a few command lines.
set -u
source "$1"
failures=0
check() {  # check EXPECTED WORD...: the completions of the last word, space-separated and sorted
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qd4107ctl
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [[ $got != "$expected" ]]; then
    echo "FAIL: ${*}<Tab>: expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}
check "write" qd4107ctl wr
check "read reset" qd4107ctl --sim re
check "PROFILE0 PROFILE1 PROFILE2 PROFILE3 PROFILE4 PROFILE5 PROFILE6 PROFILE7" qd4107ctl --board 1 read PRO
check "DRGLIMIT DRGRATE DRGSTEP" qd4107ctl write DRG
check "--no-update" qd4107ctl write FTW 0x1 --no
check "modulus" qd4107ctl mo
check "profile" qd4107ctl pro
check "--no-clock-check --no-update" qd4107ctl tone 100 --no
check "--clear-distance --clear-within" qd4107ctl plan 83.3 --sys-clock 250 --clear
check "load save" qd4107ctl setup ""
check "" qd4107ctl --ext-clock ""
dir=$(mktemp -d)
touch "$dir/bench.stp"
check "$dir/bench.stp" qd4107ctl setup load "$dir/be"
rm -r "$dir"
complete -p qd4107ctl >/dev/null || { echo "FAIL: not registered for qd4107ctl"; failures=$((failures + 1)); }
exit $((failures > 0))
