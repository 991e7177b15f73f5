#!/usr/bin/env bash
# scripts/run-show.sh against this build tree (already built, so its set-up installs nothing and builds
# nothing). Without a display: its output is only its step lines, then the program's no-display message, and it
# ends with the program's exit code 64. Under Xvfb, called from another folder on a terminal: the program runs
# in that folder with the arguments given (a relative frame log lands there), says on the terminal that the
# window takes the keys, and Ctrl+F5 writes its screenshot there (the program starts with SIGINT at its default,
# as in a terminal's foreground; a script's background job would start with it ignored). Arguments: the skyward
# binary (unused) and the build's data folder (the build tree is the folder above it).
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
echo "without a display, run-show.sh printed its steps and the no-display message"

[[ ${SKYWARD_WINDOW:-ON} == ON ]] || exit 0  # a build without the window has no window run
for tool in Xvfb xwininfo script python3; do
  command -v $tool >/dev/null || { echo "no $tool: the window run is skipped"; exit 77; }
done
lib=$(cd "$(dirname "$0")/lib" && pwd)
python3 "$lib/xkeys.py" --available || { echo "no libXtst: the window run is skipped"; exit 77; }

# Inside the X server: run-show.sh on a terminal (script's pseudo-terminal) in the folder "caller"; once the
# window is there, Ctrl+F5 through XTest, then Ctrl+C to the program once the screenshot is written.
cat >"$work/in_x.sh" <<'SHELL'
set -u
work=$1 run_show=$2
cd "$work/caller"
script -qefc "echo \$\$ >'$work/pid'; exec env --default-signal=INT '$run_show' --frame-log frames.log" "$work/typescript" >/dev/null &
terminal=$!
for _ in $(seq 200); do xwininfo -name Skyward >/dev/null 2>&1 && break; sleep 0.05; done
python3 "$XKEYS" Control_L+F5
for _ in $(seq 100); do compgen -G "skyward-*.png" >/dev/null && break; sleep 0.05; done
sleep 0.3
kill -INT "$(cat "$work/pid")"
wait "$terminal"
SHELL
mkdir "$work/caller"
code=0
SDL_AUDIODRIVER=dummy SKYWARD_BUILD_DIR="$build" XKEYS=$lib/xkeys.py timeout 120 \
  "$lib/xvfb.sh" 1024x768 bash "$work/in_x.sh" "$work" "$run_show" || code=$?
[[ $code == 130 ]] || fail "the window run ended with $code, not 130 (Ctrl+C): $(tail -c 600 "$work/typescript")"
grep -q "^skyward: the window takes the keys, not this terminal" "$work/typescript" ||
  fail "no line on the terminal that says the window takes the keys"
shots=("$work"/caller/skyward-*.png)
[[ -s ${shots[0]} ]] || fail "Ctrl+F5 wrote no screenshot into the folder run-show.sh was called in"
[[ -s $work/caller/frames.log ]] || fail "the relative --frame-log was not written in the folder of the call"
finish "run-show.sh" "from another folder, run-show.sh ran the program there with its arguments"
