#!/usr/bin/env bash
# The core in RetroArch itself, without an X server (null video, input and audio drivers): loaded with no
# content and the start screen's answers given by a core option, it runs to a retrace in the dot curve, and
# RetroArch's screenshot of the core's own frame must be the native --dump-frames picture of that retrace; the
# same with a data folder as content; bad content (missing, a FIFO in place of a data file) fails the load or
# shows the show's run-time error, within a bound that only a hang exceeds. A frame log into a pipe whose reader
# has gone, or past the file size limit, fails in the core's log and never ends RetroArch with a signal.
#
#   retroarch.sh SKYWARD_BINARY CORE
set -euo pipefail
program=$1 core=$2
[[ -n $core ]] || { echo "libretro.h not found (retroarch-dev): no core: skipped"; exit 77; }
for tool in retroarch compare timeout; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
# A core built with the sanitizers needs their run-time first in the process, which RetroArch's is not.
if [[ $(ldd "$core") == *libasan* || $(ldd "$core") == *libubsan* ]]; then
  echo "the core is built with the sanitizers, which RetroArch cannot load: skipped (the test frontend runs it)"
  exit 77
fi
data=$(dirname "$program")/../data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1" >&2
  [[ -f ${2:-} ]] && tail -n 20 "$2" >&2
  exit 1
}
time_of_day=20:15:07.42
retrace=1200  # the dot curve on the 486dx2

# The core as installed, alone: its data files are inside it.
build=$(cd "$(dirname "$program")/.." && pwd)
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || fail "the install failed" "$work/install.log"
installed=$(find "$work/prefix/lib" -path '*/libretro/skyward_libretro.so')
[[ -n $installed && -f $work/prefix/share/libretro/info/skyward_libretro.info ]] ||
  fail "the install has no core in a libretro folder or no core info file"
grep -q '^supports_no_game = "true"$' "$work/prefix/share/libretro/info/skyward_libretro.info" ||
  fail "the core info file does not say supports_no_game"

# A private home and configuration; the first occurrence of a key wins in RetroArch's config file.
mkdir -p "$work/home"
cat > "$work/retroarch.cfg" <<CFG
video_driver = "null"
input_driver = "null"
audio_driver = "null"
joypad_driver = "null"
video_gpu_screenshot = "false"
global_core_options = "true"
core_options_path = "$work/options.cfg"
config_save_on_exit = "false"
libretro_info_path = "$work/prefix/share/libretro/info"
CFG
cat > "$work/options.cfg" <<CFG
skyward_answers = "music, 16 kHz (6)"
skyward_machine = "486dx2"
CFG

# runs NAME FRAMES [CONTENT]: RetroArch for FRAMES frames, its log in NAME.log, the last frame in NAME.png.
run() {
  local name=$1 frames=$2
  shift 2
  HOME=$work/home XDG_CONFIG_HOME=$work/home DBUS_FATAL_WARNINGS=0 \
    SKYWARD_LIBRETRO_OPTIONS="--time $time_of_day ${frame_log:+--frame-log $frame_log}" \
    timeout -k 5 120 retroarch -v -c "$work/retroarch.cfg" -L "$core" "$@" --max-frames="$frames" --max-frames-ss \
    --max-frames-ss-path="$work/$name.png" > "$work/$name.log" 2>&1
}
same_picture() {  # A B: no pixel differs
  [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]
}

mkdir "$work/dumps"
"$program" --headless --keys "y 6" --time "$time_of_day" --dump-frames "$retrace" --dump-dir "$work/dumps" > /dev/null
native=$(printf '%s/dumps/frame-%06d.png' "$work" "$retrace")

core=$installed
run embedded "$retrace" || fail "RetroArch failed with the core and no content" "$work/embedded.log"
grep -q 'Skyward' "$work/embedded.log" || fail "the core did not run" "$work/embedded.log"
# RetroArch calls retro_set_environment again after the load, with an environment that answers nothing then.
grep -q '^\[libretro INFO\] \[Skyward\] Do u wanna hear' "$work/embedded.log" ||
  fail "the core's lines do not go through RetroArch's log interface" "$work/embedded.log"
same_picture "$work/embedded.png" "$native" || fail "retrace $retrace differs from the native dump"
echo "no content: retrace $retrace equals the native dump"

run folder "$retrace" "$data/skyward.001" || fail "RetroArch failed with skyward.001 as content" "$work/folder.log"
same_picture "$work/folder.png" "$native" || fail "retrace $retrace from the data folder differs"
echo "skyward.001 as content: retrace $retrace equals the native dump"

if run missing 10 "$work/none/skyward.001"; then
  grep -q 'no such file' "$work/missing.log" || fail "a missing content file was not refused" "$work/missing.log"
fi
echo "missing content: refused"

mkdir "$work/fifo"
cp "$data/skyward.001" "$work/fifo/"
mkfifo "$work/fifo/skyward.002"
run fifo 400 "$work/fifo/skyward.001" || fail "RetroArch failed on a FIFO data file" "$work/fifo.log"
grep -q 'Runtime error 29 at open of skyward.002' "$work/fifo.log" || fail "no run-time error in the log" \
  "$work/fifo.log"
echo "a FIFO data file: the show's run-time error"

# The frame log into a pipe whose reader stops after 100 bytes (2,000 retraces are about 110 KB, more than the
# pipe holds); then into a file under a file size limit of 16 KB (400 retraces are about 22 KB).
status=0
frame_log=/dev/fd/3 run pipe 2000 3> >(head -c 100 > /dev/null) || status=$?
((status == 0)) || fail "RetroArch ended with $status on a frame log without reader" "$work/pipe.log"
grep -q 'frame log /dev/fd/3 cannot be written: Broken pipe (the show goes on)' "$work/pipe.log" &&
  grep -q 'frame log /dev/fd/3 could not be written completely: Broken pipe' "$work/pipe.log" ||
  fail "the frame log's failure is not in RetroArch's log" "$work/pipe.log"
mkdir "$work/limited"
status=0
(ulimit -f 16 && frame_log=$work/limited/core.log run limited 400) || status=$?
((status == 0)) || fail "RetroArch ended with $status at the file size limit" "$work/limited.log"
grep -q 'could not be written completely: File too large' "$work/limited.log" ||
  fail "the frame log's failure is not in RetroArch's log" "$work/limited.log"
[[ -z $(ls -A "$work/limited") ]] || fail "a part file or an incomplete frame log is left: $(ls -A "$work/limited")"
echo "a frame log that fails: in the core's log, no signal"
