#!/usr/bin/env bash
# How long seeking takes, in wall time on this machine, beside a whole headless run of the show: from the
# command to the first picture at --start-at PART (headless and in a window under a private Xvfb server), and in
# the window from Ctrl+PgDn to the next part's first picture. The first picture is taken to be there when the
# program has written its --dump-frames PNG (written at the retrace, before the window paints it). Each figure
# is the median and the largest of RUNS runs, in milliseconds. The tests check where a seek lands; these figures
# are for the README, with the machine they came from.
#
#   scripts/bench_seek.sh [RUNS] [BINARY] [DATA_FOLDER]     (defaults: 5, build/src/skyward, build/data)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-5}
binary=$(realpath "${2:-build/src/skyward}")
data=$(realpath "${3:-build/data}")
[[ -x $binary ]] || { echo "no program at $binary (build it first)" >&2; exit 2; }
command -v python3 > /dev/null || { echo "python3 is needed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
keys="y 6"
options=(--machine 486dx2 --time 20:15:07.42 --data "$data")

# The first retrace of each part in a run with these keys.
"$binary" --headless "${options[@]}" --keys "$keys" --frame-log "$work/plan.log" > /dev/null
start_of() { awk -v part="$1" 'NR > 1 && $6 == part { print $1; exit }' "$work/plan.log"; }

# Prints "median max" of the numbers on standard input.
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "%5d ms median, %5d ms at most\n", v[int((NR + 1) / 2)], v[NR] }'; }

# Milliseconds from the start of a command to the appearance of a file, the command then stopped; with a key
# chord: the chord is pressed (XTest) once the file before appears, and the time counts from the press.
cat > "$work/first.py" << 'PYTHON'
import os, signal, subprocess, sys, time
wanted, before, chord, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
start = time.monotonic()
program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def wait(path):
    while not os.path.exists(path):
        if program.poll() is not None:
            sys.exit(f"the program ended with {program.returncode} before {path}")
        time.sleep(0.0005)
if chord != "-":
    from xkeys import XKeys
    wait(before)
    keys = XKeys()
    time.sleep(0.2)
    start = time.monotonic()
    keys.press(chord)
wait(wanted)
print(round((time.monotonic() - start) * 1000))
program.send_signal(signal.SIGTERM)
program.wait()
PYTHON
first_ms() {  # part chord-or-dash command...
  local part=$1 chord=$2 at
  shift 2
  at=$(start_of "$part")
  rm -rf "$work/dumps" && mkdir "$work/dumps"
  PYTHONPATH=$root/tests/scripts/lib python3 "$work/first.py" "$work/dumps/frame-$(printf %06d "$at").png" "$work/dumps/frame-000900.png" "$chord" \
    "$@" --dump-frames "900,$at" --dump-dir "$work/dumps"
}
whole_ms() {
  local start
  start=$(date +%s%N)
  "$binary" --headless "${options[@]}" --keys "$keys" > /dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}
repeat() {  # what, command...
  local what=$1
  shift
  printf '%-52s ' "$what"
  for _ in $(seq "$runs"); do "$@"; done | summary
}

echo "$(nproc) processors: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); the 486dx2 profile"
repeat "the whole show, headless" whole_ms
for part in DotCurve PlasmaCloud EndAnimation; do
  repeat "--start-at $part, headless, to its first picture" \
    first_ms "$part" - "$binary" --headless "${options[@]}" --keys "$keys" --start-at "$part"
done

command -v Xvfb > /dev/null || { echo "no Xvfb: no window figures"; exit 0; }
source tests/scripts/lib/xvfb.sh
start_xvfb 1280x1024 || { echo "no X server: no window figures"; exit 0; }
python3 tests/scripts/lib/xkeys.py --available || { echo "no libXtst: no window figures"; exit 0; }
export SDL_AUDIODRIVER=dummy
repeat "--start-at EndAnimation, window, to its first picture" \
  first_ms EndAnimation - "$binary" "${options[@]}" --keys "$keys" --start-at EndAnimation
repeat "Ctrl+PgDn in the dot curve, window, to the next part" \
  first_ms ElasticCurve Control_L+Next "$binary" "${options[@]}" --keys "$keys"
