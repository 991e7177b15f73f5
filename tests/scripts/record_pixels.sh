#!/usr/bin/env bash
# The recorder's pixels: a lossless .mkv recording of a show that passes every part (each ended by Esc after a
# second), decoded by ffmpeg at four retraces of every step and after the end, equals the --dump-frames pictures
# of the same run: the pixel at the centre of each block of the video frame is the frame record's colour,
# whatever whole enlargement the video has.
#
#   record_pixels.sh SKYWARD_BINARY DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
need_tools ffmpeg ffprobe python3
exec python3 "$(dirname "$0")/pictures.py" record "$1" "$2"
