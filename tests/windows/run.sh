#!/usr/bin/env bash
# skyward.exe (scripts/build-windows.sh) under Wine, against the native program: headless frame logs and dumps
# equal for two machines and two key scripts, with LF line ends; the mix equal (a recording through a stand-in
# ffmpeg.exe that keeps the raw sound, tests/windows/fake_ffmpeg.c); the recording's success over an old target,
# no ffmpeg.exe (69, with where to get it), the stand-ins found beside skyward.exe as well as on PATH, a failing
# ffmpeg.exe (74, the old target kept) and Ctrl+C while recording (130, no part file, no child left);
# a data folder and a video name with non-ASCII letters; names as Windows compares them and names it refuses
# (devices, a dot or blank at the end); what the program leaves when it is killed; and under Xvfb the window:
# Alt+Enter fills the screen and gives the window back, its pixels are the frame record at chosen retraces
# (tests/scripts/pictures.py, which takes a screenshot at each, so several a day), and it keeps real time (70
# retraces a second over 10 s, 55 to 75 allowed: a generous range, for a busy machine; without pacing they are
# thousands).
#
#   run.sh SKYWARD DATA_FOLDER WINDOWS_BUILD      (WINDOWS_BUILD: scripts/build-windows.sh's folder)
set -euo pipefail
native=$(realpath "$1")
data=$(cd "$2" && pwd)
build=$3
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/Skyward/skyward.exe
if [[ ! -f $exe ]]; then
  echo "no Windows build ($exe; scripts/build-windows.sh makes it): skipped"
  exit 77
fi
build=$(cd "$build" && pwd)
exe=$build/Skyward/skyward.exe
for tool in wine wineserver x86_64-w64-mingw32-gcc-posix Xvfb xwininfo import python3; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$here/../scripts/lib/checks.sh"
work=$(mktemp -d)
trap 'wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# One Wine prefix, kept in the build folder (making one takes seconds). Wine's desktop process belongs to the X
# server of the first program that the prefix's server ran: the server is started again when the X server
# changes (wine.sh), told by its display and its socket's inode, since a new Xvfb may take the number of one that
# has ended, whose desktop process may not have gone yet.
export WINEPREFIX=$build/wine WINEDEBUG=-all
# One run at a time in the prefix: another's server restart would end this one's programs.
exec 9> "$build/wine.lock"
flock 9
if [[ ! -e $WINEPREFIX/system.reg ]]; then
  wine wineboot --init > /dev/null 2>&1 || { echo "wine cannot make a prefix: skipped"; exit 77; }
fi
cat > wine.sh << SHELL
#!/bin/sh
server="\${DISPLAY:-none} \$(stat -c %i "/tmp/.X11-unix/X\${DISPLAY#:}" 2> /dev/null)"
if [ "\$(cat "\$WINEPREFIX/display" 2> /dev/null)" != "\$server" ]; then
  wineserver -k 2> /dev/null
  wineserver -w
  echo "\$server" > "\$WINEPREFIX/display"
fi
exec wine "\${SKYWARD_EXE:-$exe}" "\$@"
SHELL
chmod +x wine.sh
skyward=$work/wine.sh

# The stand-ins, for Linux and for Windows; Wine finds a Windows program's children on WINEPATH.
mkdir bin winbin
gcc -O2 -o bin/ffmpeg "$here/fake_ffmpeg.c"
gcc -O2 -DPROBE -o bin/ffprobe "$here/fake_ffmpeg.c"
x86_64-w64-mingw32-gcc-posix -municode -O2 -o winbin/ffmpeg.exe "$here/fake_ffmpeg.c"
x86_64-w64-mingw32-gcc-posix -municode -O2 -DPROBE -o winbin/ffprobe.exe "$here/fake_ffmpeg.c"
x86_64-w64-mingw32-gcc-posix -municode -O2 -o winbin/ctrl_c.exe "$here/ctrl_c.c"
windows_path() { echo "Z:${1//\//\\}"; }
export WINEPATH
WINEPATH=$(windows_path "$work/winbin")

# The OS seam's sleep alone: a retrace's wait never ends before its time. The window's pace below would not show
# one that woke early, since the real-time base waits again until the retrace is due.
src=$here/../../src
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -I"$src" -o winbin/sleep_check.exe "$here/sleep_check.cpp" \
  "$src/os/windows/clock.cpp" "$src/os/windows/signals.cpp" "$src/os/windows/wide.cpp" -lwinmm
wine winbin/sleep_check.exe > sleep.out || fail "the Windows sleep: $(cat sleep.out)"

# Headless: the same frame log and the same dumps, and LF line ends.
time=20:15:07.42
while IFS='|' read -r machine keys; do
  what="$machine, keys \"$keys\""
  rm -rf native windows
  mkdir native windows
  for side in native windows; do
    program=$native
    [[ $side == windows ]] && program=$skyward
    status=0
    "$program" --headless --machine "$machine" --time "$time" --keys "$keys" --data "$data" \
      --frame-log "$side/frames.log" --dump-frames 1,150,1000-1001,2600,4000 --dump-dir "$side" \
      > "$side/out.txt" 2> "$side/err.txt" || status=$?
    [[ $status == 0 ]] || fail "$what: $side exit code $status ($(tail -2 "$side/err.txt" | tr '\n' ' '))"
  done
  cmp -s native/frames.log windows/frames.log ||
    fail "$what: the frame logs differ: $(diff native/frames.log windows/frames.log | head -3 | tr '\n' ' ')"
  ! grep -q $'\r' windows/frames.log || fail "$what: the frame log has CR LF line ends"
  dumps=0
  for png in native/frame-*.png; do
    cmp -s "$png" "windows/${png#native/}" || fail "$what: ${png#native/} differs"
    dumps=$((dumps + 1))
  done
  ((dumps >= 4)) || fail "$what: only $dumps dumps"
  echo "$what: frame log ($(wc -l < native/frames.log) lines) and $dumps dumps as the native program's"
done << 'CASES'
unlimited|n
486dx2|n
unlimited|y 6 @900 esc @1100 esc @2000 esc
486dx2|y 3 @1500 esc @2200 esc @2600 esc @3100 esc
CASES

# Started from another folder without --data, the program finds the data files beside itself; --stats has its
# figures.
mkdir elsewhere
status=0
(cd elsewhere && "$skyward" --headless --machine unlimited --keys n --stats > out.txt 2> err.txt) || status=$?
expect_equal "without --data: exit code" 0 "$status"
peak=$(awk '/peak memory/ {print $3}' elsewhere/err.txt)
awk -v p="${peak:-0}" 'BEGIN {exit !(p > 1)}' || fail "--stats: no peak memory: $(cat elsewhere/err.txt)"
grep -qE 'CPU per second of show +0\.[0-9]*[1-9]' elsewhere/err.txt || fail "--stats: no CPU time: $(cat elsewhere/err.txt)"
echo "without --data: the data files beside skyward.exe; --stats: $peak MB at the peak"

# Names as Windows has them, refused with 64 before anything is written: a frame log that is another output by a
# name that differs only in case (a dump, the recording, neither there yet), the names of devices (in any
# folder, with any extension) and names that end in a dot or a blank, which Windows would not give the file.
mkdir names
while IFS='|' read -r arguments message; do
  eval "words=($arguments)"
  status=0
  (cd names && "$skyward" --headless --machine unlimited --keys n --data "$data" "${words[@]}" > out.txt 2> err.txt) ||
    status=$?
  expect_equal "$arguments: exit code" 64 "$status"
  grep -qF -- "$message" names/err.txt || fail "$arguments: $(cat names/err.txt)"
  [[ ! -s names/out.txt ]] || fail "$arguments: the show ran"
  rm names/out.txt names/err.txt
done << 'CASES'
--dump-frames 5 --dump-dir . --frame-log FRAME-000005.PNG|names a frame dump in .
--record x.mkv --frame-log X.MKV|names the recording x.mkv
--frame-log NUL|on Windows "NUL" is the device NUL, not a file
--frame-log sub/nul.txt|on Windows "nul.txt" is the device NUL, not a file
--frame-log Com1.log|on Windows "Com1.log" is the device COM1, not a file
--frame-log 'CON/x.log'|on Windows "CON" is the device CON, not a file
--dump-frames 5 --dump-dir aux|on Windows "aux" is the device AUX, not a file
--record conout$.mkv|on Windows "conout$.mkv" is the device CONOUT$, not a file
--frame-log 'x.log.'|on Windows the name "x.log." loses the dot or blank at its end
--frame-log 'x.log '|on Windows the name "x.log " loses the dot or blank at its end
CASES
left=$(ls -A names)
[[ -z $left ]] || fail "refused names: files written: $left"
echo "names: case-blind clashes, device names and names ending in a dot or a blank refused with 64"

# Recordings through the stand-ins: the recording replaces an older file; the mix is the native one, sample for
# sample (a module read as text would end at its first byte 26).
record=(--record-size 64x40 --keys "y 6 @900 esc @1100 esc" --memory 100 --machine unlimited --time "$time" --data "$data")
no_parts() {  # what
  local left
  left=$(find . -maxdepth 2 -name '.*.partial-*')
  [[ -z $left ]] || fail "$1: part files left: $left"
}
PATH="$work/bin:$PATH" "$native" --record native.mkv "${record[@]}" > /dev/null 2> native.err ||
  fail "native recording: exit code $? ($(cat native.err))"
echo "an older recording" > windows.mkv
status=0
"$skyward" --record windows.mkv "${record[@]}" > /dev/null 2> windows.err || status=$?
expect_equal "recording exit code" 0 "$status"
cmp -s native.mkv windows.mkv || fail "the recording (frames and mix) differs from the native one: $(cat windows.err)"
echo "recording: $(head -1 windows.mkv), $(($(stat -c %s windows.mkv) - $(head -1 windows.mkv | wc -c))) bytes of mix as the native one"
no_parts "recording"
# Without ffmpeg.exe: 69 before the show, and the message says where the program looks and where a Windows user
# gets ffmpeg. A copy of the program's folder with the stand-ins beside skyward.exe (none on PATH) records.
status=0
env -u WINEPATH "$skyward" --record none.mkv "${record[@]}" > none.out 2> none.err || status=$?
expect_equal "no ffmpeg.exe: exit code" 69 "$status"
grep -qF "cannot start ffmpeg: not found (the recorder needs ffmpeg and ffprobe beside skyward.exe or on PATH;" \
  none.err && grep -qF "download page of ffmpeg.org" none.err || fail "no ffmpeg.exe: the message $(cat none.err)"
[[ ! -s none.out && ! -e none.mkv ]] || fail "no ffmpeg.exe: the show started or a file was written"
mkdir beside
cp "$exe" winbin/ffmpeg.exe winbin/ffprobe.exe beside/
status=0
env -u WINEPATH SKYWARD_EXE="$work/beside/skyward.exe" "$skyward" --record beside.mkv "${record[@]}" > /dev/null \
  2> beside.err || status=$?
expect_equal "ffmpeg.exe beside skyward.exe: exit code" 0 "$status"
cmp -s native.mkv beside.mkv || fail "ffmpeg.exe beside skyward.exe: no recording: $(cat beside.err)"
echo "without ffmpeg.exe: 69 and where to get it; the stand-ins beside skyward.exe are found"
# A failing ffmpeg.exe: 74, the old file kept.
echo "an older recording" > old.mkv
status=0
FAKE_FFMPEG_FAIL=1 "$skyward" --record old.mkv "${record[@]}" > /dev/null 2> fail.err || status=$?
expect_equal "failing ffmpeg.exe exit code" 74 "$status"
expect_equal "failing ffmpeg.exe: target" "an older recording" "$(cat old.mkv)"
grep -q 'ffmpeg ended with exit status 1' fail.err || fail "failing ffmpeg.exe: $(cat fail.err)"
no_parts "failing ffmpeg.exe"
# Ctrl+C in the console while recording (the whole show, so it is still going): 130, the old file kept, no
# part file and no ffmpeg.exe left.
rm -f go
status=0
wine winbin/ctrl_c.exe "$(windows_path "$work/go")" "$(windows_path "$exe")" --record old.mkv --record-size 64x40 \
  --machine 486dx2 --data "$data" > /dev/null 2> ctrl_c.err &
pid=$!
wait_for_file '.old.mkv.partial-*.s16' 20 -size +100k || true
# Under Wine the child's process shows its Windows command line, which names its part file.
video_part=$(find . -maxdepth 1 -name '.old.mkv.partial-*.video.mkv' -printf '%f' -quit)
children=$( [[ -n $video_part ]] && pgrep -fc -- "$video_part" || true)
touch go
wait_or_kill "Ctrl+C while recording" "$pid" 60
expect_equal "Ctrl+C while recording: exit code" 130 "$code"
((children > 0)) || fail "Ctrl+C while recording: no ffmpeg.exe was running"
sleep 0.5
[[ -z $video_part ]] || ! pgrep -f -- "$video_part" > /dev/null || fail "Ctrl+C while recording: ffmpeg.exe still runs"
expect_equal "Ctrl+C while recording: target" "an older recording" "$(cat old.mkv)"
grep -q 'recording interrupted' ctrl_c.err || fail "Ctrl+C while recording: $(cat ctrl_c.err)"
no_parts "Ctrl+C while recording"
echo "recording: a failing ffmpeg.exe gives 74 and Ctrl+C 130, the old file kept, nothing left behind"

# The process ended from outside (SIGKILL here, as TerminateProcess on Windows) while the frame log is written
# and after three dumps: the log is gone with it (deleted when its last handle closes, until it is complete),
# the dumps are whole.
mkdir killed
"$skyward" --headless --keys "@6000000 n" --data "$data" --frame-log killed/log --dump-frames 1-3 --dump-dir killed \
  > /dev/null 2> killed.err &
pid=$!
for _ in $(seq 300); do
  # Wine shows the name of a file that is to be deleted, until then.
  [[ -e killed/frame-000003.png && -n $(find killed -name '.log.partial-*' -size +10k) ]] && break
  sleep 0.1
done
[[ -n $(find killed -name '.log.partial-*' -size +10k) ]] || fail "killed: no frame log was being written"
kill -KILL "$pid"
wait_or_kill "killed while writing the frame log" "$pid" 20
expect_equal "killed while writing the frame log: exit code" 137 "$code"
sleep 0.5
expect_equal "killed while writing the frame log: left" "frame-000001.png frame-000002.png frame-000003.png" \
  "$(ls -A killed | tr '\n' ' ' | sed 's/ $//')"
# The recorder's files are ffmpeg.exe's too, which opens them by name and shares no delete access, so they have
# names and stay after such an end (ffmpeg.exe ends with it, in its job); the next recording of that target
# removes them, once their programs have gone.
"$skyward" --record old.mkv --record-size 64x40 --machine 486dx2 --data "$data" > /dev/null 2> killed.err &
pid=$!
for _ in $(seq 200); do
  [[ -n $(find . -maxdepth 1 -name '.old.mkv.partial-*.s16' -size +100k) ]] && break
  sleep 0.1
done
video_part=$(find . -maxdepth 1 -name '.old.mkv.partial-*.video.mkv' -printf '%f' -quit)
kill -KILL "$pid"
wait_or_kill "killed while recording" "$pid" 20
expect_equal "killed while recording: exit code" 137 "$code"
for _ in $(seq 50); do
  [[ -n $video_part ]] && pgrep -f -- "$video_part" > /dev/null || break
  sleep 0.1
done
[[ -z $video_part ]] || ! pgrep -f -- "$video_part" > /dev/null || fail "killed while recording: ffmpeg.exe still runs"
[[ -n $(find . -maxdepth 1 -name '.old.mkv.partial-*') ]] || fail "killed while recording: no named part files"
expect_equal "killed while recording: target" "an older recording" "$(cat old.mkv)"
status=0
"$skyward" --record old.mkv "${record[@]}" > /dev/null 2> after.err || status=$?
expect_equal "the recording after a kill: exit code" 0 "$status"
no_parts "the recording after a kill"
echo "killed: the frame log gone with the program; the recorder's named part files removed by the next recording"

# Letters beyond ASCII in the data folder's name and in the video's name.
mkdir "Dätä ß"
cp "$data"/skyward.00? "Dätä ß/"
status=0
"$skyward" --record "Vidéo ü.mkv" "${record[@]}" --data "Dätä ß" --frame-log "Dätä ß/frames.log" \
  > /dev/null 2> utf8.err || status=$?
expect_equal "non-ASCII names: exit code" 0 "$status"
cmp -s native.mkv "Vidéo ü.mkv" || fail "non-ASCII names: no recording \"Vidéo ü.mkv\": $(ls; cat utf8.err)"
[[ -s "Dätä ß/frames.log" ]] || fail "non-ASCII names: no frame log in \"Dätä ß\""
echo "non-ASCII names: the data folder read, the video and the frame log written"

# The window, under Xvfb: its pixels (several samples, each with its screenshot), then its real time.
# Wine's X11 driver sends a picture to the X server on its own time: on a busy machine the grab can come before
# the paused retrace's picture has arrived (seen once with ctest -j6 beside the native window tests), so a
# failed comparison is tried once more.
status=0
python3 "$here/../scripts/pictures.py" window "$skyward" "$data" ||
  { echo "the window's pixels: a second try"; python3 "$here/../scripts/pictures.py" window "$skyward" "$data"; } ||
  status=$?
expect_equal "the window's pixels (pictures.py)" 0 "$status"
# Alt+Enter fills the screen, as --fullscreen at the start does: the window takes the screen's size and place and
# the picture reaches its right edge (the start screen's longest line does), and a second Alt+Enter gives back
# the 960 x 720 window. Keys through XTest.
cat > fullscreen.sh << 'SHELL'
skyward=$1
shift
"$skyward" "$@" > /dev/null 2> fullscreen.err &
pid=$!
geometry() {
  xwininfo -name Skyward 2> /dev/null | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}'
}
for _ in $(seq 600); do xwininfo -name Skyward > /dev/null 2>&1 && break; sleep 0.05; done
sleep 1
alt_enter() {
  python3 "$XKEYS" Alt_L+Return
  sleep 1.5
}
echo "windowed $(geometry)" > fullscreen.txt
alt_enter
echo "full $(geometry)" >> fullscreen.txt
import -window root fullscreen.png
alt_enter
echo "back $(geometry)" >> fullscreen.txt
kill "$pid"
wait "$pid" 2> /dev/null
true
SHELL
XKEYS=$here/../scripts/lib/xkeys.py SDL_AUDIODRIVER=dummy timeout 120 "$here/../scripts/lib/xvfb.sh" 1024x768 \
  bash fullscreen.sh "$skyward" --data "$data" || true
expect_equal "Alt+Enter: the window" "1024x768+0+0" "$(awk '$1 == "full" {print $2}' fullscreen.txt 2> /dev/null)"
back=$(awk '$1 == "back" {sub(/\+.*/, "", $2); print $2}' fullscreen.txt 2> /dev/null)
expect_equal "Alt+Enter again: the window" "960x720" "$back"
right=$(convert fullscreen.png -crop 59x768+965+0 -format "%[fx:maxima]" info: 2> /dev/null || echo 0)
awk -v b="$right" 'BEGIN { exit !(b > 0.3) }' || fail "Alt+Enter: the picture does not reach the screen's right edge"
echo "Alt+Enter: the window fills the 1024 x 768 screen and goes back to 960 x 720"
# Real time: the window runs for 10 s from its appearance, then Ctrl+C ends it (the frame log is written whole
# at the end, under its name only then); its retraces per second of wall time are 70 (55 to 75 allowed, for a
# busy machine and the time from the window's appearance to its first retrace; without pacing: thousands).
cat > paced.sh << 'SHELL'
skyward=$1
shift
"$skyward" --version > /dev/null  # Wine's server for this display
(
  for _ in $(seq 600); do
    xwininfo -name Skyward > /dev/null 2>&1 && break
    sleep 0.05
  done
  date +%s%N > paced.start
  sleep 10
  touch go
  date +%s%N > paced.go
) &
wine "$@" > /dev/null 2> paced.err
wait
# ctrl_c.exe presses Ctrl+C 300 ms after it sees the file.
echo $((($(cat paced.go) - $(cat paced.start)) / 1000000 + 300)) > paced.ms
SHELL
rm -f go
SDL_AUDIODRIVER=dummy timeout 120 "$here/../scripts/lib/xvfb.sh" 1024x768 bash paced.sh "$skyward" \
  winbin/ctrl_c.exe "$(windows_path "$work/go")" "$(windows_path "$exe")" --keys "y 6" --data "$data" \
  --frame-log paced.log || true
ms=$(cat paced.ms 2> /dev/null || echo 0)
retraces=$(($(wc -l < paced.log 2> /dev/null || echo 1) - 1))
per_second=$((ms > 0 ? retraces * 1000 / ms : 0))
((per_second >= 55 && per_second <= 75)) ||
  fail "the window showed $retraces retraces in $ms ms, $per_second a second (70 expected): $(tail -3 paced.err)"
echo "the window: $retraces retraces in $ms ms, $per_second a second"

finish "Windows" "skyward.exe under Wine: every check passed"
