#!/usr/bin/env bash
# scripts/run-show.sh on a machine without a display, against this build tree (already built, so its set-up
# installs nothing and builds nothing): its output is only its step lines, then the program's no-display
# message, and it ends with the program's exit code 64. Arguments: the skyward binary (unused) and the build's
# data folder (the build tree is the folder above it).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
build=$(cd "$2/.." && pwd)
run_show=$(cd "$(dirname "$0")/../../scripts" && pwd)/run-show.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SKYWARD_BUILD_DIR="$build" "$run_show" >"$work/out" 2>&1 ||
  code=$?
[[ $code == 64 ]] || fail "exit code $code, expected 64"
message="skyward: no display could be opened (is DISPLAY set?); use --headless to run without a window"
# A build without the window (ctest sets SKYWARD_WINDOW=OFF for it) says that it has none.
[[ ${SKYWARD_WINDOW:-ON} == OFF ]] && message="skyward: this build has no window; use --headless or --record"
[[ $(tail -n 1 "$work/out") == "$message" ]] || fail "the last line is not the message \"$message\""
steps=$(head -n -1 "$work/out" | grep -cvE '^(installing [0-9]+ packages?\.\.\.|configuring|building)$' || true)
[[ $steps == 0 ]] || fail "$steps lines besides the step lines"
grep -qx building "$work/out" || fail "no step lines"
if ((failures > 0)); then
  echo "run-show.sh printed:" >&2
  cat "$work/out" >&2
  exit 1
fi
echo "run-show.sh printed its steps and the no-display message"
