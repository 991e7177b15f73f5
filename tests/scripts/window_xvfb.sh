#!/usr/bin/env bash
# The real window host under a virtual X server: the show runs in its window in real time with the music on
# SDL's disk audio driver, ends with exit code 0 and the end screen, writes the same frame log as a headless run
# with the same keys, shows its picture in the window, and writes music that is not silence. Then: no display
# gives exit code 64 and a message naming --headless, and Ctrl+C (SIGINT) ends a window run with 130.
#
#   window_xvfb.sh SKYWARD_BINARY DATA_FOLDER
set -euo pipefail
bin=$1
data=$2
source "$(dirname "$0")/lib/checks.sh"  # wait_or_kill; this script's fail ends it at the first failure
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both runs use the same machine profile and time of day (the plasma's seed). The keys: "y 6", then Esc shortly after each effect starts, planned on headless runs (the intro always runs its
# course). The first effect gets two seconds, so the window can be looked at while it runs.
keys="y 6"
last=0
grace=140
for _ in $(seq 1 30); do
  "$bin" --headless --machine unlimited --time 20:15:07.42 --data "$data" --keys "$keys" --frame-log "$work/plan.log" > /dev/null
  next=$(awk -v last="$last" -v grace="$grace" 'NR > 1 && $6 != step {
      step = $6
      if (step != "StartScreen" && step != "FadeOut" && step != "ShowIntroPicture" && $1 > last) { print $1 + grace; exit }
    }' "$work/plan.log")
  [[ -z $next ]] && break
  keys="$keys @$next esc"
  last=$next
  grace=10
done
first_effect_retrace=$(awk '{print $1; exit}' <<< "${keys#y 6 @}")
echo "keys: $keys"

"$bin" --headless --machine unlimited --time 20:15:07.42 --data "$data" --keys "$keys" --frame-log "$work/headless.log" \
  > "$work/headless.out"
show_ms=$(tail -n 1 "$work/headless.log" | awk '{printf "%d", $2}')
echo "the show lasts $((show_ms / 1000)) s"
# After the end the window goes on showing the end screen, with DOS's prompt, until a key: half a second later.
end_retrace=$(tail -n 1 "$work/headless.log" | awk '{print $1}')
window_keys="$keys @$((end_retrace + 35)) esc"

# Keys and window changes are sent through the X server's XTest extension when python3 and libXtst are there.
lib=$(cd "$(dirname "$0")/lib" && pwd)
xtest=0
python3 "$lib/xkeys.py" --available && xtest=1
export XKEYS=$lib/xkeys.py

# The window run. Inside the X server: wait for the window, note its size, grab the screen on the start screen
# and in the middle of the first effect, then wait for the program's end.
cat > "$work/in_x.sh" << 'EOF'
set -u
work=$1; shift
start=$(date +%s%N)
"$@" > "$work/window.out" 2> "$work/window.err" &
pid=$!
for _ in $(seq 1200); do
  xwininfo -name Skyward > "$work/geometry.txt" 2> /dev/null && break
  sleep 0.05
done
# The first picture: grabbed until the window shows one (a busy machine takes a while to paint it).
if command -v import > /dev/null; then
  for _ in $(seq 200); do
    import -window root "$work/start.png"
    [[ $(identify -format "%[fx:maxima]" "$work/start.png") != 0 ]] && break
    sleep 0.05
  done
fi
effect_ns=$(( start + (FIRST_EFFECT_RETRACE - 70) * 1000000000 / 70 ))
while (( $(date +%s%N) < effect_ns )); do sleep 0.05; done
command -v import > /dev/null && import -window root "$work/effect.png"
# The viewer resizes the window, switches full screen on and off and pauses for a while: the show's frames do
# not change, only its real time does.
if [[ $XTEST == 1 ]]; then
  window=$(awk '/Window id:/ {print $4}' "$work/geometry.txt")
  python3 "$XKEYS" "resize:$window:640x400" Alt_L+Return Alt_L+Return Pause
  sleep 0.7
  python3 "$XKEYS" Pause "resize:$window:1000x500" && touch "$work/changed-window"
fi
wait "$pid"
EOF
set +e
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/music.raw" FIRST_EFFECT_RETRACE=$first_effect_retrace XTEST=$xtest \
  timeout 300 "$lib/xvfb.sh" 1024x768 bash "$work/in_x.sh" "$work" \
  "$bin" --machine unlimited --time 20:15:07.42 --data "$data" --keys "$window_keys" --frame-log "$work/window.log"
code=$?
set -e
[[ $code == 0 ]] || { cat "$work/window.err" >&2; fail "the window run ended with exit code $code"; }
grep -q "Hope U n-joyed de Demo..." "$work/window.out" || fail "no end screen on standard output"
head -n "$(wc -l < "$work/headless.log")" "$work/window.log" > "$work/window-show.log"
cmp -s "$work/headless.log" "$work/window-show.log" || {
  diff "$work/headless.log" "$work/window-show.log" | head -5 >&2 || true
  fail "the window run's frame log differs from the headless run's"
}
held=$(( $(wc -l < "$work/window.log") - $(wc -l < "$work/headless.log") ))
(( held == 35 )) || fail "the window showed the end screen for $held retraces after the end, not until the key (35)"
awk -v end="$end_retrace" '$1 > end && $3 != "text" { bad = 1 } END { exit bad }' "$work/window.log" ||
  fail "after the end the window does not show the text screen"
[[ $xtest == 0 || -e $work/changed-window ]] || fail "the window was not resized, switched and paused"
[[ $xtest == 1 ]] && echo "resizing, full screen and pause left the frame log as it was"
grep -q "Width: *960" "$work/geometry.txt" && grep -q "Height: *720" "$work/geometry.txt" ||
  fail "the window is not 960 x 720: $(grep -E 'Width|Height' "$work/geometry.txt" | tr -s ' \n' ' ')"

# The music: SDL writes the device's 16-bit stereo output; once the first module plays most samples are not 0.
bytes=$(stat -c %s "$work/music.raw")
loud=$(tr -d '\000' < "$work/music.raw" | wc -c)
(( bytes > 0 && loud * 4 > bytes )) || fail "the music written to the disk audio device is silent ($loud of $bytes bytes)"
echo "music: $bytes bytes, $loud of them not 0"

# The picture: the start screen's text and the effect are on the screen, not a black window.
for shot in start effect; do
  [[ -f $work/$shot.png ]] || { echo "no screen grab ($shot): import is not installed"; continue; }
  read -r mean brightest < <(identify -format "%[fx:mean] %[fx:maxima]\n" "$work/$shot.png")
  echo "screen grab $shot: mean $mean, brightest $brightest"
  awk -v m="$mean" -v b="$brightest" 'BEGIN { exit !(m > 0.001 && b > 0.3) }' || fail "the $shot screen is black"
done

# Keys typed into the window (through the X server's XTest extension, when python3 and libXtst are there): the
# answers reach the start screen as characters, a key the prompt does not take is dropped, Pause shows in the
# title, Ctrl+F5 writes a screenshot into the current folder and no key into the program, and Pause lets go
# again. The screenshot is the picture as it is seen: in a 1280 x 960 window (4:3, so no bars) it is the
# window's own picture, pixel for pixel (grabbed while paused, with ImageMagick), and beside it the raw picture.
if [[ $xtest == 1 ]]; then
  cat > "$work/type_in_x.sh" << 'SHELL'
set -u
work=$1; shift
cd "$work/typed"
env --default-signal=INT "$@" > "$work/typed.out" 2> "$work/typed.err" &
pid=$!
for _ in $(seq 1200); do xwininfo -name Skyward > "$work/typed-window.txt" 2>&1 && break; sleep 0.05; done
python3 "$XKEYS" a y 6 Pause
sleep 0.5
xwininfo -name "Skyward (paused)" > /dev/null 2>&1 && touch "$work/paused-title"
python3 "$XKEYS" Control_L+F5
for _ in $(seq 200); do
  [[ -s $(compgen -G "skyward-*[0-9].png") && -s $(compgen -G "skyward-*-raw.png") ]] && break
  sleep 0.05
done
if command -v import > /dev/null; then
  import -window "$(awk '/Window id:/ {print $4}' "$work/typed-window.txt")" -depth 8 rgb:"$work/typed-window.rgb"
fi
python3 "$XKEYS" Pause
sleep 0.5
kill -INT "$pid"
wait "$pid"
SHELL
  mkdir "$work/typed"
  set +e
  SDL_AUDIODRIVER=dummy timeout 120 "$lib/xvfb.sh" 1600x1200 bash "$work/type_in_x.sh" "$work" "$bin" --data "$data" \
    --window 1280x960
  code=$?
  set -e
  [[ $code == 130 ]] || { cat "$work/typed.err" >&2; fail "the typed run ended with $code, not 130 (SIGINT)"; }
  grep -qx "====> y <====" "$work/typed.out" || fail "the typed y did not reach the music question"
  grep -q "^====> 6" "$work/typed.out" || fail "the typed 6 did not reach the speed question"
  [[ -e $work/paused-title ]] || fail "Pause did not show in the window title"
  shots=("$work"/typed/skyward-*[0-9].png)
  raws=("$work"/typed/skyward-*-raw.png)
  [[ ${#shots[@]} == 1 && -s ${shots[0]} && ${#raws[@]} == 1 && -s ${raws[0]} ]] ||
    fail "Ctrl+F5 wrote no screenshot and raw picture into the current folder: $(ls "$work/typed")"
  [[ ${raws[0]} == "${shots[0]%.png}-raw.png" ]] || fail "the raw picture ${raws[0]} is not named after ${shots[0]}"
  # A PNG's width and height are the big-endian numbers at bytes 16 and 20.
  size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" \
    $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
  [[ $(size "${shots[0]}") == 1280x960 ]] || fail "the screenshot is $(size "${shots[0]}"), not 1280x960"
  [[ $(size "${raws[0]}") == 640x400 ]] || fail "the raw picture of the text screen is $(size "${raws[0]}")"
  if [[ -s $work/typed-window.rgb ]]; then
    convert "${shots[0]}" -depth 8 rgb:"$work/typed-shot.rgb"
    cmp -s "$work/typed-shot.rgb" "$work/typed-window.rgb" ||
      fail "the screenshot is not the window's picture: $(cmp "$work/typed-shot.rgb" "$work/typed-window.rgb" 2>&1)"
  else
    echo "no window grab (ImageMagick's import is not installed): the screenshot's pixels are not compared"
  fi
  echo "typed keys: answers taken, pause shown, screenshot $(basename "${shots[0]}") as the window shows it"
else
  echo "python3 with libXtst is not there: the typed keys are not tested"
fi

# No display: exit code 64 and a message that names --headless, before anything is shown.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin" --data "$data" > "$work/nodisplay.out" 2> "$work/nodisplay.err"
code=$?
set -e
[[ $code == 64 ]] || fail "without a display the exit code is $code, not 64"
grep -q -- "--headless" "$work/nodisplay.err" || fail "without a display the message does not name --headless: $(cat "$work/nodisplay.err")"
[[ ! -s $work/nodisplay.out ]] || fail "without a display something was shown: $(head -c 200 "$work/nodisplay.out")"

# Ctrl+C in a window run (SDL's dummy video driver, asked for explicitly, so no X server is needed) ends it with
# 128 + SIGINT (scripts/bench_promptness.sh measures how soon; 20 s here means it hangs).
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy env --default-signal=INT "$bin" --data "$data" --keys "y 6" > /dev/null 2> "$work/sigint.err" &
pid=$!
wait_for_handler "SIGINT in the window" "$pid" INT 20
sleep 2
kill -INT "$pid"
wait_or_kill "SIGINT in the window" "$pid" 20
[[ $code == 130 ]] || { cat "$work/sigint.err" >&2; fail "SIGINT ended the window run with $code, not 130"; }
echo "SIGINT: exit code 130"
echo "ok"
