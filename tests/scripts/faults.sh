#!/usr/bin/env bash
# Faults a user can meet, on the whole program. Arguments: the skyward binary and the data folder.
# In the sanitizer build (scripts/sanitize.sh) the same runs also fail on any memory error or leak at the end.
set -euo pipefail
skyward=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_exit() {  # what, expected code, command...
  local what=$1 want=$2 got=0
  shift 2
  "$@" >"$work/out" 2>"$work/err" || got=$?
  [[ "$got" == "$want" ]] || fail "$what: exit code $got, expected $want ($(tail -3 "$work/err"))"
}

# Out of memory inside the end animation: two of its three blocks are held when the third request fails. The
# program ends through the out-of-memory stop with exit code 0, and gives every block back on the way out.
expect_exit "out of memory in the end animation" 0 \
  "$skyward" --headless --machine unlimited --keys n --memory 120 --data "$data"
grep -q "^Hey guy! Not enuff free memory 2 run diz Demo...$" out || fail "out of memory: no message"

if ((failures > 0)); then
  echo "$failures fault check(s) failed" >&2
  exit 1
fi
echo "every fault check passed"
