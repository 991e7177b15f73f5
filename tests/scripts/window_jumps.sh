#!/usr/bin/env bash
# The window's jumps under a virtual X server: Ctrl+PgDn in the dot curve goes to the elastic curve's start,
# Ctrl+PgUp (paused, within two seconds of it) back to the dot curve's start, two Ctrl+PgDn in a row two parts on,
# Ctrl+Home to the start screen; after each jump the window shows the retrace of a run from the start with the
# same answers, its dump is that run's, every window pixel is that record's, and a paused window stays paused.
#
#   window_jumps.sh SKYWARD_BINARY DATA_FOLDER
set -euo pipefail
[[ ${SKYWARD_WINDOW:-ON} == OFF ]] && { echo "this build has no window: skipped"; exit 77; }
source "$(dirname "$0")/lib/checks.sh"
need_tools Xvfb xwininfo import ffmpeg python3
python3 "$(dirname "$0")/lib/xkeys.py" --available || { echo "libXtst is not installed: skipped"; exit 77; }
exec python3 "$(dirname "$0")/pictures.py" jumps "$1" "$2"
