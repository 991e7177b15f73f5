#!/usr/bin/env bash
# Every --record-size of the 4:2:0 formats either records (exit 0, a file that decodes with every frame) or is
# refused with 64 before anything is written. The table has a size of each kind that the scaler meets: frames
# lower and narrower than the picture (source rows and columns that no output row or column reads), a frame of
# one chroma sample, extreme shapes, a size just above the default, and sizes the option refuses. Arguments: the
# skyward binary and the data folder.
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
skyward=$1
data=$2
need_tools ffmpeg ffprobe
enter_work_folder

# A short show: the intro and the first curve, then the out-of-memory stop.
short_show=(--keys "y 6 @900 esc @1100 esc" --memory 100 --machine unlimited --data "$data")
for format in mp4 webm; do
  for row in "2x2 0" "64x40 0" "320x180 0" "2x198 0" "318x2 0" "642x402 0" "0x2 64" "3x2 64" "2x16386 64"; do
    read -r size want <<<"$row"
    what="$format $size"
    "$skyward" --record "sized.$format" --record-size "$size" "${short_show[@]}" >/dev/null 2>run.err &
    wait_or_kill "$what" $! 120
    [[ $code == "$want" ]] || fail "$what: exit code $code, expected $want ($(tail -3 run.err))"
    left=$(find . -maxdepth 1 -name '.*partial*' | tr '\n' ' ')
    [[ -z $left ]] || { fail "$what: part files left: $left"; find . -maxdepth 1 -name ".*partial*" -delete; }
    if [[ $want == 0 ]]; then
      frames=$(sed -n 's/.*recorded sized\.[a-z0-9]*: \([0-9]*\) frames.*/\1/p' run.err)
      got=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=width,height,nb_read_frames \
        -of csv=p=0 "sized.$format" 2>&1 | tr -d '\n' || true)
      [[ -n $frames && $got == "${size/x/,},$frames" ]] ||
        fail "$what: the file holds \"$got\", expected ${size/x/,},$frames"
    else
      [[ ! -e sized.$format ]] || fail "$what: refused, but a file was written"
    fi
    rm -f "sized.$format"
  done
done
finish "record sizes" "record sizes: all checks passed"
