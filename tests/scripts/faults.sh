#!/usr/bin/env bash
# Faults a user can meet, on the whole program: broken data files and modules in a data folder, no display, and
# stop signals while the show runs, headless and in the window (under Xvfb); outputs that cannot be written,
# closed standard descriptors, a FIFO where a file was expected. Arguments: the skyward binary and the data
# folder. In the sanitizer build (scripts/sanitize.sh) every run also fails on a memory error or on
# memory not given back at the end, whichever way the program ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/checks.sh"
source "$here/lib/xvfb.sh"  # start_xvfb
skyward=$1
data=$2
enter_work_folder

run() {  # command...: runs it with its output in out and err, the exit code in $code
  code=0
  "$@" >out 2>err || code=$?
}
expect_exit() {  # what, expected code
  [[ "$code" == "$2" ]] || fail "$1: exit code $code, expected $2 ($(tail -3 err | tr '\n' ' '))"
}
last_line() { grep -v '^$' out | tail -1; }
end_screen="Our next Demo will be released s00n, watch out 4 it!"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Every line of a frame log is whole: the header, then "frame ms view screen dac step", and a line end last.
check_frame_log() {  # what, file
  [[ -s "$2" ]] || { fail "$1: no frame log"; return; }
  [[ "$(tail -c 1 "$2" | od -An -c | tr -d ' ')" == '\n' ]] || fail "$1: the frame log ends inside a line"
  local bad
  bad=$(tail -n +2 "$2" | grep -cvE '^[0-9]+ [0-9]+\.[0-9]{3} (text|chained|unchained) [0-9a-f]{8} [0-9a-f]{8} [A-Za-z0-9]+$' || true)
  [[ "$bad" == 0 ]] || fail "$1: $bad broken lines in the frame log"
}
# Every dump is a whole PNG: it ends with the IEND chunk.
check_dumps() {  # what, folder
  local png
  for png in "$2"/frame-*.png; do
    [[ -e "$png" ]] || continue
    [[ "$(tail -c 8 "$png" | od -An -tx1 | tr -d ' \n')" == 49454e44ae426082 ]] || fail "$1: $png is cut short"
  done
}

# Out of memory inside the end animation: two of its three blocks are held when the third request fails. The
# program ends through the out-of-memory stop with exit code 0, and gives every block back on the way out.
run "$skyward" --headless --machine unlimited --keys n --memory 120 --data "$data"
expect_exit "out of memory in the end animation" 0
grep -q "^Hey guy! Not enuff free memory 2 run diz Demo...$" out || fail "out of memory: no message"

# Broken files in the data folder, the show with music: the run-time error where the open or the read fails,
# with the error number as exit code and nothing after the message; a file that is only short is no error, and
# a module the player cannot play leaves the show silent. A FIFO is not waited for: it cannot be positioned
# (ESPIPE, 29). The timeout only ends a run that hangs.
data_case() {  # what, expected exit code, expected last line, command that breaks the copy in ./data...
  local what=$1 want=$2 line=$3
  shift 3
  rm -rf data
  mkdir data
  cp "$data"/skyward.00? data/
  "$@"
  run timeout -s KILL 300 "$skyward" --headless --machine unlimited --keys "y 5" --data data
  expect_exit "$what" "$want"
  [[ "$(last_line)" == "$line" ]] || fail "$what: last line \"$(last_line)\", expected \"$line\""
}
data_case "skyward.002 missing" 2 "Runtime error 2 at open of skyward.002." rm data/skyward.002
data_case "skyward.001 missing" 2 "Runtime error 2 at open of skyward.001." rm data/skyward.001
data_case "skyward.002 a folder" 21 "Runtime error 21 at read of skyward.002 record 1264." \
  eval 'rm data/skyward.002 && mkdir data/skyward.002'
data_case "skyward.001 a folder" 21 "Runtime error 21 at read of skyward.001 record 522." \
  eval 'rm data/skyward.001 && mkdir data/skyward.001'
data_case "skyward.002 empty" 0 "$end_screen" truncate -s 0 data/skyward.002
data_case "skyward.001 empty" 0 "$end_screen" truncate -s 0 data/skyward.001
data_case "skyward.002 of exactly the 5,977 records read" 0 "$end_screen" truncate -s $((5977 * 128)) data/skyward.002
data_case "skyward.002 a byte short of them" 0 "$end_screen" truncate -s $((5977 * 128 - 1)) data/skyward.002
data_case "skyward.001 a byte short of its 1,561 records" 0 "$end_screen" truncate -s $((1561 * 128 - 1)) data/skyward.001
data_case "skyward.003 missing, skyward.004 cut after its header" 0 "$end_screen" \
  eval 'rm data/skyward.003 && truncate -s 1084 data/skyward.004'
grep -qx "skyward: no music: skyward.003 cannot be read (No such file or directory)" err ||
  fail "a missing module: the silence unexplained ($(cat err))"
data_case "both modules text" 0 "$end_screen" eval 'echo "no module" >data/skyward.003 && cp data/skyward.003 data/skyward.004'
grep -qx "skyward: no music: skyward.003 is no module the player can play" err || fail "a text module: $(cat err)"
data_case "skyward.002 a FIFO" 29 "Runtime error 29 at open of skyward.002." \
  eval 'rm data/skyward.002 && mkfifo data/skyward.002'
data_case "skyward.003 a FIFO" 0 "$end_screen" eval 'rm data/skyward.003 && mkfifo data/skyward.003'
if [[ $(id -u) != 0 ]]; then  # root reads a file without read permission
  data_case "skyward.002 unreadable" 13 "Runtime error 13 at open of skyward.002." chmod 000 data/skyward.002
  chmod 644 data/skyward.002
fi

# No display: the window host says so and ends with 64. A build without the window (ctest sets SKYWARD_WINDOW=OFF
# for it) says that instead, and has no window cases below.
window=${SKYWARD_WINDOW:-ON}
run env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$skyward" --keys n --data "$data"
expect_exit "no display" 64
if [[ $window == OFF ]]; then
  message="skyward: this build has no window; use --headless or --record"
else
  message="skyward: no display could be opened (is DISPLAY set?); use --headless to run without a window"
fi
[[ "$(tail -1 err)" == "$message" ]] || fail "no display: message \"$(cat err)\""
[[ ! -s out ]] || fail "no display: the show ran"

# A stop signal while the program runs: it ends with 128 + the signal number, and every file it wrote is whole.
# signal_case runs the program in the background, sends the signal after the delay (counted from the moment the
# program catches it, so that a slow start does not meet the signal first), and leaves the frame log in log and
# the dumps in dumps/. How promptly it ends is a figure of scripts/bench_promptness.sh; here a program that has
# not ended after 20 s hangs (wait_or_kill).
signal_case() {  # what, signal (INT, TERM, HUP...), delay in seconds, skyward arguments...
  local what=$1 signal=$2 delay=$3 pid sent took want
  shift 3
  rm -rf dumps log
  mkdir dumps
  env --default-signal=INT "$skyward" "$@" --data "$data" --frame-log log >out 2>err &
  pid=$!
  wait_for_handler "$what" "$pid" "$signal" 20
  sleep "$delay"
  sent=$(now_ms)
  kill -"$signal" "$pid"
  wait_or_kill "$what" "$pid" 20
  took=$(($(now_ms) - sent))
  want=$((128 + $(kill -l "$signal")))
  expect_exit "$what" "$want"
  check_frame_log "$what" log
  check_dumps "$what" dumps
  echo "SIG$signal in $(tail -1 log | cut -d' ' -f6) ($what): exit code $code after $took ms"
}
# Headless: waiting at the start screen for a key that comes much later, and in the middle of the show on a
# slow machine with a dump of every frame.
signal_case "headless start screen" INT 0.3 --headless --keys "@6000000 n"
signal_case "headless show with dumps" TERM 0.4 --headless --machine 386sx --keys n \
  --dump-frames 1-1000000 --dump-dir dumps
# Every other signal that would end the program is a stop request too (the terminal closed, a timer, a file size
# limit, a pipe, another program's message). (SIGQUIT is ignored in a script's background job, and what is
# ignored at the start stays ignored.)
for signal in HUP USR1 USR2 PIPE ALRM XFSZ VTALRM; do
  signal_case "headless show, SIG$signal" "$signal" 0.3 --headless --machine 386sx --keys n
done
# Under nohup (SIGHUP ignored) the show goes on after SIGHUP.
nohup "$skyward" --headless --keys "@6000000 n" --data "$data" >out 2>err &
pid=$!
sleep 0.2
kill -HUP "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "SIGHUP under nohup: the program ended"
kill -TERM "$pid" 2>/dev/null || true
code=0
wait "$pid" || code=$?
expect_exit "SIGHUP under nohup, then SIGTERM" 143
# What is ignored at the start stays ignored, SIGINT and SIGTERM too (a shell starts its background jobs with
# SIGINT ignored; trap '' ignores a signal for the programs a shell starts).
for signal in INT TERM; do
  rm -rf dumps
  mkdir dumps
  bash -c "trap '' $signal; exec \"\$0\" \"\$@\"" "$skyward" --headless --keys "@6000000 n" --data "$data" \
    --dump-frames 1-6000000 --dump-dir dumps >out 2>err &
  pid=$!
  wait_for_handler "SIG$signal ignored at the start" "$pid" HUP 20
  kill -"$signal" "$pid" 2>/dev/null || true
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || fail "SIG$signal ignored at the start: the program ended"
  kill -HUP "$pid" 2>/dev/null || true
  wait_or_kill "SIG$signal ignored at the start, then SIGHUP" "$pid" 20
  expect_exit "SIG$signal ignored at the start, then SIGHUP" 129
done
rm -rf dumps

# SIGKILL, which no program can catch, while the frame log and a dump of every retrace are written into one
# folder: nothing is left in it but whole dumps, neither the frame log (it has a name only when complete) nor a
# part file. On a file system without unnamed files (the preloaded lib/no_tmpfile.c makes every folder such
# one) the part files have names and stay after a kill; the next run that writes beside them removes those
# whose program has gone, and leaves a running program's.
killed_parts() { find killed -name '.*.partial-*' | sort | tr '\n' ' '; }
kill_run() {  # what, preload ("" or a library), skyward arguments...: started in the background ($pid)
  local what=$1 preload=$2
  shift 2
  env LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$skyward" --headless --data "$data" --frame-log killed/log "$@" >/dev/null 2>err &
  pid=$!
  wait_for_handler "$what" "$pid" TERM 20
}
kill_dumping() {  # what, preload: a run that dumps every retrace into killed/, killed by SIGKILL amid the dumps
  kill_run "$1" "$2" --keys "@6000000 n" --dump-frames 1-6000000 --dump-dir killed
  for _ in $(seq 400); do
    [[ -e killed/frame-000020.png ]] && break
    sleep 0.05
  done
  kill -KILL "$pid"
  wait_or_kill "$1" "$pid" 20
  expect_exit "$1" 137
}
rm -rf killed
mkdir killed
kill_dumping "SIGKILL amid dumps and the frame log" ""
left=$(ls -A killed | grep -vE '^frame-[0-9]{6}\.png$' | tr '\n' ' ' || true)
[[ -z $left ]] || fail "SIGKILL amid dumps and the frame log: left $left"
[[ -e killed/frame-000020.png ]] || fail "SIGKILL amid dumps and the frame log: no dumps"
check_dumps "SIGKILL amid dumps and the frame log" killed
if cc -shared -fPIC -o no_tmpfile.so "$here/lib/no_tmpfile.c" -ldl 2>cc.err; then
  rm -rf killed
  mkdir killed
  # A runs on (stopped, so that it cannot reach its end meanwhile), B is killed amid its dumps, then C runs
  # beside both.
  kill_run "part files, a running program's" "$work/no_tmpfile.so" --keys "@6000000 n"
  for _ in $(seq 200); do
    [[ -n $(killed_parts) ]] && break
    sleep 0.05
  done
  kill -STOP "$pid"
  running=$(killed_parts)
  running_pid=$pid
  [[ $running == killed/.log.partial-* ]] || fail "no file system without unnamed files: $running"
  kill_dumping "part files, a killed program's" "$work/no_tmpfile.so"
  dead=$(killed_parts)
  [[ $dead == *killed/.log.partial-*killed/.log.partial-* ]] || fail "a killed program's part files: $dead"
  run "$skyward" --headless --machine unlimited --keys n --data "$data" --frame-log killed/log --dump-frames 1 \
    --dump-dir killed
  expect_exit "beside part files of others" 0
  expect_equal "beside part files of others: the part files left" "$running" "$(killed_parts)"
  kill -TERM "$running_pid"
  kill -CONT "$running_pid"
  wait_or_kill "part files, a running program's" "$running_pid" 20
  expect_exit "part files, a running program's, then SIGTERM" 143
  expect_equal "the part files left at the end" "" "$(killed_parts)"
  check_frame_log "beside part files of others" killed/log
else
  echo "no C compiler for lib/no_tmpfile.c: the part files of file systems without unnamed files are left out"
fi
rm -rf killed

# A listed retrace that the show never reaches is no error, but the end names every one of them.
run "$skyward" --headless --machine unlimited --keys n --data "$data" --frame-log log \
  --dump-frames 5,100000-100010,99999999,100005-100020 --dump-dir .
expect_exit "dumps listed beyond the show" 0
last=$(tail -1 log | cut -d' ' -f1)
expect_equal "dumps listed beyond the show" \
  "skyward: --dump-frames: retraces never shown: 100000-100020,99999999 (the last one shown was $last)" "$(tail -1 err)"
rm -f log frame-000005.png

# --stats counts the time the process stood still: stopped for 1 s (SIGSTOP, as by Ctrl+Z), headless (a gap
# between retraces) and in the window (the real time its pacer gave up, and the presentations in it). The bounds
# are generous: a busy machine only adds to the gap.
stopped_case() {  # what, skyward arguments...
  local what=$1 pid seconds
  shift
  env --default-signal=INT "$skyward" "$@" --data "$data" --stats >out 2>err &
  pid=$!
  wait_for_handler "$what" "$pid" TERM 20
  sleep 0.5
  kill -STOP "$pid" || fail "$what: the program ended before it was stopped"
  sleep 1
  kill -CONT "$pid" 2>/dev/null || true
  sleep 0.5
  kill -TERM "$pid" 2>/dev/null || true
  wait_or_kill "$what" "$pid" 20
  expect_exit "$what" 143
  seconds=$(awk '/stopped or starved/ {print $4}' err)
  [[ -n $seconds ]] && awk -v s="$seconds" 'BEGIN {exit !(s >= 0.9 && s < 30)}' ||
    fail "$what: the 1 s stop shows as \"$seconds\" s in --stats: $(grep -A20 stats err | tr '\n' '|')"
  echo "$what: $(grep 'stopped or starved' err | sed 's/^ *//')"
}
# Headless with a dump of every retrace, so that the run lasts long enough on a fast machine.
rm -rf dumps
mkdir dumps
stopped_case "stopped 1 s, headless" --headless --keys "@6000000 n" --dump-frames 1-6000000 --dump-dir dumps
rm -rf dumps
if [[ $window != OFF ]]; then
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy stopped_case "stopped 1 s, window" --keys "y 6"
  presentations=$(sed -nE 's/.*\(([0-9]+) presentations given up\).*/\1/p' err)
  [[ -n $presentations ]] && ((presentations >= 60)) ||
    fail "stopped 1 s, window: presentations given up: \"$presentations\" (at least 60)"
fi

# A frame log that is a FIFO nobody reads: the open waits, and a stop signal ends that wait too.
rm -f log
mkfifo log
"$skyward" --headless --keys n --data "$data" --frame-log log >out 2>err &
pid=$!
sleep 0.3
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
expect_exit "frame log a FIFO nobody reads, SIGTERM" 143
rm -f log

# Outputs that cannot be written. The frame log: a pipe whose reader has gone (SIGPIPE) and the file size limit
# (SIGXFSZ) end with the frame log's code 1 and the reason. A frame dump: on a full disk and past the file size
# limit, the message names the dump and the reason, the show goes on, every dump that is there is whole, no
# hidden part file is left, and the run ends with 74.
output_case() {  # what, expected exit code, expected message, command...
  local what=$1 want=$2 message=$3
  shift 3
  code=0
  "$@" >/dev/null 2>err || code=$?
  expect_exit "$what" "$want"
  grep -qF -- "$message" err || fail "$what: message \"$(cat err)\", expected \"$message\""
}
headless=(--headless --machine unlimited --keys n --data "$data")
output_case "frame log into a closed pipe" 1 "could not be written completely: Broken pipe" \
  "$skyward" "${headless[@]}" --frame-log >(head -c 1000 >/dev/null)
output_case "frame log past the file size limit" 1 "the frame log log could not be written completely: File too large" \
  bash -c 'ulimit -f 1 && exec "$0" "$@"' "$skyward" "${headless[@]}" --frame-log log
# A frame log that could not be written completely leaves the file that was there as it was.
echo "an older log" >log
output_case "frame log past the file size limit, over an older log" 1 "could not be written completely: File too large" \
  bash -c 'ulimit -f 1 && exec "$0" "$@"' "$skyward" "${headless[@]}" --frame-log log
[[ "$(cat log)" == "an older log" ]] || fail "frame log past the file size limit: the older log was overwritten"
[[ -z "$(find . -maxdepth 1 -name '.log.partial-*')" ]] || fail "frame log past the file size limit: part file left"
# A link planted at the frame log's name (as in a shared folder) is replaced by the log, never followed.
echo "a file of someone else" >victim
rm -f log
ln -s victim log
run "$skyward" "${headless[@]}" --frame-log log
expect_exit "frame log over a planted link" 0
[[ "$(cat victim)" == "a file of someone else" ]] || fail "frame log over a planted link: the linked file was overwritten"
[[ -f log && ! -L log ]] && check_frame_log "frame log over a planted link" log
# A frame log that names an input or another output of the run is refused before the show: a data file (by
# another name too: a hard link), the recording's target (there or still to be made), a frame dump.
rm -rf data dumps
mkdir data dumps
cp "$data"/skyward.00? data/
ln data/skyward.003 alias
cp data/skyward.002 picture.kept
echo "an older recording" >old.mkv
for row in "data/skyward.002|the data file data/skyward.002|--data data" \
  "alias|the data file data/skyward.003|--data data" \
  "./old.mkv|the recording old.mkv|--record old.mkv" "new.mkv|the recording ./new.mkv|--record ./new.mkv" \
  "dumps/frame-000001.png|a frame dump in dumps|--dump-frames 1 --dump-dir dumps"; do
  IFS='|' read -r log what options <<<"$row"
  # shellcheck disable=SC2086
  run "$skyward" --headless --machine unlimited --keys n --data data $options --frame-log "$log"
  expect_exit "frame log $log" 64
  grep -qF -- "--frame-log $log names $what" err || fail "frame log $log: message \"$(cat err)\""
  [[ ! -s out ]] || fail "frame log $log: the show ran"
done
cmp -s data/skyward.002 picture.kept || fail "frame log naming a data file: the file changed"
[[ "$(cat old.mkv)" == "an older recording" && ! -e new.mkv ]] || fail "frame log naming the recording: it changed"
[[ -z "$(ls -A dumps)" ]] || fail "frame log naming a dump: dumps written"
rm -rf data dumps alias picture.kept old.mkv victim log

rm -rf dumps
mkdir dumps
output_case "dumps past the file size limit" 74 "cannot write dumps/frame-000001.png: File too large" \
  bash -c 'ulimit -f 4 && exec "$0" "$@"' "$skyward" "${headless[@]}" --dump-frames 1-100 --dump-dir dumps
check_dumps "dumps past the file size limit" dumps
[[ -z "$(find dumps -name '.*')" ]] || fail "dumps past the file size limit: part files left: $(ls -A dumps)"
# A full disk: a tmpfs of 200 KB in a mount namespace of its own, where mounting is allowed; what the run left on
# it is copied to kept/.
if unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$0"' dumps 2>/dev/null; then
  rm -rf dumps kept
  mkdir dumps kept
  output_case "dumps on a full disk" 74 "No space left on device" unshare -m bash -c \
    'mount -t tmpfs -o size=200k tmpfs dumps && "$0" "$@"; code=$?; cp -a dumps/. kept/; exit $code' \
    "$skyward" "${headless[@]}" --dump-frames 1-100000 --dump-dir dumps
  grep -qE '^skyward: cannot write dumps/frame-[0-9]{6}\.png: No space left on device$' err ||
    fail "dumps on a full disk: message \"$(cat err)\""
  check_dumps "dumps on a full disk" kept
  [[ -n "$(find kept -name 'frame-*.png')" && -z "$(find kept -name '.*')" ]] ||
    fail "dumps on a full disk: left $(ls -A kept | head -3 | tr '\n' ' ')"
else
  echo "no tmpfs can be mounted here: the full disk is left out"
fi

# Started with standard output and error closed (or all three): no file opened later takes their numbers, so
# the start screen's text stays out of the frame log.
for closed in '>&- 2>&-' '<&- >&- 2>&-'; do
  rm -f log
  code=0
  eval '"$skyward" "${headless[@]}" --frame-log log '"$closed" || code=$?
  expect_exit "started with $closed" 0
  check_frame_log "started with $closed" log
done

# In the window, in real time, at moments inside the fade of the start screen (0 to 1.8 s of the show), the intro
# picture (1.8 to 9.7 s), its fade (9.7 to 11.5 s) and the dot curve (11.5 to 20 s). The display is an Xvfb
# server of this script's own.
display=""
if [[ $window != OFF ]] && command -v Xvfb >/dev/null; then
  start_xvfb 1024x768 && display=$DISPLAY
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fi
if [[ -n "$display" ]]; then
  signal_case "window, start screen" TERM 1 --keys ""
  signal_case "window, 1 s" INT 1 --keys n
  signal_case "window, 5 s" TERM 5 --keys n
  signal_case "window, 10.5 s" INT 10.5 --keys n
  signal_case "window, 15 s" TERM 15 --keys n
  # No audio device: the show goes on silent and says why in one line. Then the display is lost (the X server
  # ends): a message naming it, the frame log whole, --stats, and the code of a lost display, 76.
  rm -f log
  SDL_AUDIODRIVER=nosuch "$skyward" --keys "y 6" --data "$data" --frame-log log --stats >out 2>err &
  pid=$!
  for _ in $(seq 300); do
    grep -q 'no music' err && break
    sleep 0.1
  done
  kill "$xvfb_pid"
  wait_or_kill "display lost" "$pid" 20
  expect_exit "display lost" 76
  grep -qx "skyward: no music: no audio device could be opened (.*)" err || fail "no audio device: $(cat err)"
  grep -qx "skyward: the display $display was lost (the X server went away or closed the connection)" err ||
    fail "display lost: message \"$(cat err)\""
  grep -qx 'skyward: stats' err || fail "display lost: no --stats"
  check_frame_log "display lost" log
  [[ -z "$(find . -maxdepth 1 -name '.log.partial-*')" ]] || fail "display lost: the frame log's part file is left"
else
  echo "no Xvfb or no window in this build: the window cases are left out"
fi

finish "fault" "every fault check passed"
