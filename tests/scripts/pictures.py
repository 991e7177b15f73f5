#!/usr/bin/env python3
"""The pictures that leave the program, checked against the frame record, for window_pixels.sh and
record_pixels.sh. The reference of a retrace is the PNG that --dump-frames (or a screenshot's raw file) writes
of its frame record: 320 x 200 indexed with the DAC for graphics, 640 x 400 RGB for the text screen.

  pictures.py window SKYWARD DATA   the window under Xvfb, paused at chosen retraces, against the record
  pictures.py jumps SKYWARD DATA    the window's jumps to other parts, against a headless run's record
  pictures.py record SKYWARD DATA   frames of a lossless recording against the record

Exit code 0: all pictures equal; 1: a difference or a failed run (described on stderr). The scripts that call it
check the tools first.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
sys.path.insert(0, LIB)
from xkeys import XKeys  # noqa: E402

TIME = "20:15:07.42"
STEPS_NO_KEY_ENDS = {"StartScreen", "FadeOut", "ShowIntroPicture", "EndScreen"}


class Failure(Exception):
    pass


class Frame:
    def __init__(self, fields):
        self.retrace = int(fields[0])
        self.view, self.screen, self.dac, self.step = fields[2:6]


def read_frame_log(path):
    """The frame log as {retrace: Frame}."""
    frames = {}
    with open(path) as log:
        for line in log:
            if not line.startswith("#"):
                frame = Frame(line.split())
                frames[frame.retrace] = frame
    return frames


def step_runs(frames):
    """(step, first retrace, last retrace) of each run of retraces with the same step."""
    runs = []
    for retrace in sorted(frames):
        step = frames[retrace].step
        if runs and runs[-1][0] == step and runs[-1][2] == retrace - 1:
            runs[-1][2] = retrace
        else:
            runs.append([step, retrace, retrace])
    return runs


def run(command, what, text=False, env=None):
    """The standard output of a command that must succeed."""
    done = subprocess.run(command, capture_output=True, text=text, env=env)
    if done.returncode != 0:
        error = done.stderr if text else done.stderr.decode(errors="replace")
        raise Failure(f"{what}: exit code {done.returncode}: {error.strip()[-2000:]}")
    return done.stdout


def plan_keys(skyward, data, keys, log, grace, options):
    """The key script that ends every part that a key can end grace(step) retraces after it starts, found by
    headless runs (the same keys give the same retraces in every host), and the frame log of the last run."""
    done = 0
    while True:
        run([skyward, "--headless", *options, "--data", data, "--keys", keys, "--frame-log", log], "a headless run")
        frames = read_frame_log(log)
        later = [(first, step) for step, first, _ in step_runs(frames)
                 if first > done and step not in STEPS_NO_KEY_ENDS]
        if not later:
            return keys, frames
        first, step = later[0]
        done = first + grace(step)
        keys += f" @{done} esc"


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def decode_png(path):
    """(width, height, RGB bytes) of a PNG, through ffmpeg."""
    width, height = png_size(path)
    rgb = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf", "format=rgb24", "-f", "rawvideo", "-pix_fmt",
               "rgb24", "-"], f"decoding {path}")
    if len(rgb) != width * height * 3:
        raise Failure(f"{path}: ffmpeg gave {len(rgb)} bytes for {width} x {height}")
    return width, height, rgb


def first_difference(want, got, offset, width):
    """The first pixel (x, y) from offset at which two RGB byte strings differ, with both colours."""
    i = next(i for i in range(len(want)) if want[i] != got[i]) // 3 * 3
    x, y = divmod(offset + i // 3, width)[::-1]
    return f"({x}, {y}): {want[i:i + 3].hex()} expected, {got[i:i + 3].hex()} shown"


def compare_whole_blocks(source, picture, rect):
    """The picture (width, height, rgb) shows the source scaled by whole steps into rect (x, y, w, h), every pixel
    of each block the source pixel's colour, and black everywhere else. None, or where it first differs."""
    sw, sh, src = source
    pw, ph, pic = picture
    rx, ry, rw, rh = rect
    kx, ky = rw // sw, rh // sh
    black_row = bytes(3 * pw)
    for y in range(ph):
        row = pic[3 * pw * y:3 * pw * (y + 1)]
        if not ry <= y < ry + rh:
            want = black_row
        else:
            line = src[3 * sw * ((y - ry) // ky):3 * sw * ((y - ry) // ky + 1)]
            want = bytes(3 * rx) + b"".join(line[3 * x:3 * x + 3] * kx for x in range(sw)) + bytes(3 * (pw - rx - rw))
        if row != want:
            return "window pixel " + first_difference(want, row, pw * y, pw)
    return None


def compare_block_centres(source, picture, tolerance=0, whole=True):
    """The picture is the source enlarged (by whole factors unless whole is False, as the sharp scaling fills a
    4:3 picture): the pixel at the centre of each source pixel's block equals the source pixel, each channel within
    tolerance. None, or where it first differs."""
    sw, sh, src = source
    pw, ph, pic = picture
    if whole and (pw % sw or ph % sh):
        return f"a {pw} x {ph} frame is no whole enlargement of the {sw} x {sh} picture"
    columns = [(2 * x + 1) * pw // (2 * sw) for x in range(sw)]
    for y in range(sh):
        cy = (2 * y + 1) * ph // (2 * sh)
        row = pic[3 * pw * cy:3 * pw * (cy + 1)]
        sampled = b"".join(row[3 * cx:3 * cx + 3] for cx in columns)
        want = src[3 * sw * y:3 * sw * (y + 1)]
        if sampled != want and (not tolerance or any(abs(a - b) > tolerance for a, b in zip(sampled, want))):
            far = next(i for i in range(len(want)) if abs(want[i] - sampled[i]) > tolerance) // 3 * 3
            return "at source pixel " + first_difference(want[far:], sampled[far:], sw * y + far // 3, sw)
    return None


def dump_name(folder, retrace):
    return os.path.join(folder, f"frame-{retrace:06d}.png")


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


# ---- The window ------------------------------------------------------------------------------------------------

WINDOW = (1280, 960)  # 4:3: graphics in whole steps of 4 x 4, the text screen of 2 x 2, bars above and below
LEAD = 2  # Pause is pressed when the dump of the retrace this many before the target appears
SLACK = 8  # retraces that the pause may land after its target


def whole_step_rect(size):
    """Where --integer-scale puts a picture of this size in WINDOW: the largest whole steps in the 4:3 area."""
    ww, wh = WINDOW
    aw, ah = (wh * 4 // 3, wh) if ww * 3 > wh * 4 else (ww, ww * 3 // 4)
    w, h = size[0] * (aw // size[0]), size[1] * (ah // size[1])
    return (ww - w) // 2, (wh - h) // 2, w, h


def changed(frames, retrace, column):
    before = frames.get(retrace - 1)
    return before is not None and getattr(before, column) != getattr(frames[retrace], column)


# The samples: what each shows and whether a retrace r of the frame log shows it. The window is paused near each
# candidate retrace in turn until one shows it.
SAMPLES = [
    ("the start screen with the cursor shown", "StartScreen",
     lambda f, r: f[r].view == "text" and (r // 16) % 2 == 0),  # the VGA's blink: 16 frames on, 16 off
    ("the intro picture's fade", "FadeOut", lambda f, r: f[r].view == "chained" and changed(f, r, "dac")),
    ("the unchained dot curve", "DotCurve", lambda f, r: f[r].view == "unchained" and changed(f, r, "screen")),
    ("the first scroller", "FontScroller1", lambda f, r: changed(f, r, "screen")),
    ("the plasma's colour cycling", "PlasmaCloud", lambda f, r: changed(f, r, "dac")),
]
SHOWS = {what: shows for what, _, shows in SAMPLES}
WINDOW_OPTIONS = ["--machine", "unlimited", "--time", TIME]
START_SCREEN_RETRACES = 240  # the start screen waits this long for the answers
SAMPLED_PART_RETRACES = 420  # a sampled part runs this long before Esc ends it, the others 10


def sample_candidates(frames, step, shows, after):
    """Up to five targets in the first run of this step after retrace `after` that has any, each with every
    retrace from LEAD before it to SLACK after it showing what the sample wants."""
    for _, first, last in (r for r in step_runs(frames) if r[0] == step and r[1] > after):
        candidates = []
        for target in range(first + 20, last - 20):
            if all(shows(frames, r) for r in range(target - LEAD, target + SLACK + 1)) and (
                    not candidates or target >= candidates[-1] + 40):
                candidates.append(target)
        if candidates:
            return candidates[:5]
    return []


class XServer(XKeys):
    """Keys through the X server's XTest extension (lib/xkeys.py), windows by name (xwininfo), grabs (ImageMagick's
    import)."""

    @staticmethod
    def window(name):
        info = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True)
        if info.returncode != 0:
            return None
        return next(line.split()[3] for line in info.stdout.splitlines() if "Window id:" in line)

    @staticmethod
    def grab(window):
        rgb = run(["import", "-window", window, "-depth", "8", "rgb:-"], "grabbing the window")
        if len(rgb) != WINDOW[0] * WINDOW[1] * 3:
            raise Failure(f"the window's grab has {len(rgb)} bytes, not those of {WINDOW[0]} x {WINDOW[1]}")
        return WINDOW[0], WINDOW[1], rgb


def wait_for(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise Failure(f"no {what} after {seconds} s")
        time.sleep(0.005)


def window_in_x(work, plan, command):
    """Inside the X server: runs the window, pauses it at the candidates of each sample until one shows what the
    sample wants, and keeps the screenshot (the picture as seen, and beside it the frame record of the paused
    retrace) and the window's grab."""
    x = XServer()
    shots = os.path.join(work, "shots")
    dumps = os.path.join(work, "dumps")
    with open(os.path.join(work, "window.err"), "w") as err:
        program = subprocess.Popen(command, cwd=shots, stdout=subprocess.DEVNULL, stderr=err)
    try:
        wait_for(lambda: x.window("Skyward"), 60, "window")
        window = x.window("Skyward")
        frames = read_frame_log(os.path.join(work, "plan.log"))
        taken = []
        for what, candidates in plan:
            for target in candidates:
                wait_for(lambda: os.path.exists(dump_name(dumps, target - LEAD)) or program.poll() is not None, 120,
                         f"retrace {target - LEAD}")
                if program.poll() is not None:
                    raise Failure(f"the program ended with {program.returncode} before retrace {target - LEAD}")
                x.press("Pause")
                wait_for(lambda: x.window("Skyward (paused)"), 30, "paused window")
                paused = max(int(name[-10:-4]) for name in os.listdir(dumps))
                before = set(os.listdir(shots))
                x.press("Control_L+F5")
                # The screenshot's two names are claimed empty and each filled by one rename.
                new_shots = lambda: sorted(n for n in set(os.listdir(shots)) - before if n.endswith(".png"))
                wait_for(lambda: len(new_shots()) == 2 and all(os.path.getsize(os.path.join(shots, n))
                                                               for n in new_shots()), 30, "screenshot")
                shot, seen = (os.path.join(shots, n)
                              for n in sorted(new_shots(), key=lambda n: not n.endswith("-raw.png")))
                grab = x.grab(window)
                x.press("Pause")
                wait_for(lambda: x.window("Skyward"), 30, "window going on")
                if SHOWS[what](frames, paused):
                    with open(shot + ".grab", "wb") as out:
                        out.write(grab[2])
                    taken.append(f"{what}\t{paused}\t{shot}\t{seen}")
                    break
                print(f"paused at retrace {paused}, which does not show {what}; the next candidate", flush=True)
        with open(os.path.join(work, "taken.txt"), "w") as out:
            out.write("\n".join(taken) + "\n")
        return program.wait(timeout=300)
    finally:
        if program.poll() is None:
            program.kill()


def window_test(skyward, data):
    work = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(work, "shots"))
        os.mkdir(os.path.join(work, "dumps"))
        plan_log = os.path.join(work, "plan.log")
        sampled = {step for _, step, _ in SAMPLES}
        keys, frames = plan_keys(skyward, data, f"@{START_SCREEN_RETRACES} y 6", plan_log,
                                 lambda step: SAMPLED_PART_RETRACES if step in sampled else 10, WINDOW_OPTIONS)
        end = max(frames)
        keys += f" @{end + 35} esc"  # after the end the window waits for a key
        plan, ranges, after = [], [], 0
        for what, step, shows in SAMPLES:
            candidates = sample_candidates(frames, step, shows, after)
            if not candidates:
                raise Failure(f"the headless run has no retrace that shows {what}")
            plan.append((what, candidates))
            ranges.append(f"{candidates[0] - LEAD}-{candidates[-1] + 100}")
            after = candidates[-1]
        print(f"keys: {keys}\nsamples: " + "; ".join(f"{what} near {c}" for what, c in plan), flush=True)

        command = [os.path.abspath(skyward), *WINDOW_OPTIONS, "--data", os.path.abspath(data), "--keys", keys,
                   "--window", f"{WINDOW[0]}x{WINDOW[1]}", "--integer-scale", "--frame-log",
                   os.path.join(work, "window.log"), "--dump-frames", ",".join(ranges), "--dump-dir",
                   os.path.join(work, "dumps")]
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", PICTURES_PLAN=json.dumps(plan))
        inner = subprocess.run(["timeout", "400", os.path.join(LIB, "xvfb.sh"), "1600x1200", sys.executable,
                                os.path.abspath(__file__), "window-in-x", work, *command], env=env)
        if inner.returncode != 0:
            with open(os.path.join(work, "window.err")) as err:
                sys.stderr.write(err.read())
            raise Failure(f"the window run ended with exit code {inner.returncode}")

        window_frames = read_frame_log(os.path.join(work, "window.log"))
        if any(window_frames.get(r) and vars(window_frames[r]) != vars(frames[r]) for r in frames):
            raise Failure("the window run's frame log differs from the headless run's")
        with open(os.path.join(work, "taken.txt")) as taken:
            samples = [line.rstrip("\n").split("\t") for line in taken if line.strip()]
        if [s[0] for s in samples] != [what for what, _ in plan]:
            raise Failure("samples taken: " + ", ".join(s[0] for s in samples))
        wrong = []
        for what, paused, shot, seen in samples:
            paused = int(paused)
            step = window_frames[paused].step
            if not SHOWS[what](window_frames, paused):
                raise Failure(f"{what}: retrace {paused} of the window's frame log does not show it")
            if not same_file(shot, dump_name(os.path.join(work, "dumps"), paused)):
                raise Failure(f"{what}: the raw screenshot while paused at retrace {paused} is not that retrace's "
                              "record")
            source = decode_png(shot)
            # The picture as seen: 4:3 at the window's size, with no bars, each source pixel's centre its colour.
            if png_size(seen) != WINDOW:
                raise Failure(f"{what}: the screenshot is {png_size(seen)}, not the window's 4:3 size {WINDOW}")
            difference = compare_block_centres(source, decode_png(seen), whole=False)
            if difference:
                raise Failure(f"{what}: the screenshot at retrace {paused} does not show the record: {difference}")
            with open(shot + ".grab", "rb") as grab:
                picture = (WINDOW[0], WINDOW[1], grab.read())
            difference = compare_whole_blocks(source, picture, whole_step_rect(source[:2]))
            if difference:
                kept = os.path.join(tempfile.gettempdir(), f"window-pixels-{paused}")
                shutil.copy(shot, kept + ".png")
                shutil.copy(shot + ".grab", kept + ".rgb")
                wrong.append(f"{what}, retrace {paused} ({step}): the window differs from the frame record at "
                             f"{difference} (kept: {kept}.png, {kept}.rgb)")
            else:
                print(f"{what}: retrace {paused} ({step}), {source[0]} x {source[1]}, every window pixel as recorded",
                      flush=True)
        if wrong:
            raise Failure("\n".join(wrong))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- Jumps in the window --------------------------------------------------------------------------------------

JUMP_SPAN = 40  # retraces dumped from each part's start


def part_starts(frames):
    """The first retrace of each part, as the program counts parts: a part's fade-out belongs to it."""
    starts = {}
    for step, first, _ in step_runs(frames):
        if step != "FadeOut" and step not in starts:
            starts[step] = first
    return starts


def newest_dump(folder):
    names = [n for n in os.listdir(folder) if n.startswith("frame-") and n.endswith(".png")]
    return max((int(n[6:12]) for n in names), default=0)


def jumps_in_x(work, plan, command):
    """Inside the X server: the window jumps with each key, running and paused; the window's grab and its dump of
    the retrace it then shows are kept for each jump."""
    x = XServer()
    dumps = os.path.join(work, "dumps")
    with open(os.path.join(work, "window.err"), "w") as err:
        program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)

    def dumped(retrace):
        wait_for(lambda: os.path.exists(dump_name(dumps, retrace)) or program.poll() is not None, 120,
                 f"retrace {retrace}")
        if program.poll() is not None:
            raise Failure(f"the program ended with {program.returncode} before retrace {retrace}")

    def clear():
        for name in os.listdir(dumps):
            os.remove(os.path.join(dumps, name))

    def keep(what, title):
        wait_for(lambda: x.window(title), 30, f"window titled {title}")
        shown = newest_dump(dumps)
        shutil.copy(dump_name(dumps, shown), os.path.join(work, f"{what}.png"))
        with open(os.path.join(work, f"{what}.grab"), "wb") as out:
            out.write(x.grab(x.window(title))[2])
        return f"{what}\t{shown}"

    try:
        wait_for(lambda: x.window("Skyward"), 60, "window")
        taken = []
        # Running, in the dot curve: Ctrl+PgDn goes to the elastic curve's start; paused there.
        dumped(plan["DotCurve"] + 30)
        x.press("Control_L+Next")
        dumped(plan["ElasticCurve"])
        x.press("Pause")
        taken.append(keep("next", "Skyward (paused)"))
        # Paused, less than two seconds into the elastic curve: Ctrl+PgUp goes to the dot curve's start and the
        # window stays paused.
        clear()
        x.press("Control_L+Prior")
        dumped(plan["DotCurve"])
        taken.append(keep("previous", "Skyward (paused)"))
        # Two Ctrl+PgDn in a row: the second goes on from where the first goes (the window system takes a second
        # press at once as a repeat).
        clear()
        x.press("Control_L+Next")
        time.sleep(0.1)
        x.press("Control_L+Next")
        dumped(plan["FontScroller1"])
        taken.append(keep("twice", "Skyward (paused)"))
        # Ctrl+Home: the start screen again, asking.
        clear()
        x.press("Control_L+Home")
        dumped(1)
        taken.append(keep("start", "Skyward (paused)"))
        program.send_signal(2)
        if program.wait(timeout=60) != 130:
            return 1
        # A window started at a part (--start-at) shows that part's first retrace first; paused there.
        clear()
        with open(os.path.join(work, "window.err"), "a") as err:
            program = subprocess.Popen([*command, "--start-at", "FontScroller1"], stdout=subprocess.DEVNULL,
                                       stderr=err)
        dumped(plan["FontScroller1"])
        wait_for(lambda: x.window("Skyward"), 60, "window")
        x.press("Pause")
        taken.append(keep("started", "Skyward (paused)"))
        with open(os.path.join(work, "taken.txt"), "w") as out:
            out.write("\n".join(taken) + "\n")
        program.send_signal(2)
        return 0 if program.wait(timeout=60) == 130 else 1
    finally:
        if program.poll() is None:
            program.kill()


def jumps_test(skyward, data):
    work = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(work, "dumps"))
        os.makedirs(os.path.join(work, "native", "start"))
        keys = "y 6"
        starts = part_starts(read_frame_log_of(skyward, data, keys, os.path.join(work, "plan.log")))
        plan = {part: starts[part] for part in ("DotCurve", "ElasticCurve", "FontScroller1")}
        ranges = ",".join(f"{first}-{first + JUMP_SPAN}" for first in plan.values())
        # The retraces of a run with these answers from the start are those of every jump's run.
        run([skyward, "--headless", *WINDOW_OPTIONS, "--data", data, "--keys", keys, "--dump-frames", ranges,
             "--dump-dir", os.path.join(work, "native")], "the headless run")
        # The start screen before any answer.
        run([skyward, "--headless", *WINDOW_OPTIONS, "--data", data, "--keys", "@100 y 6 @200 esc", "--dump-frames",
             "1", "--dump-dir", os.path.join(work, "native", "start")], "the headless run of the start screen")
        command = [os.path.abspath(skyward), *WINDOW_OPTIONS, "--data", os.path.abspath(data), "--keys", keys,
                   "--window", f"{WINDOW[0]}x{WINDOW[1]}", "--integer-scale", "--dump-frames", f"1,{ranges}",
                   "--dump-dir", os.path.join(work, "dumps")]
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", PICTURES_PLAN=json.dumps(plan))
        inner = subprocess.run(["timeout", "300", os.path.join(LIB, "xvfb.sh"), "1600x1200", sys.executable,
                                os.path.abspath(__file__), "jumps-in-x", work, *command], env=env)
        if inner.returncode != 0:
            with open(os.path.join(work, "window.err")) as err:
                sys.stderr.write(err.read())
            raise Failure(f"the window run failed ({inner.returncode})")
        with open(os.path.join(work, "taken.txt")) as taken:
            shown = dict(line.split("\t") for line in taken.read().split("\n") if line)
        want = {"next": (plan["ElasticCurve"], SLACK), "previous": (plan["DotCurve"], 0),
                "twice": (plan["FontScroller1"], 0), "start": (1, 0), "started": (plan["FontScroller1"], SLACK)}
        for what, (first, slack) in want.items():
            retrace = int(shown[what])
            if not first <= retrace <= first + slack:
                raise Failure(f"{what}: the window shows retrace {retrace}, not {first}" +
                              (f" to {first + slack}" if slack else ""))
            native = dump_name(os.path.join(work, "native", "start") if what == "start" else
                               os.path.join(work, "native"), retrace)
            if not same_file(os.path.join(work, f"{what}.png"), native):
                raise Failure(f"{what}: retrace {retrace} after the jump is not that retrace of a run from the start")
            source = decode_png(native)
            with open(os.path.join(work, f"{what}.grab"), "rb") as grab:
                difference = compare_whole_blocks(source, (WINDOW[0], WINDOW[1], grab.read()),
                                                  whole_step_rect(source[:2]))
            if difference:
                raise Failure(f"{what}: the window at retrace {retrace} differs from the record at {difference}")
            print(f"{what}: retrace {retrace}, every window pixel as a run from the start shows it", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_frame_log_of(skyward, data, keys, log):
    run([skyward, "--headless", *WINDOW_OPTIONS, "--data", data, "--keys", keys, "--frame-log", log],
        "a headless run")
    return read_frame_log(log)


# ---- The recorder ----------------------------------------------------------------------------------------------

def video_frames(path, indices):
    """The frames with these numbers (from 0) of a video, as {number: (width, height, RGB bytes)}: ffmpeg decodes
    them all and the chosen ones are kept as they pass."""
    size = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                "csv=p=0", path], f"probing {path}", text=True)
    width, height = (int(v) for v in size.strip().split(","))
    count = width * height * 3
    wanted, frames = set(indices), {}
    decoder = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24",
                                "-"], stdout=subprocess.PIPE)
    number = 0
    while len(frames) < len(wanted):
        frame = decoder.stdout.read(count)
        if len(frame) < count:
            break
        if number in wanted:
            frames[number] = (width, height, frame)
        number += 1
    decoder.kill()
    decoder.wait()
    if len(frames) != len(wanted):
        raise Failure(f"{path}: {number} frames decoded, the chosen ones go up to {max(wanted)}")
    return frames


def record_samples(frames):
    """Retraces to compare: of every run of a step its second retrace (where a fade has made its first pass), its
    middle and its last."""
    chosen = set()
    for _, first, last in step_runs(frames):
        chosen.update({min(first + 1, last), (first + last) // 2, last})
    return sorted(chosen)


# A short show: the start screen waits for the answers with its cursor blinking, the intro picture and its fades,
# the dot curves (unchained, each ended by Esc after a second), and then the out-of-memory stop before the first
# scroll text (--memory 100) with its text screen, which the recording holds for two seconds.
RECORD_OPTIONS = ["--machine", "unlimited", "--time", TIME, "--memory", "100"]
MP4_TOLERANCE = 40  # for a channel of an .mp4 frame: 25 at most in the frames sampled here


def record_test(skyward, data):
    work = tempfile.mkdtemp()
    try:
        keys, frames = plan_keys(skyward, data, "@100 y 6", os.path.join(work, "plan.log"), lambda step: 70,
                                 RECORD_OPTIONS)
        video = os.path.join(work, "show.mkv")
        log = os.path.join(work, "record.log")
        end = max(frames)
        samples = record_samples(frames) + [end + 70, end + 140]  # the held picture, known from the recording's log
        # The encoder reads at ten times the frame rate, slower than the program writes (as with a large video or a
        # slow machine): the pipe stays full, and every frame must still arrive as it was painted.
        slow = os.path.join(work, "slow")
        os.mkdir(slow)
        with open(os.path.join(slow, "ffmpeg"), "w") as script:
            script.write('#!/bin/sh\nfor a; do [ "$a" = pipe:0 ] && set -- -readrate 10 "$@" && break; done\n'
                         f'exec {shutil.which("ffmpeg")} "$@"\n')
        os.chmod(os.path.join(slow, "ffmpeg"), 0o755)
        environment = dict(os.environ, PATH=slow + os.pathsep + os.environ["PATH"])
        run([skyward, "--record", video, *RECORD_OPTIONS, "--data", data, "--keys", keys, "--frame-log", log,
             "--dump-frames", ",".join(map(str, samples)), "--dump-dir", work], "the recording", text=True,
            env=environment)
        record_frames = read_frame_log(log)
        if max(record_frames) != end + 140:
            raise Failure(f"the recording's log ends at retrace {max(record_frames)}, not {end + 140}")
        compare_recording(video, samples, work, record_frames, 0)
        # An .mp4 at four times the size: the picture goes to 4:2:0 by rectangles that changed, shared out among
        # threads when there are many pixels in them (the dots of a dot curve at this size). Each block's centre
        # shows its colour within the loss of the quantizer and of the decoder's conversion back to RGB.
        video = os.path.join(work, "show.mp4")
        run([skyward, "--record", video, "--record-size", "1280x800", *RECORD_OPTIONS, "--data", data, "--keys",
             keys], "the .mp4 recording", text=True)
        compare_recording(video, samples, work, record_frames, MP4_TOLERANCE)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare_recording(video, samples, dumps, record_frames, tolerance):
    """The sampled frames of a recording against the frame dumps of its retraces."""
    decoded = video_frames(video, [r - 1 for r in samples])  # video frame i is retrace i + 1
    views = set()
    for retrace in samples:
        source = decode_png(dump_name(dumps, retrace))
        difference = compare_block_centres(source, decoded[retrace - 1], tolerance)
        if difference:
            raise Failure(f"{os.path.basename(video)}, retrace {retrace} ({record_frames[retrace].step}, "
                          f"{record_frames[retrace].view}): the video frame differs from the frame record {difference}")
        views.add(record_frames[retrace].view)
    if views != {"text", "chained", "unchained"}:
        raise Failure(f"the samples show only {sorted(views)}")
    width, height = decoded[samples[0] - 1][:2]
    print(f"{os.path.basename(video)}: {len(samples)} of the {len(record_frames)} frames ({width} x {height}) equal "
          f"their frame records" + (f" within {tolerance}" if tolerance else ""), flush=True)


def main():
    mode = sys.argv[1]
    if mode in ("window-in-x", "jumps-in-x"):
        try:
            inner = window_in_x if mode == "window-in-x" else jumps_in_x
            return inner(sys.argv[2], json.loads(os.environ["PICTURES_PLAN"]), sys.argv[3:])
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    skyward, data = sys.argv[2], sys.argv[3]
    try:
        {"window": window_test, "jumps": jumps_test, "record": record_test}[mode](skyward, data)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
