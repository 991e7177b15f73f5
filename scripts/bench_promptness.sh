#!/usr/bin/env bash
# How promptly the program answers, in wall time on this machine: from a stop signal to the program's end
# (headless at the start screen and in the middle of the show, recording with ffmpeg stopped, in a window under
# a private Xvfb server), and from the start of a window run to its window being mapped and to its first picture. Each figure is the median and the largest of RUNS runs, in milliseconds. The
# tests check only that the program ends; these figures are for the README, with the machine they came from.
#
#   scripts/bench_promptness.sh [RUNS] [BINARY] [DATA_FOLDER]     (defaults: 5, build/src/skyward, build/data)
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/scripts/lib/xvfb.sh  # start_xvfb
runs=${1:-5}
binary=$(realpath "${2:-build/src/skyward}")
data=$(realpath "${3:-build/data}")
[[ -x $binary ]] || { echo "no program at $binary (build it first)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
now_ns() { date +%s%N; }

# Prints "median max" of the numbers on standard input.
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "%d ms median, %d ms at most\n", v[int((NR + 1) / 2)], v[NR] }'; }

# One stop: starts the command, waits, sends the signal and prints the milliseconds to the program's end.
stop_ms() {  # delay signal command...
  local delay=$1 signal=$2 pid sent
  shift 2
  env --default-signal=INT "$@" > /dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  # A recording: stop its ffmpeg first, so that the program is blocked writing into a full pipe.
  if [[ ${STALL:-} == 1 ]]; then
    kill -STOP $(pgrep -P "$pid" ffmpeg) 2> /dev/null || true
    sleep 0.5
  fi
  sent=$(now_ns)
  kill -"$signal" "$pid"
  wait "$pid" || true
  echo $((($(now_ns) - sent) / 1000000))
}

repeat() {  # what, command...
  local what=$1
  shift
  printf '%-40s ' "$what"
  for _ in $(seq "$runs"); do "$@"; done | summary
}

echo "$(nproc) processors: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
repeat "SIGINT, headless start screen" stop_ms 0.3 INT "$binary" --headless --keys "@6000000 n" --data "$data"
mkdir dumps
repeat "SIGTERM, headless show writing dumps" stop_ms 0.4 TERM "$binary" --headless --machine 386sx --keys n \
  --data "$data" --dump-frames 1-1000000 --dump-dir dumps
if command -v ffmpeg > /dev/null; then
  STALL=1 repeat "SIGTERM, recording, ffmpeg stopped" stop_ms 2 TERM \
    "$binary" --record "$work/r.mp4" --machine unlimited --data "$data"
fi

command -v Xvfb > /dev/null && command -v xwininfo > /dev/null || { echo "no Xvfb or xwininfo: no window figures"; exit 0; }
start_xvfb 1280x1024 || { echo "no X server: no window figures"; exit 0; }
export SDL_AUDIODRIVER=dummy
repeat "SIGTERM, window" stop_ms 3 TERM "$binary" --keys n --data "$data"

# The window's start: the time until xwininfo sees it, and until a grab of the screen shows the first picture (the
# start screen's text; a grab takes some tens of milliseconds, which bounds the figure's resolution).
start_ms() {
  local start pid mapped shown
  start=$(now_ns)
  "$binary" --keys n --data "$data" > /dev/null 2>&1 &
  pid=$!
  until xwininfo -name Skyward > /dev/null 2>&1; do sleep 0.002; done
  mapped=$(now_ns)
  until [[ $(import -window root -colorspace gray -format '%[fx:maxima]' info: 2> /dev/null) != 0 ]]; do :; done
  shown=$(now_ns)
  echo "$(((mapped - start) / 1000000)) $(((shown - start) / 1000000))" >> starts
  kill -TERM "$pid"
  wait "$pid" || true
}
rm -f starts
if command -v import > /dev/null; then
  for _ in $(seq "$runs"); do start_ms; done
  printf '%-40s ' "window mapped after start" && cut -d' ' -f1 starts | summary
  printf '%-40s ' "first picture after start" && cut -d' ' -f2 starts | summary
fi
