#!/usr/bin/env bash
# The window host's cost: runs the show in a real window under a private Xvfb server, with the music going to
# SDL's disk audio driver (so mixing and resampling count), and prints the CPU time that skyward used per second
# of show, its peak resident memory, and the X server's CPU time beside it.
#
#   scripts/bench_window.sh [SECONDS] [WIDTHxHEIGHT] [BINARY] [DATA_FOLDER]
#
# SECONDS of show (default 60; 0: the whole show, about four and a half minutes), window size (default 960x720),
# the program (default build/src/skyward) and its data (default build/data).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
size=${2:-960x720}
binary=${3:-build/src/skyward}
data=${4:-build/data}
[[ -x $binary ]] || { echo "no program at $binary (build it first)" >&2; exit 2; }
command -v Xvfb > /dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
show_pid=
cleanup() {
  [[ -n $show_pid ]] && kill "$show_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=
for n in $(seq 100 199); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 2; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

xvfb_start=$(cpu_ticks "$xvfb_pid")
DISPLAY=":$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  "$binary" --data "$data" --keys "y 6" --window "$size" --frame-log "$work/frames.log" \
  > "$work/out.txt" 2> "$work/err.txt" &
show_pid=$!
started=$(date +%s%N)
cpu=0 peak=0 xvfb_cpu=$xvfb_start
if [[ $seconds == 0 ]]; then
  # Sample just before the end screen: the frame log's last retrace is about 4 min 17 s.
  while kill -0 "$show_pid" 2> /dev/null; do
    cpu=$(cpu_ticks "$show_pid" 2> /dev/null || echo "$cpu")
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$show_pid/status" 2> /dev/null || echo "$peak")
    xvfb_cpu=$(cpu_ticks "$xvfb_pid")
    sleep 0.5
  done
  wait "$show_pid" || true
else
  sleep "$seconds"
  cpu=$(cpu_ticks "$show_pid")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$show_pid/status")
  xvfb_cpu=$(cpu_ticks "$xvfb_pid")
  kill -INT "$show_pid"
  wait "$show_pid" || true
fi
show_pid=
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
show_ms=$(tail -n 1 "$work/frames.log" | awk '{print $2}')
awk -v cpu="$cpu" -v ticks="$ticks" -v ms="$show_ms" -v peak="$peak" -v x="$xvfb_cpu" -v x0="$xvfb_start" \
    -v size="$size" -v elapsed_ms="$elapsed" 'BEGIN {
  show = ms / 1000
  printf "window %s, %.1f s of show in %.1f s of real time\n", size, show, elapsed_ms / 1000
  printf "skyward: %.2f s CPU, %.2f %% of one core (%.1f ms per second of show), peak RSS %.1f MB\n",
         cpu / ticks, 100 * cpu / ticks / show, 1000 * cpu / ticks / show, peak / 1024
  printf "Xvfb:    %.2f s CPU, %.2f %% of one core\n", (x - x0) / ticks, 100 * (x - x0) / ticks / show
}'
