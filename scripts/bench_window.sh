#!/usr/bin/env bash
# The window host's cost: runs the show in a real window under a private Xvfb server, with the music going to
# SDL's disk audio driver (so mixing and resampling count), and prints the CPU time that skyward used per second
# of show (over the run and during the two dot curves, 12 s to 30 s of show, where the whole picture changes at
# every retrace), its peak resident memory, the X server's CPU time beside it, and the program's --stats.
#
#   scripts/bench_window.sh [SECONDS] [WIDTHxHEIGHT] [BINARY] [DATA_FOLDER]
#
# SECONDS of show (default 60; 0: the whole show, about four and a half minutes, after which the window run's
# frame log is compared with a headless run's), window size (default 960x720), the program (default
# build/src/skyward) and its data (default build/data). LOAD=N keeps N other processes busy meanwhile.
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

source tests/scripts/lib/xvfb.sh
start_xvfb 1920x1080 || exit 2

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

show=(--data "$data" --time 20:15:07.42)
keys="y 6"
if [[ $seconds == 0 ]]; then
  # The whole show, and a key for DOS's prompt a half second after its end.
  "$binary" --headless "${show[@]}" --keys "$keys" --frame-log "$work/headless.log" > /dev/null
  keys="$keys @$(($(grep -c '^[0-9]' "$work/headless.log") + 35)) esc"
fi
# The frame log (a checksum of every retrace's picture) only where it is compared: it is no part of a user's run.
frame_log=()
[[ $seconds == 0 ]] && frame_log=(--frame-log "$work/frames.log")
busy_pids=()
for _ in $(seq "${LOAD:-0}"); do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done
[[ ${#busy_pids[@]} -eq 0 ]] || trap 'kill "${busy_pids[@]}" 2> /dev/null; cleanup' EXIT

xvfb_start=$(cpu_ticks "$xvfb_pid")
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  env --default-signal=INT "$binary" "${show[@]}" --keys "$keys" --window "$size" "${frame_log[@]}" --stats \
  > "$work/out.txt" 2> "$work/err.txt" &
show_pid=$!
started=$(date +%s%N)
cpu=0 peak=0 xvfb_cpu=$xvfb_start
# Samples every half second: milliseconds since the start and skyward's CPU ticks.
while kill -0 "$show_pid" 2> /dev/null; do
  now=$(( ($(date +%s%N) - started) / 1000000 ))
  [[ $seconds != 0 && $now -ge $((seconds * 1000)) ]] && break
  cpu=$(cpu_ticks "$show_pid" 2> /dev/null || echo "$cpu")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$show_pid/status" 2> /dev/null || echo "$peak")
  xvfb_cpu=$(cpu_ticks "$xvfb_pid")
  echo "$now $cpu" >> "$work/samples"
  sleep 0.5
done
[[ $seconds == 0 ]] || kill -INT "$show_pid"
wait "$show_pid" || true
show_pid=
[[ ${#busy_pids[@]} -eq 0 ]] || kill "${busy_pids[@]}" 2> /dev/null || true
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
show_ms=$(awk '/retraces shown/ { sub(/.*\(/, ""); print $1 * 1000 }' "$work/err.txt")
awk -v cpu="$cpu" -v ticks="$ticks" -v ms="$show_ms" -v peak="$peak" -v x="$xvfb_cpu" -v x0="$xvfb_start" \
    -v size="$size" -v elapsed_ms="$elapsed" 'BEGIN {
  show = ms / 1000
  printf "window %s, %.1f s of show in %.1f s of real time\n", size, show, elapsed_ms / 1000
  printf "skyward: %.2f s CPU, %.2f %% of one core (%.1f ms per second of show), peak RSS %.1f MB\n",
         cpu / ticks, 100 * cpu / ticks / show, 1000 * cpu / ticks / show, peak / 1024
  printf "Xvfb:    %.2f s CPU, %.2f %% of one core\n", (x - x0) / ticks, 100 * (x - x0) / ticks / show
}'
awk -v ticks="$ticks" '{ if (!a && $1 >= 12000) { a = $1; ca = $2 } if (!b && $1 >= 30000) { b = $1; cb = $2 } }
  END { if (b) printf "dot curves (%.1f s to %.1f s): %.4f CPU-s per second of show\n", a / 1000, b / 1000,
                      (cb - ca) / ticks / ((b - a) / 1000) }' "$work/samples"
sed -n '/^skyward: stats$/,$p' "$work/err.txt"
if [[ $seconds == 0 ]]; then
  head -n "$(wc -l < "$work/headless.log")" "$work/frames.log" | cmp -s - "$work/headless.log" &&
    echo "frame log: the same as the headless run's" || echo "frame log: DIFFERS from the headless run's"
fi
