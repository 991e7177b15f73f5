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
# A tool that a script cannot do without: the script ends with 77, which ctest reports as skipped.
need_tools() {  # tool...
  local tool
  for tool; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
  done
}
# The script's temporary folder, $work, removed at its end, and made the current folder.
enter_work_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}
# A check of a value, and the entries of a stream of a video file (ffprobe), blank-separated.
expect_equal() {  # what, expected, actual
  [[ "$2" == "$3" ]] || fail "$1: expected $2, got $3"
}
probe() {  # file, stream (v:0 or a:0), entries
  ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" -of default=nw=1:nk=1 "$1" |
    tr '\n' ' ' | sed 's/ $//'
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
# Waits up to the given seconds for a file of the current folder whose name matches the pattern and that passes
# find's further tests (-size +100k); returns 1 when none came.
wait_for_file() {  # pattern, seconds, find's tests...
  local pattern=$1 ticks=$(($2 * 20)) tick
  shift 2
  for ((tick = 0; tick < ticks; ++tick)); do
    [[ -n $(find . -maxdepth 1 -name "$pattern" "$@" -print -quit) ]] && return 0
    sleep 0.05
  done
  return 1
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
