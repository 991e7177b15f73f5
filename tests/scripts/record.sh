#!/usr/bin/env bash
# The recorder as a user runs it: skyward --record FILE. Arguments: the skyward binary and the data folder.
# The runs are cut short: "--memory 100" leaves room for the intro and the first module but not for the first
# scroll text, so the show ends through the out-of-memory stop after about 1,200 retraces.
set -euo pipefail
skyward=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_equal() {  # what, expected, actual
  [[ "$2" == "$3" ]] || fail "$1: expected $2, got $3"
}
no_partial_files() {  # what
  local left
  left=$(find . -maxdepth 1 -name '.*partial*' | tr '\n' ' ')
  [[ -z "$left" ]] || fail "$1: partial files left: $left"
}
probe() {  # file, stream (v:0 or a:0), entries
  ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" -of default=nw=1:nk=1 "$1" |
    tr '\n' ' ' | sed 's/ $//'
}
short_show=(--keys "y 6 @900 esc @1100 esc" --memory 100 --machine unlimited --data "$data")

# .mp4: 70 frames a second at 4:3, one frame per retrace of the frame log (which goes on for the two seconds that
# the last picture stays after the program has ended), the music.
"$skyward" --record show.mp4 "${short_show[@]}" --frame-log mp4.log >/dev/null 2>mp4.err ||
  fail "mp4 run: exit code $? ($(cat mp4.err))"
retraces=$(grep -c '^[0-9]' mp4.log)
expect_equal "mp4 video" "h264 5:6 4:3 yuv420p 70/1 $retraces" \
  "$(probe show.mp4 v:0 codec_name,sample_aspect_ratio,display_aspect_ratio,pix_fmt,r_frame_rate,nb_read_packets |
    awk '{print $1, $2, $3, $4, $5, $6}')"
expect_equal "mp4 audio" "aac 48000 2" "$(probe show.mp4 a:0 codec_name,sample_rate,channels)"
loudest=$(ffmpeg -nostdin -i show.mp4 -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(.*\) dB/\1/p')
awk -v db="$loudest" 'BEGIN { exit !(db > -30) }' || fail "mp4 audio: the music is missing (loudest $loudest dB)"
grep -q "recorded show.mp4: $retraces frames" mp4.err || fail "mp4: no summary line: $(cat mp4.err)"
no_partial_files mp4

# .mkv is lossless: the frames equal the frame dumps of the same run doubled, and the track has exactly the
# stereo frames of the video's length at the mixing rate (16,000 Hz for answer 6), so sound and picture stay
# together to the sample. Retrace 60 is the start screen in its fade (text through the DAC, cursor off),
# retrace 400 the intro picture. (The dump goes to RGB before it is doubled: ffmpeg's scaler rounds the colours
# of a palette picture that it scales directly.)
"$skyward" --record show.mkv "${short_show[@]}" --frame-log mkv.log --dump-frames 60,400 --dump-dir . \
  >/dev/null 2>mkv.err || fail "mkv run: exit code $? ($(cat mkv.err))"
frames=$(grep -c '^[0-9]' mkv.log)
expect_equal "mkv video" "h264 70/1 $frames" "$(probe show.mkv v:0 codec_name,r_frame_rate,nb_read_packets)"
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

# Without --keys the recording answers "y" and "6" and says so. SIGINT ends it with 130, and the target that
# was there before stays as it was, with no partial file beside it.
echo "an older recording" >old.mp4
"$skyward" --record old.mp4 --machine unlimited --data "$data" >/dev/null 2>interrupt.err &
pid=$!
for _ in $(seq 300); do
  [[ -n "$(find . -maxdepth 1 -name '.old.mp4.partial-*.video.mp4' -size +100k)" ]] && break
  sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
expect_equal "interrupted exit code" 130 "$status"
expect_equal "interrupted target" "an older recording" "$(cat old.mp4)"
grep -q 'keys: y 6' interrupt.err || fail "no note of the default keys: $(cat interrupt.err)"
grep -q 'recording interrupted; old.mp4 is left as it was' interrupt.err || fail "interrupt: $(cat interrupt.err)"
no_partial_files interrupt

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

# A name whose extension gives no format: exit code 64 before the show starts.
for name in show.avi show; do
  status=0
  "$skyward" --record "$name" "${short_show[@]}" >bad.out 2>bad.err || status=$?
  expect_equal "--record $name exit code" 64 "$status"
  [[ ! -s bad.out && ! -e "$name" ]] || fail "--record $name started the show or wrote a file"
  grep -q 'the extension chooses the format' bad.err || fail "--record $name: $(cat bad.err)"
done
no_partial_files "bad names"

[[ $failures -eq 0 ]] || exit 1
echo "record: all checks passed"
