#!/usr/bin/env bash
# A private virtual X server on a display number that the server itself finds free (Xvfb -displayfd), so that
# tests and benchmarks running at the same time never meet on one display.
#
#   source xvfb.sh; start_xvfb WIDTHxHEIGHT     starts one: DISPLAY is set, xvfb_pid is its process
#   xvfb.sh WIDTHxHEIGHT COMMAND...             runs the command in one and ends the server after it, with the
#                                               command's exit code
start_xvfb() {  # WIDTHxHEIGHT
  local fifo number=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3> "$fifo" > /dev/null 2>&1 &
  xvfb_pid=$!
  # The number is written once the server takes connections; an end without it leaves the line empty.
  read -r -t 60 number < "$fifo" || true
  rm -f "$fifo"
  if [[ -z $number ]]; then
    kill "$xvfb_pid" 2> /dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$number
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -uo pipefail
  size=$1
  shift
  start_xvfb "$size" || exit 1
  trap 'kill "$xvfb_pid" 2> /dev/null' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  "$@"
fi
