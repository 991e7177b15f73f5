# Sourced by the script tests: fail notes a failed check and lets the script go on to the next one; finish ends
# the script with 1 when any check failed (naming what failed), else prints what passed.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {  # what the checks are, what passed
  if ((failures > 0)); then
    echo "$failures $1 check(s) failed" >&2
    exit 1
  fi
  echo "$2"
}
# Whether the process pid is alive and not yet a zombie.
running() {  # pid
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z ]]
}
# Waits for the background program pid and sets $code to its exit code; one that has not ended after the given
# seconds hangs: it is killed and the check fails. A bound for hangs only, far above any wait a busy machine makes.
# (It polls: a watchdog in a background subshell that is killed early would run the script's EXIT trap.)
wait_or_kill() {  # what, pid, seconds
  local tick
  for ((tick = 0; tick < $3 * 100; ++tick)); do
    running "$2" || break
    sleep 0.01
  done
  if running "$2"; then
    kill -KILL "$2" 2>/dev/null || true
    fail "$1: the program had not ended after $3 s and was killed"
  fi
  code=0
  wait "$2" || code=$?
}
# Waits until the program pid catches the signal (its handler is installed: the process has started), so that a
# signal sent next meets the program and not a process still loading. Fails after the given seconds.
wait_for_handler() {  # what, pid, signal name (INT, TERM...), seconds
  local bit mask
  bit=$(($(kill -l "$3") - 1))
  for _ in $(seq $(($4 * 100))); do
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$2/status" 2>/dev/null) || true
    [[ -n $mask ]] && (((0x$mask >> bit) & 1)) && return 0
    sleep 0.01
  done
  fail "$1: the program did not catch SIG$3 within $4 s"
}
