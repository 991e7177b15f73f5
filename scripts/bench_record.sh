#!/usr/bin/env bash
# Recording speed: seconds of show recorded per wall-clock second, for each container, on a part of the show
# that passes through every effect (the start screen, the whole intro, then each effect for about 250 retraces,
# about 4,200 frames or 60 s of show), on the default machine profile with music at the fastest speed.
# Usage: scripts/bench_record.sh [BUILD_DIR] [EXTENSION...]   (default: build mp4 mkv webm)
# CORES=N limits the run and its ffmpeg children to the first N processors (taskset).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
extensions=("$@")
[[ ${#extensions[@]} -gt 0 ]] || extensions=(mp4 mkv webm)
skyward=$build_dir/src/skyward
data=$build_dir/data
[[ -x $skyward ]] || { echo "no $skyward: build first (scripts/setup.sh $build_dir)" >&2; exit 1; }

keys="y 6"
for retrace in $(seq 900 250 9000); do keys="$keys @$retrace esc"; done
limit=()
[[ -z ${CORES:-} ]] || limit=(taskset -c "0-$((CORES - 1))")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "recording speed on $(nproc) processors${CORES:+, limited to $CORES}"
for extension in "${extensions[@]}"; do
  start=$(date +%s.%N)
  "${limit[@]}" "$skyward" --record "$work/bench.$extension" --keys "$keys" --data "$data" >/dev/null 2>"$work/err"
  end=$(date +%s.%N)
  frames=$(sed -n 's/.*: \([0-9]*\) frames,.*/\1/p' "$work/err")
  [[ -n $frames ]] || { cat "$work/err" >&2; exit 1; }
  awk -v ext="$extension" -v frames="$frames" -v start="$start" -v end="$end" \
    -v bytes="$(stat -c %s "$work/bench.$extension")" 'BEGIN {
      show = frames / 70
      wall = end - start
      printf "%-5s %6d frames  %6.1f s of show  %6.1f s wall  %5.2fx real time  %6.1f MB\n",
             ext, frames, show, wall, show / wall, bytes / 1e6 }'
done
