#!/usr/bin/env bash
# Makes docs/show.png: one picture of each part of the show, from the frame dumps of a headless run.
# Usage: scripts/contact-sheet.sh [SKYWARD_BINARY] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
skyward=${1:-build/src/skyward}
output=${2:-docs/show.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The answers come after a second, so the start screen is seen with both questions answered.
run=(--headless --keys "@60 y @100 6" --time 20:15:07.42)
"$skyward" "${run[@]}" --frame-log "$work/frames.txt" > /dev/null

# One retrace per part: the finished picture of the intro and of each shade-bob trail, a moment 60 % into the
# others (for the end animation the next retrace that shows a picture rather than the black between them).
frames=$(awk '
  NR > 1 && $6 != "FadeOut" {
    if (!($6 in first)) { order[++n] = $6; first[$6] = $1; black[$6] = $4 }
    last[$6] = $1; crc[$1] = $4
  }
  END {
    for (i = 1; i <= n; i++) {
      s = order[i]
      if (s == "StartScreen" || s == "ShowIntroPicture" || s ~ /^ShadeBobs/) r = last[s]
      else r = first[s] + int((last[s] - first[s]) * 0.6)
      if (s == "EndAnimation") while (crc[r] == black[s] && r < last[s]) r++
      printf "%s%d", (i > 1 ? "," : ""), r
    }
  }' "$work/frames.txt")
"$skyward" "${run[@]}" --dump-frames "$frames" --dump-dir "$work" > /dev/null

# Every picture as a 4:3 tile of 320 x 240, in a grid of five columns.
i=0
for png in "$work"/frame-*.png; do
  ffmpeg -loglevel error -y -i "$png" -vf "scale=640:400:flags=neighbor,scale=320:240:flags=area,format=rgb24" "$work/tile-$(printf %02d $i).png"
  i=$((i + 1))
done
ffmpeg -loglevel error -y -framerate 1 -i "$work/tile-%02d.png" \
  -vf "tile=5x$(( (i + 4) / 5 )):padding=4:margin=4:color=black" -frames:v 1 "$output"
echo "wrote $output ($i parts, retraces $frames)"
