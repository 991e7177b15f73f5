#!/usr/bin/env bash
# The window's pixels under a virtual X server: the show runs in its window in real time with fixed keys and time
# of day, is paused (the Pause key, through XTest) on the start screen with the cursor shown, in the intro
# picture's fade, in the unchained dot curve, in the first scroller and in the plasma's colour cycling; each time
# the screenshot key writes the frame record of the paused retrace, which must be that retrace's --dump-frames
# picture, beside the picture as seen (1280 x 960, the window's 4:3 size, every source pixel's centre its colour),
# and the window read back from the X server must show exactly the record: with --integer-scale every graphics
# pixel a 4 x 4 block and every text pixel a 2 x 2 block of its colour in a 1280 x 960 window, black around.
#
#   window_pixels.sh SKYWARD_BINARY DATA_FOLDER
set -euo pipefail
[[ ${SKYWARD_WINDOW:-ON} == OFF ]] && { echo "this build has no window: skipped"; exit 77; }
source "$(dirname "$0")/lib/checks.sh"
need_tools Xvfb xwininfo import ffmpeg python3
python3 "$(dirname "$0")/lib/xkeys.py" --available || { echo "libXtst is not installed: skipped"; exit 77; }
exec python3 "$(dirname "$0")/pictures.py" window "$1" "$2"
