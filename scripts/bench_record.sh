#!/usr/bin/env bash
# Recording speed of the whole show (the default answers "y 6", 20,728 frames, 296 s of show): seconds of show
# recorded per wall-clock second, and the split of the CPU time between the program and its ffmpeg children
# (from --stats), for .mp4 at the default size and at 1440x1080, .mkv and .webm.
#
#   scripts/bench_record.sh [BUILD_DIR] [CASE...]
#
# CASE is EXTENSION or EXTENSION@WxH (default: mp4 mp4@1440x1080 mkv webm). Each case runs on every processor set
# of CPUS (taskset lists, default "0-$(($(nproc) - 1)) 0,1": all processors, then two), RUNS times (default 1).
# On a machine that others use too the figures move from run to run: repeat them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] || cases=(mp4 mp4@1440x1080 mkv webm)
skyward=$build_dir/src/skyward
data=$build_dir/data
[[ -x $skyward ]] || { echo "no $skyward: build first (scripts/setup.sh $build_dir)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
cpu_sets=${CPUS:-"0-$(($(nproc) - 1)) 0,1"}
runs=${RUNS:-1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "whole show recorded on $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-9s %-6s %7s %8s %8s %9s %9s %8s\n' format size cpus frames "wall s" "x real" "program s" "ffmpeg s" MB
for case in "${cases[@]}"; do
  extension=${case%%@*}
  size=640x400
  [[ $case == *@* ]] && size=${case#*@}
  for cpus in $cpu_sets; do
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      taskset -c "$cpus" "$skyward" --record "$work/bench.$extension" --record-size "$size" --data "$data" --stats \
        >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
      end=$(date +%s.%N)
      awk -v ext="$extension" -v size="$size" -v cpus="$cpus" -v start="$start" -v end="$end" \
        -v bytes="$(stat -c %s "$work/bench.$extension")" '
        /recorded .*: [0-9]+ frames/ { for (i = 1; i <= NF; i++) if ($i == "frames,") frames = $(i - 1) }
        /CPU per second of show/ { sub(/.*\(/, ""); program = $1 + 0 }
        /child processes/ { sub(/.*\(/, ""); encoder = $1 + 0 }
        END {
          wall = end - start
          printf "%-5s %-9s %-6s %7d %8.1f %8.2f %9.1f %9.1f %8.1f\n", ext, size, cpus, frames, wall,
                 frames / 70 / wall, program, encoder, bytes / 1e6
        }' "$work/err"
    done
  done
done
