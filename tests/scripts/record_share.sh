#!/usr/bin/env bash
# Recordings to share: the upload preset's streams, 60 frames a second, the chapters, clips of a part or a time
# and the progress line on a terminal. Arguments: the skyward binary and the data folder. The runs are the short
# show of record.sh: the dot curves ended by Esc, then the out-of-memory stop in the first scroll text.
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
web_tests=$(cd "$(dirname "$0")/../web" && pwd)
skyward=$1
data=$2
need_tools ffmpeg ffprobe python3
enter_work_folder

# The video frame n (from 0) as rgb24 bytes, and a frame dump doubled to the video's 640 x 400, by their MD5.
frame_md5() {  # video, n
  ffmpeg -nostdin -v error -i "$1" -vf "select=eq(n\,$2)" -frames:v 1 -f rawvideo -pix_fmt rgb24 - | md5sum
}
dump_md5() {  # retrace
  ffmpeg -nostdin -v error -i "$(printf 'frame-%06d.png' "$1")" -vf format=rgb24,scale=640:400:flags=neighbor \
    -f rawvideo -pix_fmt rgb24 - | md5sum
}
# The first retrace of each part in a frame log, "retrace name" a line: a fade-out belongs to the part before
# it, and the first part is the start screen.
part_starts() {  # frame log
  awk 'BEGIN { part = "StartScreen"; print 1, part }
       /^[0-9]/ && $6 != "FadeOut" && $6 != part { part = $6; print $1, part }' "$1"
}
# The chapters of a video as "retrace name" lines, their start times turned back into retraces counted from
# first (the retrace at the video's time 0): each start must lie within half a millisecond of a retrace's time.
chapters() {  # video, first
  ffprobe -v error -show_chapters -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 "$1" |
    awk -F, -v first="$2" '{ r = $1 * 70; n = int(r + 0.5)
                              if (r - n > 0.035 || n - r > 0.035) print "off", $1, $2; else print n + first, $2 }'
}
short_show=(--keys "y 6 @900 esc @1100 esc" --memory 100 --machine unlimited --data "$data")

# The whole short show, lossless, with its frame log: the reference for the clips, the chapters in .mkv.
"$skyward" --record whole.mkv "${short_show[@]}" --frame-log whole.log --dump-frames 351,802,876,1227 --dump-dir . \
  >/dev/null 2>whole.err || fail "whole mkv: exit code $? ($(cat whole.err))"
retraces=$(grep -c '^[0-9]' whole.log)
expect_equal "whole mkv: chapters" "$(part_starts whole.log)" "$(chapters whole.mkv 1)"

# The upload preset (.mp4 at 640 x 480: the 480p class, 4 Mbit/s): H.264 High in 4:2:0 with the BT.709 tags at
# 60 frames a second, runs of at most two B-frames, a key frame every 30 frames (half the frame rate) and only
# there, closed GOPs,
# the bit rate asked of x264 (x264's settings in the stream) and no more in the file, AAC-LC at 48 kHz in stereo
# at no more than 384 kbit/s and well above the 192 of the fast preset (the clip of the dot curves has music
# throughout; the encoders spend less on these simple pictures and on a mix at 16,000 Hz, which leaves the upper
# half of the band empty), the index (moov) before the data, and the chapters.
"$skyward" --record upload.mp4 --record-preset upload --record-size 640x480 --record-from DotCurve \
  --record-to ElasticCurve "${short_show[@]}" >/dev/null 2>upload.err || fail "upload: exit code $? ($(cat upload.err))"
expect_equal "upload video" "h264 High yuv420p bt709 bt709 bt709 60/1" \
  "$(probe upload.mp4 v:0 codec_name,profile,pix_fmt,color_space,color_transfer,color_primaries,r_frame_rate)"
gop=$(ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pict_type -of csv=p=0 upload.mp4 |
  awk -F, '/^[01],[IPB]/ { if (($1 == 1) != (++n % 30 == 1)) wrong++; if ($2 == "B") { if (++run > most) most = run } else run = 0 }
           END { print "B-frames at most", most, "in a row, key frames misplaced", wrong + 0 }')
expect_equal "upload GOP" "B-frames at most 2 in a row, key frames misplaced 0" "$gop"
settings=$(grep -aoE 'x264 - core.* options: [ -~]*' upload.mp4 | tr ' ' '\n' |
  grep -aE '^(bframes|open_gop|keyint|bitrate)=' | tr '\n' ' ')
expect_equal "upload x264 settings" "bframes=2 open_gop=0 keyint=30 bitrate=4000 " "$settings"
read -r bit_rate <<<"$(probe upload.mp4 v:0 bit_rate)"
awk -v b="$bit_rate" 'BEGIN { exit !(b > 0.4 * 4000000 && b < 1.1 * 4000000) }' ||
  fail "upload video bit rate $bit_rate, asked 4000000"
read -r codec profile rate channels audio_rate <<<"$(probe upload.mp4 a:0 codec_name,profile,sample_rate,channels,bit_rate)"
expect_equal "upload audio" "aac LC 48000 2" "$codec $profile $rate $channels"
awk -v b="$audio_rate" 'BEGIN { exit !(b > 0.6 * 384000 && b < 1.05 * 384000) }' ||
  fail "upload audio bit rate $audio_rate, asked 384000"
moov=$(grep -aob moov upload.mp4 | head -1 | cut -d: -f1)
mdat=$(grep -aob mdat upload.mp4 | head -1 | cut -d: -f1)
((moov < mdat)) || fail "upload: the index (moov at $moov) is not before the data (mdat at $mdat)"
expect_equal "upload chapters" "$(part_starts whole.log | awk '$1 >= 802 && $1 < 1228')" "$(chapters upload.mp4 802)"
# --record-rate 70 keeps every retrace in the upload preset, with a GOP of half a second still.
"$skyward" --record upload70.mp4 --record-preset upload --record-rate 70 --record-size 640x480 --record-from 5 \
  --record-to 6 "${short_show[@]}" >/dev/null 2>upload70.err || fail "upload at 70: exit code $? ($(cat upload70.err))"
expect_equal "upload at 70: rate and frames" "70/1 70" "$(probe upload70.mp4 v:0 r_frame_rate,nb_read_packets)"
expect_equal "upload at 70: x264's GOP" "keyint=35" "$(grep -aoE 'keyint=[0-9]+' upload70.mp4 | head -1)"

# A clip from one part to another: from the dot curve's first retrace to the elastic curve's last, in frames
# equal to the dumps of those retraces, with the sound of that stretch of the whole recording (FLAC at 16,000 Hz:
# the stereo frames from 16000 x 801 / 70 on), and no held picture after it.
"$skyward" --record clip.mkv --record-from dotcurve --record-to ElasticCurve "${short_show[@]}" --stats >/dev/null \
  2>clip.err || fail "clip: exit code $? ($(cat clip.err))"
last=$(($(awk '/^[0-9]/ && $6 == "FontScroller1" { print $1; exit }' whole.log) - 1))
expect_equal "clip frames" $((last - 801)) "$(probe clip.mkv v:0 nb_read_packets)"
expect_equal "clip first frame (retrace 802)" "$(dump_md5 802)" "$(frame_md5 clip.mkv 0)"
expect_equal "clip last frame (retrace $last)" "$(dump_md5 "$last")" "$(frame_md5 clip.mkv $((last - 802)))"
ffmpeg -nostdin -v error -i whole.mkv -map 0:a -f s16le whole.s16
dd if=whole.s16 bs=4 skip=$((16000 * 801 / 70)) count=$((16000 * last / 70 - 16000 * 801 / 70)) status=none |
  md5sum >want.md5
ffmpeg -nostdin -v error -i clip.mkv -map 0:a -f s16le - | md5sum >got.md5
expect_equal "clip sound" "$(cat want.md5)" "$(cat got.md5)"
expect_equal "clip chapters" "$(part_starts whole.log | awk '$1 >= 802 && $1 <= '"$last")" "$(chapters clip.mkv 802)"
"$skyward" --record clip.webm --record-from DotCurve --record-to ElasticCurve "${short_show[@]}" >/dev/null \
  2>webm.err || fail "webm clip: exit code $? ($(cat webm.err))"
expect_equal "webm clip chapters" "$(part_starts whole.log | awk '$1 >= 802 && $1 <= '"$last")" \
  "$(chapters clip.webm 802)"

# Clips by times: 12.5 s is frame 875 (retrace 876), 15 s ends before frame 1050; 5 s starts at retrace 351, a
# picture held still since the retrace before it.
while read -r from to first frames; do
  "$skyward" --record times.mkv --record-from "$from" --record-to "$to" "${short_show[@]}" >/dev/null \
    2>times.err || fail "clip from $from to $to: exit code $? ($(cat times.err))"
  expect_equal "clip from $from to $to: frames" "$frames" "$(probe times.mkv v:0 nb_read_packets)"
  expect_equal "clip from $from to $to: first frame (retrace $first)" "$(dump_md5 "$first")" \
    "$(frame_md5 times.mkv 0)"
done <<'END'
12.5 0:15 876 175
5 5.5 351 35
END

# A clip whose start the show never reaches (the short show ends in the first scroll text), or whose end comes
# before its start (a time and a part, which only a run of the show can order), is a bad value: 64 before
# anything is written.
while IFS='|' read -r what options message; do
  status=0
  # shellcheck disable=SC2086
  "$skyward" --record never.mp4 $options "${short_show[@]}" >/dev/null 2>never.err || status=$?
  expect_equal "$what: exit code" 64 "$status"
  grep -qF -- "$message" never.err || fail "$what: $(cat never.err)"
  [[ ! -e never.mp4 && -z $(find . -maxdepth 1 -name '.never.mp4*') ]] || fail "$what: a file was written"
done <<'END'
clip never started|--record-from PlasmaCloud|--record-from PlasmaCloud: the show ends at retrace
a time's clip ending with an earlier part|--record-from 0:15 --record-to DotCurve|--record-to DotCurve comes before --record-from 0:15
a part's clip ending at an earlier time|--record-from ElasticCurve --record-to 0:14|--record-to 0:14 comes before --record-from ElasticCurve
END

# 60 frames a second: frame k shows what the monitor showed at k / 60 s, retrace floor(7k / 6) + 1, so the
# frames around k = 702 (six frames over seven retraces of the dot curve, each unlike the one before) leave out
# retrace 819; the count is every 60th of a second that the retraces cover, and the music is as long.
"$skyward" --record sixty.mkv --record-rate 60 "${short_show[@]}" --dump-frames 816-826 --dump-dir . --stats \
  >/dev/null 2>sixty.err || fail "60 fps: exit code $? ($(cat sixty.err))"
expect_equal "60 fps video" "60/1 $(((6 * retraces + 6) / 7))" "$(probe sixty.mkv v:0 r_frame_rate,nb_read_packets)"
for k in 699 700 701 702 703 704 705 706; do
  retrace=$((7 * k / 6 + 1))
  expect_equal "60 fps frame $k (retrace $retrace)" "$(dump_md5 "$retrace")" "$(frame_md5 sixty.mkv "$k")"
done
[[ "$(dump_md5 818)" != "$(dump_md5 819)" && "$(dump_md5 819)" != "$(dump_md5 820)" ]] ||
  fail "60 fps: retraces 818 to 820 are alike, the frames around the one left out show nothing"
expect_equal "60 fps sound bytes" $((4 * (16000 * ((6 * retraces + 6) / 7) / 60))) \
  "$(ffmpeg -nostdin -v error -i sixty.mkv -map 0:a -f s16le - | wc -c)"
expect_equal "60 fps chapters" "$(part_starts whole.log)" "$(chapters sixty.mkv 1)"

# --stats of a clip and of 60 frames a second: the frames presented and those skipped as unchanged are the
# frames that the video holds; the retraces shown are those from the clip's start to the retrace where it ended,
# the ones before it ran unseen.
while read -r video err ran unseen; do
  read -r shown presented unchanged before <<<"$(awk '/retraces shown/ { s = $3 } /frames presented/ { p = $3 }
    /skipped as unchanged/ { u = $4 } /retraces run unseen/ { b = $4 } END { print s, p, u, b + 0 }' "$err")"
  expect_equal "$video --stats: frames presented and unchanged" "$(probe "$video" v:0 nb_read_packets)" \
    "$((presented + unchanged))"
  expect_equal "$video --stats: retraces shown" "$ran" "$shown"
  expect_equal "$video --stats: retraces run unseen" "$unseen" "$before"
done <<END
clip.mkv clip.err $((last + 1 - 801)) 801
sixty.mkv sixty.err $retraces 0
END

# The lossless .mkv in Debian's Chromium (tests/web/video_pixels.js): a frame of the intro picture at 640 x 480
# (square pixels, so the browser does not scale it) shows exactly the pixels that ffmpeg decodes, which the .mkv
# checks of record.sh hold equal to the frame dumps. Skipped without node, Chromium or playwright-core.
if command -v node >/dev/null; then
  "$skyward" --record square.mkv --record-size 640x480 --record-from 5 --record-to 6 "${short_show[@]}" \
    >/dev/null 2>square.err || fail "640x480 mkv: exit code $? ($(cat square.err))"
  ffmpeg -nostdin -v error -i square.mkv -vf "select=eq(n\,35)" -frames:v 1 -f rawvideo -pix_fmt rgb24 square.rgb
  status=0
  node "$web_tests/video_pixels.js" square.mkv 0.507 square.rgb 640 480 0 >chromium.out 2>&1 || status=$?
  case $status in
    0) ;;
    77) echo "mkv in Chromium: $(cat chromium.out)" ;;
    *) fail "mkv in Chromium: $(tail -3 chromium.out)" ;;
  esac
else
  echo "no node: the .mkv in Chromium is left out"
fi

# Bad values end the program with 64 before anything is written.
while IFS='|' read -r options reason; do
  status=0
  read -ra words <<<"$options"
  "$skyward" "${words[@]}" "${short_show[@]}" >bad.out 2>bad.err || status=$?
  expect_equal "$options: exit code" 64 "$status"
  grep -q -- "$reason" bad.err || fail "$options: $(head -1 bad.err)"
  [[ ! -s bad.out && -z "$(ls -A | grep -E '^bad\.mp4$|^bad\.mkv$|partial')" ]] || fail "$options started the show or wrote a file"
done <<'END'
--record bad.mp4 --record-from Nowhere|--record-from Nowhere: neither a part of the show (StartScreen
--record bad.mp4 --record-to 1:75|--record-to 1:75: neither a part
--record bad.mp4 --record-from 10 --record-to 9.99|--record-to 9.99 comes before --record-from 10
--record bad.mp4 --record-from 10 --record-to 10|--record-to 10 is the same moment as --record-from 10: an empty clip; the end must come after the start
--record bad.mp4 --record-from 1:00 --record-to 60.000|--record-to 60.000 is the same moment as --record-from 1:00: an empty clip
--record bad.mp4 --record-to 0|--record-to 0 is the same moment as the start: an empty clip
--record bad.mp4 --record-from PlasmaCloud --record-to DotCurve|--record-to DotCurve comes before
--record bad.mkv --record-preset upload|--record-preset upload makes an .mp4
--record bad.mp4 --record-preset slow|--record-preset takes fast or upload
--record bad.mp4 --record-rate 50|--record-rate takes 70 or 60
--record-from DotCurve --headless|--record-from is an option of the recorder; it goes with --record
END

# The progress line on a terminal: the terminal's lines, with the carriage returns and erasures applied, are
# either a progress line or other text, never both; each line of text that the show writes (as a headless run
# writes it) and the messages are there whole; and the end leaves no progress line, the summary on a line of its
# own. The second run waits for the speed answer with the progress line shown, and the key script has none left.
terminal_lines() {  # the file that script wrote, the lines expected in it, the last line's start
  python3 - "$@" <<'END'
import re, sys
raw = open(sys.argv[1], "rb").read().decode("latin-1")
raw = raw[raw.index("\n") + 1:] if raw.startswith("Script started") else raw
shown = []
for line in raw.replace("\r\n", "\n").split("\n"):
    cells = []
    for segment in line.split("\r"):
        column = 0
        for piece in re.split(r"(\x1b\[K)", segment):
            if piece == "\x1b[K":
                del cells[column:]
                continue
            cells[column:column + len(piece)] = piece
            column += len(piece)
    shown.append("".join(cells).rstrip())
shown = [line for line in shown if line and not line.startswith("Script done")]
progress = re.compile(r"^skyward: recording +\d+%, \d+ frames, [\d.]+ MB, \d+:\d\d left, [\d.]+x real time$")
problems = [line for line in shown if "skyward: recording " in line and not progress.match(line)]
text = [line.rstrip() for line in open(sys.argv[2], encoding="latin-1") if line.strip()]
missing = [line for line in text if line not in shown]
if problems or missing or not shown[-1].startswith(sys.argv[3]):
    print("FAIL: progress line on a terminal (%s): mixed lines %r, text missing %r, last line %r"
          % (sys.argv[1], problems[:3], missing[:3], shown[-1]), file=sys.stderr)
    sys.exit(1)
END
}
if command -v script >/dev/null; then
  script -q -e -c "'$skyward' --record tty.mp4 ${short_show[*]@Q}" tty.txt >/dev/null 2>&1 ||
    fail "recording on a terminal: exit code $?"
  "$skyward" --headless "${short_show[@]}" >headless.txt 2>/dev/null || true
  terminal_lines tty.txt headless.txt "skyward: recorded tty.mp4:" || failures=$((failures + 1))
  waiting=(--keys "y @2000 x" --machine unlimited --data "$data")
  script -q -c "'$skyward' --record wait.mp4 ${waiting[*]@Q}" wait.txt >/dev/null 2>&1 || true
  { "$skyward" --headless "${waiting[@]}" 2>&1 || true; } >waiting.txt
  terminal_lines wait.txt waiting.txt "skyward: recorded wait.mp4:" || failures=$((failures + 1))
fi

finish "record_share" "record_share: all checks passed"
