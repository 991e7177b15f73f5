#!/usr/bin/env bash
# The recorder as a user runs it: skyward --record FILE, and the faults it meets: signals, a stalled or lying
# ffmpeg, a full disk, no file descriptors, planted links. Arguments: the skyward binary and the data folder.
# The runs are cut short: "--memory 100" leaves room for the intro and the first module but not for the first
# scroll text, so the show ends through the out-of-memory stop after about 1,200 retraces.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/checks.sh"
skyward=$1
data=$2
need_tools ffmpeg ffprobe
enter_work_folder

no_partial_files() {  # what
  local left
  left=$(find . -maxdepth 1 -name '.*partial*' | tr '\n' ' ')
  [[ -z "$left" ]] || fail "$1: partial files left: $left"
}
# The size of the largest file that the program pid holds open in this folder, named or not.
open_bytes() {  # pid
  local most=0 size fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$work/"* ]] || continue
    size=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
    ((size > most)) && most=$size
  done
  echo "$most"
}
# Waits until the recorder pid has written more than 100 KB of video (the whole show is being recorded).
wait_for_video() {  # pid
  for _ in $(seq 300); do
    (($(open_bytes "$1") > 100000)) && break
    sleep 0.1
  done
}
# Waits (at most 20 s) until the process pid, which is no child of this shell, has ended.
wait_gone() {  # pid
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
short_show=(--keys "y 6 @900 esc @1100 esc" --memory 100 --machine unlimited --data "$data")
sanitized=$(ldd "$skyward" | grep -c 'libasan\|libubsan' || true)

# .mp4: 70 frames a second at 4:3, one frame per retrace of the frame log (which goes on for the two seconds that
# the last picture stays after the program has ended), the music. The name has a colon, which ffmpeg must not
# read as a protocol.
"$skyward" --record show-12:30.mp4 "${short_show[@]}" --frame-log mp4.log >/dev/null 2>mp4.err ||
  fail "mp4 run: exit code $? ($(cat mp4.err))"
mv show-12:30.mp4 show.mp4 || true
retraces=$(grep -c '^[0-9]' mp4.log)
expect_equal "mp4 video" "h264 5:6 4:3 yuv420p 70/1 $retraces" \
  "$(probe show.mp4 v:0 codec_name,sample_aspect_ratio,display_aspect_ratio,pix_fmt,r_frame_rate,nb_read_packets |
    awk '{print $1, $2, $3, $4, $5, $6}')"
expect_equal "mp4 audio" "aac 48000 2" "$(probe show.mp4 a:0 codec_name,sample_rate,channels)"
loudest=$(ffmpeg -nostdin -i show.mp4 -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(.*\) dB/\1/p')
awk -v db="$loudest" 'BEGIN { exit !(db > -30) }' || fail "mp4 audio: the music is missing (loudest $loudest dB)"
grep -q "recorded show-12:30.mp4: $retraces frames" mp4.err || fail "mp4: no summary line: $(cat mp4.err)"
no_partial_files mp4

# .mkv is lossless: the frames equal the frame dumps of the same run doubled, and the track has exactly the
# stereo frames of the video's length at the mixing rate (16,000 Hz for answer 6), so sound and picture stay
# together to the sample. Retrace 60 is the start screen in its fade (text through the DAC, cursor off),
# retrace 400 the intro picture. (The dump goes to RGB before it is doubled: ffmpeg's scaler rounds the colours
# of a palette picture that it scales directly.) The target's name has 250 bytes: the hidden names beside it
# are shortened to fit the 255 a name may have.
long_name=$(printf 'x%.0s' $(seq 246)).mkv
"$skyward" --record "$long_name" "${short_show[@]}" --frame-log mkv.log --dump-frames 60,400 --dump-dir . \
  >/dev/null 2>mkv.err || fail "mkv run: exit code $? ($(cat mkv.err))"
mv "$long_name" show.mkv 2>/dev/null || true
frames=$(grep -c '^[0-9]' mkv.log)
expect_equal "mkv video" "vp9 gbrp 70/1 $frames" "$(probe show.mkv v:0 codec_name,pix_fmt,r_frame_rate,nb_read_packets)"
expect_equal "mkv audio" "flac 16000" "$(probe show.mkv a:0 codec_name,sample_rate)"
stereo_frames=$((16000 * frames / 70))
expect_equal "mkv sound bytes" $((4 * stereo_frames)) \
  "$(ffmpeg -nostdin -v error -i show.mkv -map 0:a -f s16le - | wc -c)"
for retrace in 60 400; do
  dump=$(printf 'frame-%06d.png' "$retrace")
  want=$(ffmpeg -nostdin -v error -i "$dump" -vf format=rgb24,scale=640:400:flags=neighbor -f rawvideo -pix_fmt rgb24 - | md5sum)
  got=$(ffmpeg -nostdin -v error -i show.mkv -vf "select=eq(n\,$((retrace - 1)))" -frames:v 1 -f rawvideo \
    -pix_fmt rgb24 - | md5sum)
  expect_equal "mkv frame of retrace $retrace" "$want" "$got"
done

# --record-size: the frame size asked for, shown at 4:3 through the sample aspect ratio (square pixels at 4:3
# sizes). In the lossless .mkv at 1440 x 1080 the pixels of a dot-curve picture stay sharp and even: along the
# output row through the middle of each graphics row, every pixel whose neighbours differ from it shows its exact
# colour in 3 to 5 output columns, the counts of all such pixels differ by at most one, and between two pixels
# lies at most one blended column.
"$skyward" --record sized.mp4 --record-size 1280x800 "${short_show[@]}" >/dev/null 2>sized.err ||
  fail "1280x800 run: exit code $? ($(cat sized.err))"
expect_equal "1280x800 mp4 video" "1280 800 5:6 4:3" \
  "$(probe sized.mp4 v:0 width,height,sample_aspect_ratio,display_aspect_ratio | awk '{print $1, $2, $3, $4}')"
"$skyward" --record sized.mkv --record-size 1440x1080 "${short_show[@]}" --dump-frames 1000 --dump-dir . \
  >/dev/null 2>sized.err || fail "1440x1080 run: exit code $? ($(cat sized.err))"
expect_equal "1440x1080 mkv video" "1440 1080 1:1 4:3" \
  "$(probe sized.mkv v:0 width,height,sample_aspect_ratio,display_aspect_ratio | awk '{print $1, $2, $3, $4}')"
ffmpeg -nostdin -v error -i frame-001000.png -vf format=rgb24 -f rawvideo - | od -An -tx1 -v -w3 | tr -d ' ' >source.rgb
ffmpeg -nostdin -v error -i sized.mkv -vf "select=eq(n\,999)" -frames:v 1 -f rawvideo -pix_fmt rgb24 - |
  od -An -tx1 -v -w3 | tr -d ' ' >scaled.rgb
sharpness=$(awk 'NR == FNR { source[NR - 1] = $1; next }
  { x = (FNR - 1) % 1440; y = int((FNR - 1) / 1440); j = int(y * 200 / 1080)
    if (y != int((j + 0.5) * 1080 / 200)) next  # the output row through the middle of graphics row j
    i = int((x + 0.5) * 320 / 1440)
    if ($1 == source[320 * j + i]) { pure[320 * j + i]++; soft = 0 } else if (++soft > 1) wide++ }
  END {
    least = 99; most = 0; n = 0
    for (p = 0; p < 64000; p++) {
      i = p % 320
      if (i == 0 || i == 319 || source[p] == source[p - 1] || source[p] == source[p + 1]) continue
      n++; if (pure[p] < least) least = pure[p]; if (pure[p] > most) most = pure[p]
    }
    printf "%s", (n > 100 && least >= 3 && most <= 5 && most - least <= 1 && !wide) ? "sharp and even" : \
      "pixels " n ", columns per pixel " least " to " most ", wider blends " wide + 0
  }' source.rgb scaled.rgb)
expect_equal "1440x1080 dot curve, pixels sharp and even" "sharp and even" "$sharpness"

# Bad sizes end the program with 64 before anything is written.
for row in "bad.mp4 0x400 must not be zero" "bad.mp4 641x400 must be even" "bad.webm 640x401 must be even" \
  "bad.mp4 20000x400 larger than H.264 allows" "bad.mkv 16384x4096 larger than VP9 allows" "bad.webm 16384x4096 larger than VP9 allows"; do
  read -r name size reason <<<"$row"
  status=0
  "$skyward" --record "$name" --record-size "$size" "${short_show[@]}" >bad.out 2>bad.err || status=$?
  expect_equal "--record $name --record-size $size exit code" 64 "$status"
  [[ ! -s bad.out && ! -e "$name" ]] || fail "--record-size $size started the show or wrote a file"
  grep -q -- "--record-size $size: .*$reason" bad.err || fail "--record-size $size: $(cat bad.err)"
done
no_partial_files "bad sizes"

# The progress line is for a terminal: on a terminal it is there, rewritten in place; into a file (the runs
# above), not a character of it.
for err in mp4.err mkv.err sized.err; do
  ! grep -q $'\r\\|recording .*%' "$err" || fail "$err: a progress line on a standard error that is no terminal"
done
if command -v script >/dev/null; then
  script -q -e -c "'$skyward' --record tty.mp4 ${short_show[*]@Q} >/dev/null" tty.txt >/dev/null 2>&1 ||
    fail "recording on a terminal: exit code $?"
  grep -q $'\rskyward: recording  *[0-9]*%, [0-9]* frames, .*x real time' tty.txt ||
    fail "no progress line on a terminal: $(tr '\r' '\n' <tty.txt | head -5)"
fi

# --stats: one block on standard error at the end, recording and headless: the retraces of the frame log, split
# into frames presented and frames skipped as unchanged (at least the repeated graphics lines of the log, at
# most all its repeated lines: a text screen's cursor blinks without changing the log's screen checksum), no
# underruns, the CPU time per second of show and the peak memory.
check_stats() {  # what, stderr file, frame log
  local block
  block=$(sed -n '/^skyward: stats$/,$p' "$2")
  [[ -n $block ]] || { fail "$1: no stats block: $(cat "$2")"; return; }
  awk -v what="$1" -v block="$block" '
    /^[0-9]/ { lines++; key = $3 " " $4 " " $5
               if (key == last) { repeated++; if ($3 != "text") repeated_graphics++ }
               last = key }
    END {
      n = split(block, row, "\n")
      for (i = 1; i <= n; i++) {
        if (row[i] ~ /retraces shown/) { split(row[i], f, " +"); shown = f[4] }
        if (row[i] ~ /frames presented/) { split(row[i], f, " +"); presented = f[4] }
        if (row[i] ~ /skipped as unchanged/) { split(row[i], f, " +"); unchanged = f[5] }
        if (row[i] ~ /audio underruns/) { split(row[i], f, " +"); underruns = f[4] }
        if (row[i] ~ /CPU per second of show +[0-9.]+ s/) cpu = 1
        if (row[i] ~ /peak memory +[0-9.]+ MB/) memory = 1
      }
      if (shown != lines || presented + unchanged != lines || unchanged < repeated_graphics ||
          unchanged > repeated || underruns != "0" || !cpu || !memory) {
        printf "FAIL: %s --stats: %d log lines (%d repeated, %d of graphics), got:\n%s\n", what, lines, repeated,
               repeated_graphics, block > "/dev/stderr"
        exit 1
      }
    }' "$3" || failures=$((failures + 1))
}
"$skyward" --record stats.mp4 "${short_show[@]}" --frame-log stats.log --stats >/dev/null 2>stats.err ||
  fail "--stats recording: exit code $?"
check_stats recording stats.err stats.log
grep -q "child processes' CPU" stats.err || fail "--stats recording: no figure of the encoder: $(cat stats.err)"
"$skyward" --headless "${short_show[@]}" --frame-log headless.log --stats >/dev/null 2>headless.err ||
  fail "--stats headless: exit code $?"
check_stats headless headless.err headless.log

# Without --keys the recording answers "y" and "6" and says so; while it records, the folder shows none of its
# files. A stop signal ends it with 128 + the signal:
# SIGINT and every other signal that would end the program (scripts/bench_promptness.sh measures how soon). The target that was there before
# stays as it was, the ffmpeg child is ended, and no part file is left. With "stall", the ffmpeg child is
# stopped first (SIGSTOP), so the recorder is blocked writing into its full pipe when the signal comes.
echo "an older recording" >old.mp4
interrupt_case() {  # signal, stall or not
  local what="SIG$1${2:+ ($2)}" stall=${2:-} pid child
  env --default-signal=INT "$skyward" --record old.mp4 --machine unlimited --data "$data" >/dev/null 2>interrupt.err &
  pid=$!
  wait_for_video "$pid"
  child=$(pgrep -P "$pid" ffmpeg || true)
  [[ -n "$child" ]] || fail "$what: no ffmpeg child"
  no_partial_files "$what, while recording"
  if [[ -n "$stall" && -n "$child" ]]; then
    kill -STOP "$child"
    sleep 0.5
  fi
  kill -"$1" "$pid"
  wait_or_kill "$what" "$pid" 20
  expect_equal "$what exit code" $((128 + $(kill -l "$1"))) "$code"
  [[ -z "$child" ]] || ! kill -0 "$child" 2>/dev/null || { fail "$what: ffmpeg still runs"; kill -KILL "$child"; }
  expect_equal "$what: target" "an older recording" "$(cat old.mp4)"
  grep -q 'keys: y 6' interrupt.err || fail "no note of the default keys: $(cat interrupt.err)"
  grep -q 'recording interrupted; old.mp4 is left as it was' interrupt.err || fail "$what: $(cat interrupt.err)"
  no_partial_files "$what"
}
for signal in INT HUP USR1 ALRM PIPE XFSZ; do
  interrupt_case "$signal"
done
interrupt_case TERM stall

# SIGKILL, which no program can catch, while recording: the older target stays, and nothing else is left (the
# ffmpeg child ends at the end of its input). On a file system without unnamed files (the preloaded
# lib/no_tmpfile.c makes every folder such one) the part files have names and stay after a kill; the next
# recording of that target removes them once their programs have gone.
kill_case() {  # what, preload ("" or a library)
  local what=$1 pid child
  env LD_PRELOAD="$2" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$skyward" --record old.mp4 --machine unlimited --data "$data" >/dev/null 2>kill.err &
  pid=$!
  wait_for_video "$pid"
  child=$(pgrep -P "$pid" ffmpeg || true)
  [[ -n "$child" ]] || fail "$what: no ffmpeg child"
  kill -KILL "$pid"
  wait_or_kill "$what" "$pid" 20
  expect_equal "$what: exit code" 137 "$code"
  [[ -z "$child" ]] || wait_gone "$child" || { fail "$what: ffmpeg still runs"; kill -KILL "$child"; }
  expect_equal "$what: target" "an older recording" "$(cat old.mp4)"
}
kill_case "SIGKILL while recording" ""
no_partial_files "SIGKILL while recording"
if cc -shared -fPIC -o no_tmpfile.so "$here/lib/no_tmpfile.c" -ldl 2>cc.err; then
  kill_case "SIGKILL while recording, named part files" "$work/no_tmpfile.so"
  for suffix in .mp4 .video.mp4 .s16; do
    [[ -n $(find . -maxdepth 1 -name ".old.mp4.partial-*$suffix") ]] || fail "no named part file *$suffix left"
  done
  "$skyward" --record old.mp4 "${short_show[@]}" >/dev/null 2>after.err || fail "after a kill: exit code $?"
  no_partial_files "the recording after a kill"
else
  echo "no C compiler for lib/no_tmpfile.c: the named part files are left out"
fi
echo "an older recording" >old.mp4

# An ffmpeg that fails while recording (as on a full disk), and no ffmpeg at all: a non-zero exit code, a
# message, and no file.
mkdir fake
printf '#!/bin/sh\nhead -c 5000000 >/dev/null\necho "fake ffmpeg: No space left on device" >&2\nexit 1\n' >fake/ffmpeg
chmod +x fake/ffmpeg
status=0
PATH="$work/fake:$PATH" "$skyward" --record full.mp4 "${short_show[@]}" >/dev/null 2>full.err || status=$?
expect_equal "failing ffmpeg exit code" 74 "$status"
grep -q 'recording failed: ffmpeg ended with exit status 1; full.mp4 was not written' full.err ||
  fail "failing ffmpeg: $(cat full.err)"
status=0
env PATH=/nonexistent "$skyward" --record none.mp4 "${short_show[@]}" >/dev/null 2>none.err || status=$?
[[ $status -ne 0 ]] || fail "no ffmpeg: exit code 0"
grep -q 'cannot start ffmpeg' none.err || fail "no ffmpeg: $(cat none.err)"
[[ ! -e full.mp4 && ! -e none.mp4 ]] || fail "a failed recording left its target"
no_partial_files "failed ffmpeg"

# The final step fails: the finished file must not replace the target, whatever ffmpeg's exit status says, and
# the recorder ends with 74. mux_case records the short show over old.mp4 with the command's setup before it.
mux_case() {  # what, expected message, command that runs the recorder (its arguments follow)...
  local what=$1 message=$2 status=0
  shift 2
  echo "an older recording" >old.mp4
  "$@" --record old.mp4 "${short_show[@]}" >/dev/null 2>mux.err || status=$?
  expect_equal "$what: exit code" 74 "$status"
  grep -q "recording failed: .*$message.*; old.mp4 is left as it was" mux.err || fail "$what: $(cat mux.err)"
  expect_equal "$what: target" "an older recording" "$(cat old.mp4)"
  no_partial_files "$what"
}
# An ffmpeg whose final step (the one with -map) leaves the file's last 20 KB unwritten and still ends with 0, or
# is killed (FAKE_MUX=killed).
real_ffmpeg=$(command -v ffmpeg)
mkdir lying
cat >lying/ffmpeg <<END
#!/bin/sh
for last; do :; done
case " \$* " in *" -map "*) [ "\${FAKE_MUX:-}" = killed ] && kill -KILL \$\$;; esac
"$real_ffmpeg" "\$@" || exit
case " \$* " in *" -map "*) truncate -s -20000 "\${last#file:}";; esac
END
chmod +x lying/ffmpeg
mux_case "a cut file from an ffmpeg that ends with 0" "the finished file" env PATH="$work/lying:$PATH" "$skyward"
mux_case "the final ffmpeg killed" "ffmpeg was ended by signal 9" \
  env PATH="$work/lying:$PATH" FAKE_MUX=killed "$skyward"
# Eleven descriptors for the final ffmpeg: its three standard ones, the recorder's four files that it is given
# (the video, the sound, the chapters, the output), its own opening of each, and none left to reopen the output
# for moving the index to the front (+faststart): "Error writing trailer". (Descriptors that the test's caller
# left open are closed first. The sanitizers' runtime needs descriptors of its own to check memory, so the
# sanitized build leaves this case out.)
mkdir few
printf '#!/bin/sh\ncase " $* " in *" -map "*) ulimit -n 11;; esac\nexec "%s" "$@"\n' "$real_ffmpeg" >few/ffmpeg
chmod +x few/ffmpeg
if ((sanitized == 0)); then
  mux_case "no file descriptor left for the final step" "ffmpeg ended with exit status 1" \
    bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; ((fd > 2)) && eval "exec $fd>&-"; done
             PATH="$1:$PATH" exec "$0" "${@:2}"' "$skyward" "$work/few"
fi
# A full disk in the final step, on a tmpfs in a mount namespace of its own, of the size of the three files
# (the finished file from the .mp4 run above, its video alone as ffmpeg copies it out, the raw sound) less
# 25 KB: the video and the sound fit while the show runs, the finished file's data too, but not its index
# (about 50 KB, moved to the front for +faststart), so ffmpeg fails in writing the file's end.
if unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$0"' lying 2>/dev/null; then
  ffmpeg -nostdin -v error -i show.mp4 -map 0:v -c copy -f mp4 file:video-only.mp4
  room_kb=$((($(stat -c %s show.mp4) + $(stat -c %s video-only.mp4) + 4 * (16000 * retraces / 70)) / 1024 - 25))
  mkdir full
  mux_case "a full disk in the final step" "ffmpeg ended with exit status 1" unshare -m bash -c \
    'mount -t tmpfs -o size='"$room_kb"'k tmpfs full && cp old.mp4 full/ && cd full && "$0" "$@"; status=$?
     cp old.mp4 .. && ls -A | grep -v "^old.mp4$" | xargs -r -I{} touch ../{}; exit $status' \
    "$skyward"
else
  echo "no tmpfs can be mounted here: the full disk is left out"
fi

# The rename refused: a folder took the target's name while the show ran (after the recorder's files were made).
status=0
"$skyward" --record late.mp4 "${short_show[@]}" >/dev/null 2>late.err &
pid=$!
for _ in $(seq 100); do
  pgrep -P "$pid" ffmpeg >/dev/null && break
  sleep 0.05
done
mkdir late.mp4
wait "$pid" || status=$?
expect_equal "rename refused: exit code" 74 "$status"
grep -q "recording failed: cannot rename .* to late.mp4: Is a directory" late.err ||
  fail "rename refused: $(cat late.err)"
no_partial_files "rename refused"
rmdir late.mp4

# Links planted at the names of the part files that the recorder once used (the target's name and the process
# number) are never followed: the recorder makes names of its own, so the file the links point to stays as it
# was.
echo "a file of someone else" >victim
status=0
bash -c 'for suffix in .mp4 .video.mp4 .s16; do ln -s victim ".planted.mp4.partial-$$$suffix"; done
         exec "$0" "$@"' "$skyward" --record planted.mp4 "${short_show[@]}" >/dev/null 2>planted.err || status=$?
expect_equal "planted links: exit code" 0 "$status"
expect_equal "planted links: the linked file" "a file of someone else" "$(cat victim)"
find . -maxdepth 1 -name '.planted.mp4.partial-*' -type l -delete
no_partial_files "planted links"

# Named part files (on a file system without unnamed files, as lib/no_tmpfile.c makes it), which someone who can
# write the folder replaces by links while the show runs (the video's as soon as it is there, the finished
# file's, which stays empty until the end, too). The children write into the recorder's own files through its
# descriptors, so the linked file stays as it was; the video is still recorded and read back, but a finished
# file whose name is no longer the recorder's is not renamed to the target: 74.
if [[ -e no_tmpfile.so ]]; then
  echo "an older recording" >old.mp4
  echo "a file of someone else" >victim
  status=0
  env LD_PRELOAD="$work/no_tmpfile.so" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$skyward" --record old.mp4 "${short_show[@]}" >/dev/null 2>swapped.err &
  pid=$!
  wait_for_file '.old.mp4.partial-*.video.mp4' 10 || true
  for part in .old.mp4.partial-*; do ln -sfn victim "$part"; done
  wait "$pid" || status=$?
  expect_equal "part files replaced by links: exit code" 74 "$status"
  grep -q "recording failed: .*partial-.*\.mp4 was replaced by another file while the show ran; old.mp4 is left" \
    swapped.err || fail "part files replaced by links: $(cat swapped.err)"
  expect_equal "part files replaced by links: the linked file" "a file of someone else" \
    "$(head -c 60 victim | tr -cd '[:print:]')"
  expect_equal "part files replaced by links: target" "an older recording" "$(cat old.mp4)"
  no_partial_files "part files replaced by links"
fi

# ffprobe missing while ffmpeg is there: 69 before the show. An ffprobe that never stops writing, or that
# hangs, fails the recording with 74 (its output bounded, its time limited) and the old target stays.
mkdir no-probe
ln -s "$real_ffmpeg" no-probe/ffmpeg
status=0
env PATH="$work/no-probe" "$skyward" --record none.mp4 "${short_show[@]}" >none.out 2>none.err || status=$?
expect_equal "no ffprobe: exit code" 69 "$status"
grep -qF 'cannot start ffprobe: not found (the recorder needs ffmpeg and ffprobe on PATH; Debian package ffmpeg)' \
  none.err || fail "no ffprobe: $(cat none.err)"
[[ ! -s none.out && ! -e none.mp4 ]] || fail "no ffprobe: the show started or a file was written"
no_partial_files "no ffprobe"
mkdir endless hanging
printf '#!/bin/sh\nexec yes\n' >endless/ffprobe
printf '#!/bin/sh\nexec sleep 1000\n' >hanging/ffprobe
chmod +x endless/ffprobe hanging/ffprobe
mux_case "an ffprobe that never stops writing" "ffprobe wrote more than 65536 bytes" \
  env PATH="$work/endless:$PATH" "$skyward"
mux_case "an ffprobe that hangs" "ffprobe gave no answer within 10 s" \
  timeout -s KILL 120 env PATH="$work/hanging:$PATH" "$skyward"

# A name whose extension gives no format: exit code 64 before the show starts.
for name in show.avi show; do
  status=0
  "$skyward" --record "$name" "${short_show[@]}" >bad.out 2>bad.err || status=$?
  expect_equal "--record $name exit code" 64 "$status"
  [[ ! -s bad.out && ! -e "$name" ]] || fail "--record $name started the show or wrote a file"
  grep -q 'the extension chooses the format' bad.err || fail "--record $name: $(cat bad.err)"
done
no_partial_files "bad names"

finish "record" "record: all checks passed"
