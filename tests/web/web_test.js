// The web page in a real browser (Debian's Chromium through playwright-core), against the native program:
//   - headless runs with fixed keys and time on two machine profiles give the native frame log byte for byte,
//     and so does playing again;
//   - a real-time run driven by key presses shows, at the start screen, in the intro and in the dot curve, the
//     picture that the native program dumps for the same retrace, and WebGL and the 2D canvas draw the same
//     screen pixels; the music plays and is not silence; a key ends the dot curve early; answered "n", no audio
//     context is made;
//   - a phone (touch only): taps answer both questions, start the sound, end the dot curve, pause and go on; no
//     control overlaps the picture or leaves the window, from 320 x 240 to 1920 x 1080;
//   - the page draws every picture that changed, retrace for retrace, while the show is not late;
//   - the host's keys: Pause stops the show and starts it again, Ctrl+F5 and the Picture button download the
//     paused picture as it is seen (4:3, at least 1280 x 960, in the sharp scaling) as a PNG named as the native
//     screenshots, Alt+Enter goes full screen, Ctrl+F8 mutes; none of them reaches the show;
//   - loading: a visit sends at most 750,000 bytes; a file that cannot be fetched or is damaged is named in a
//     message; a missing data file gives the program's run-time error on the text screen; without JavaScript
//     the page says what it needs;
//   - links: parameters the page does not take are ignored; bad values and control characters give a message.
//
//   node web_test.js SKYWARD_BINARY DATA_FOLDER SITE_FOLDER
// Exits 77 (skipped) when Chromium, playwright-core or the built page is missing.
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [binary, dataFolder, site] = process.argv.slice(2);
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
const kTime = "20:15:07.42";

function skip(reason) {
  console.log("SKIPPED: " + reason);
  process.exit(77);
}
if (!fs.existsSync(chromiumPath)) skip("no Chromium at " + chromiumPath + " (scripts/install-packages.sh chromium)");
if (!fs.existsSync(path.join(site, "skyward.wasm.gz"))) skip("no web build in " + site + " (scripts/build-web.sh)");
let chromium;
try {
  ({chromium} = require("playwright-core"));
} catch (e) {
  skip("playwright-core is not installed (npm ci --prefix tests/web)");
}

const failures = [];
function check(condition, what) {
  console.log((condition ? "ok   " : "FAIL ") + what);
  if (!condition) failures.push(what);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "skyward-web-"));
function native(args) {
  return childProcess.spawnSync(binary, ["--headless", "--data", dataFolder, ...args], {encoding: "utf8"});
}

// A static server for the page, as scripts/serve-web.sh runs it, on a free port.
function startServer() {
  return new Promise((resolve, reject) => {
    const server = childProcess.spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                                  site, "0"], {stdio: ["ignore", "pipe", "ignore"]});
    server.stdout.on("data", chunk => {
      const port = /port (\d+)/.exec(chunk.toString());
      if (port) resolve({server, url: "http://127.0.0.1:" + port[1] + "/"});
    });
    server.on("exit", code => reject(new Error("the web server ended with " + code)));
  });
}

// A native frame dump (indexed PNG for graphics, RGB for the text screen) as RGBA bytes, decoded by the browser.
async function decodePng(page, file) {
  const base64 = fs.readFileSync(file).toString("base64");
  return page.evaluate(async data => {
    const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: "image/png"}),
                                           {colorSpaceConversion: "none", premultiplyAlpha: "none"});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return {width: bitmap.width, height: bitmap.height,
            pixels: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data)};
  }, base64);
}

// The page's picture at its own size, the retrace it shows and how both drawings (WebGL and the 2D canvas) put
// it on the screen canvas, read in one go so that no retrace comes between.
function shownPicture(page) {
  return page.evaluate(() => ({retrace: Skyward.shown.retrace, step: Skyward.shown.step,
                               width: Skyward.picture.width, height: Skyward.picture.height,
                               pixels: Array.from(Skyward.picturePixels()), drawings: Skyward.bothDrawings()}));
}

// A downloaded screenshot decoded by the browser against the page's picture at its own size: its size, and
// whether it is that picture in the sharp scaling: each pixel a copy of the source pixel under it or, within
// one pixel of an edge between source pixels, a blend of its neighbours (each channel between theirs), never a
// blur across a whole pixel; each source pixel's centre its own colour; and some blended pixels at the edges
// (which a plain enlargement of whole pixels lacks). problem is null, or where it first fails.
async function sharpScreenshot(page, file) {
  const base64 = fs.readFileSync(file).toString("base64");
  return page.evaluate(async data => {
    const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: "image/png"}),
                                           {colorSpaceConversion: "none", premultiplyAlpha: "none"});
    const pw = bitmap.width, ph = bitmap.height;
    const context = new OffscreenCanvas(pw, ph).getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const out = context.getImageData(0, 0, pw, ph).data;
    const src = Skyward.picturePixels(), sw = Skyward.picture.width, sh = Skyward.picture.height;
    const area = Skyward.screenshotArea();
    const result = {width: pw, height: ph, area: area.width + " x " + area.height, source: sw + " x " + sh,
                    blends: 0, problem: null};
    const same = (i, j) => out[i] === src[j] && out[i + 1] === src[j + 1] && out[i + 2] === src[j + 2];
    const near = (c, scale) => Math.abs(c - Math.round(c)) * scale < 1;
    for (let y = 0; y < ph && !result.problem; ++y) {
      const cy = (y + 0.5) * sh / ph, y0 = Math.max(0, Math.floor(cy - 0.5)), y1 = Math.min(sh - 1, y0 + 1);
      for (let x = 0; x < pw; ++x) {
        const cx = (x + 0.5) * sw / pw, x0 = Math.max(0, Math.floor(cx - 0.5)), x1 = Math.min(sw - 1, x0 + 1);
        const i = 4 * (y * pw + x), corners = [4 * (y0 * sw + x0), 4 * (y0 * sw + x1), 4 * (y1 * sw + x0),
                                               4 * (y1 * sw + x1)];
        if (corners.some(j => same(i, j))) continue;
        const between = [0, 1, 2].every(c => out[i + c] >= Math.min(...corners.map(j => src[j + c])) &&
                                             out[i + c] <= Math.max(...corners.map(j => src[j + c])));
        if (!between || !(near(cx, pw / sw) || near(cy, ph / sh))) {
          result.problem = "pixel (" + x + ", " + y + ") is " + Array.from(out.slice(i, i + 3)) +
                           (between ? ", a blend away from an edge" : ", no blend of the source pixels around it");
          break;
        }
        ++result.blends;
      }
    }
    for (let sy = 0; sy < sh && !result.problem; ++sy)
      for (let sx = 0; sx < sw; ++sx) {
        const x = Math.floor((sx + 0.5) * pw / sw), y = Math.floor((sy + 0.5) * ph / sh);
        if (!same(4 * (y * pw + x), 4 * (sy * sw + sx))) {
          result.problem = "the centre of source pixel (" + sx + ", " + sy + ") is not its colour";
          break;
        }
      }
    if (!result.problem && result.blends === 0) result.problem = "no blend at any edge: whole pixels only";
    return result;
  }, base64);
}

function samePixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return false;
  for (let i = 0; i < a.pixels.length; ++i)
    if (a.pixels[i] !== b.pixels[i]) return false;
  return true;
}

async function headlessFrameLogs(browser, url) {
  for (const machine of ["unlimited", "486dx2"]) {
    const page = await browser.newPage();
    await page.goto(url + "?headless&keys=y+6&machine=" + machine + "&time=" + kTime);
    await page.waitForFunction(() => Skyward.exitCode !== null, null, {timeout: 120000});
    const exitCode = await page.evaluate(() => Skyward.exitCode);
    const pageLog = await page.evaluate(() => window.frameLog);
    if (machine === "486dx2") {
      await page.click("#again");
      await page.waitForFunction(() => Skyward.runs === 2 && Skyward.exitCode !== null && window.frameLog !== undefined,
                                 null, {timeout: 120000});
      check((await page.evaluate(() => window.frameLog)) === pageLog, "play again gives the first run's frame log");
    }
    await page.close();
    const logFile = path.join(work, machine + ".log");
    const run = native(["--keys", "y 6", "--machine", machine, "--time", kTime, "--frame-log", logFile]);
    const nativeLog = fs.readFileSync(logFile, "utf8");
    check(exitCode === 0 && run.status === 0, machine + ": page and native program end with 0");
    check(pageLog === nativeLog, machine + ": the page's frame log is the native one byte for byte (" +
          nativeLog.split("\n").length + " lines)");
  }
}

async function waitForStep(page, step, timeout = 60000) {
  await page.waitForFunction(s => Skyward.shown && Skyward.shown.step === s, step, {timeout});
}

// Counts the audio contexts that the page creates.
function countAudioContexts(page) {
  return page.addInitScript(() => {
    window.audioContextsMade = 0;
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        ++window.audioContextsMade;
      }
    };
  });
}

async function realTimeRun(browser, url) {
  const page = await browser.newPage({viewport: {width: 800, height: 640}});
  await countAudioContexts(page);
  await page.goto(url + "?time=" + kTime);
  await waitForStep(page, "StartScreen");
  await page.waitForFunction(() => Skyward.shown.retrace >= 10);
  const samples = [await shownPicture(page)];
  check(samples[0].width === 640 && samples[0].height === 400, "the start screen is the 640 x 400 text screen");
  await page.keyboard.press("y");
  await page.waitForFunction(() => Skyward.keysDelivered.length >= 1);
  await page.keyboard.press("6");
  await waitForStep(page, "ShowIntroPicture");
  await page.waitForTimeout(700);
  samples.push(await shownPicture(page));
  await waitForStep(page, "DotCurve", 30000);
  await page.waitForTimeout(1500);
  samples.push(await shownPicture(page));
  const audio = await page.evaluate(() => Skyward.audio && {state: Skyward.audioContext.state,
                                                            rate: Skyward.audio.rate, peak: Skyward.audio.peak});
  check(audio && audio.state === "running", "the audio context runs (" + JSON.stringify(audio) + ")");
  check(audio && audio.rate === 16000, "the music plays at the mixing rate of answer 6, 16000 Hz");
  check(audio && audio.peak > 1000, "the music mixed since the dot curve began is not silence");
  check((await page.evaluate(() => window.audioContextsMade)) === 1, "one audio context for the music");
  await page.keyboard.press("Space");
  await page.waitForFunction(() => Skyward.shown.step !== "DotCurve", null, {timeout: 10000});
  const keys = await page.evaluate(() => Skyward.keysDelivered);
  const ended = await page.evaluate(() => Skyward.shown.retrace);
  await page.close();

  check(keys.length === 3 && keys.map(k => k.character).join(",") === "121,54,32",
        "the three keys reached the show as y, 6 and space (" + JSON.stringify(keys) + ")");
  // The same keys at the same retraces in the native program, with its dumps of the sampled retraces.
  const script = keys.map(k => "@" + k.retrace + " " + (k.character === 32 ? "space" : String.fromCharCode(k.character)))
                     .join(" ");
  const dumps = path.join(work, "dumps");
  fs.mkdirSync(dumps);
  const logFile = path.join(work, "realtime.log");
  const run = native(["--keys", script, "--machine", "486dx2", "--time", kTime,
                      "--frame-log", logFile, "--dump-dir", dumps,
                      "--dump-frames", samples.map(s => s.retrace).join(",")]);
  check(run.status === 0, "the native program runs the same key presses (" + script + ")");
  const nativeSteps = fs.readFileSync(logFile, "utf8").trim().split("\n").map(line => line.split(" "));
  const dotCurveEnd = nativeSteps.filter(f => f[5] === "DotCurve").pop();
  check(dotCurveEnd && Number(dotCurveEnd[0]) < ended && Number(dotCurveEnd[0]) >= keys[2].retrace,
        "the space key ended the dot curve at retrace " + (dotCurveEnd && dotCurveEnd[0]));
  const plain = native(["--keys", "y 6", "--machine", "486dx2", "--time", kTime, "--frame-log", logFile]);
  const fullDotCurve = fs.readFileSync(logFile, "utf8").split("\n").filter(l => l.endsWith(" DotCurve")).length;
  check(plain.status === 0 && Number(dotCurveEnd[0]) - keys[2].retrace < fullDotCurve / 4,
        "without the key the dot curve runs " + fullDotCurve + " retraces");

  const decoder = await browser.newPage();
  for (const sample of samples) {
    const file = path.join(dumps, "frame-" + String(sample.retrace).padStart(6, "0") + ".png");
    const dumped = fs.existsSync(file) ? await decodePng(decoder, file) : null;
    check(dumped && samePixels(sample, dumped), "the canvas at retrace " + sample.retrace + " (" + sample.step +
          ") is the native picture of that retrace");
    const d = sample.drawings;
    check(d.same === true && d.drawings.length === 2, d.drawings.join(" and ") + " draw the same " +
          d.width + " x " + d.height + " screen pixels at retrace " + sample.retrace + " (" + d.differ + " differ)");
  }
  await decoder.close();
}

async function noMusic(browser, url) {
  const page = await browser.newPage();
  await countAudioContexts(page);
  await page.goto(url + "?machine=unlimited");
  await waitForStep(page, "StartScreen");
  await page.keyboard.press("n");
  await page.keyboard.press("6");
  await waitForStep(page, "DotCurve", 30000);
  check((await page.evaluate(() => window.audioContextsMade)) === 0,
        "answered n, the show runs into the dot curve without an audio context");
  await page.close();
}

// After a pause: a busy machine may still draw the pictures that were on their way when the key came; then the
// shown retrace holds. Returns it once it has stood still for 250 ms (or the last one seen after 10 s).
async function settledRetrace(page) {
  const shownRetrace = () => page.evaluate(() => Skyward.shown.retrace);
  let retrace = await shownRetrace();
  for (let tries = 0; tries < 40; ++tries) {
    await page.waitForTimeout(250);
    const now = await shownRetrace();
    if (now === retrace) break;
    retrace = now;
  }
  return retrace;
}

async function hostKeys(browser, url) {
  const page = await browser.newPage({acceptDownloads: true});
  await page.goto(url + "?time=" + kTime);
  await waitForStep(page, "StartScreen");
  await page.waitForFunction(() => Skyward.shown.retrace >= 5);
  await page.keyboard.press("Pause");
  await page.waitForFunction(() => Skyward.paused);
  const pausedAt = await settledRetrace(page);
  // The paused picture as it is seen, by the key and by the Picture button.
  for (const [how, take] of [["Ctrl+F5", () => page.keyboard.press("Control+F5")],
                             ["the Picture button", () => page.click("#screenshot")]]) {
    const [download] = await Promise.all([page.waitForEvent("download"), take()]);
    const name = download.suggestedFilename();
    const file = path.join(work, name);
    await download.saveAs(file);
    const shot = await sharpScreenshot(page, file);
    check(/^skyward-\d{8}-\d{3}\.png$/.test(name) && shot.width === 1280 && shot.height === 960,
          how + " downloads " + name + ", " + shot.width + " x " + shot.height + " (the page's area is " +
          shot.area + ", its 4:3 area at least 1280 x 960)");
    check(shot.problem === null, how + ": the screenshot is the shown " + shot.source + " picture in the sharp " +
          "scaling (" + (shot.problem || shot.blends + " blended pixels at the edges") + ")");
  }
  await page.waitForTimeout(500);
  const stillAt = await page.evaluate(() => Skyward.shown.retrace);
  await page.keyboard.press("Pause");
  await page.waitForFunction(r => Skyward.shown.retrace > r + 5, stillAt);
  check(stillAt === pausedAt, "Pause holds the show (retrace " + pausedAt + " to " + stillAt + ") and lets it go on");

  await page.keyboard.press("Alt+Enter");
  await page.waitForFunction(() => document.fullscreenElement === Skyward.app, null, {timeout: 5000})
    .catch(() => {});
  check(await page.evaluate(() => document.fullscreenElement === Skyward.app), "Alt+Enter shows the show full screen");
  await page.keyboard.press("Control+F8");
  check(await page.evaluate(() => Skyward.muted && document.getElementById("mute").getAttribute("aria-pressed") === "true"),
        "Ctrl+F8 mutes, and the mute button shows it");
  check((await page.evaluate(() => Skyward.keysDelivered.length)) === 0, "no host key reached the show");
  await page.close();
}

async function missingDataFile(browser, url) {
  const page = await browser.newPage();
  const lines = [];
  page.on("console", message => lines.push(message.text()));
  await page.route("**/skyward.002.gz", route => route.fulfill({status: 404, body: "not found"}));
  await page.goto(url + "?keys=y+6&machine=unlimited");
  await page.waitForFunction(() => Skyward.exitCode !== null, null, {timeout: 60000});
  const result = await page.evaluate(() => ({exitCode: Skyward.exitCode, shown: Skyward.shown,
                                              colours: new Set(new Uint32Array(Skyward.picturePixels().buffer)).size,
                                              notice: document.getElementById("notice").innerText,
                                              words: document.getElementById("words").textContent}));
  const error = lines.find(line => line.startsWith("Runtime error 2 at"));
  const nativeRun = (() => {
    const folder = path.join(work, "data-without-002");
    fs.mkdirSync(folder);
    for (const name of ["skyward.001", "skyward.003", "skyward.004"])
      fs.copyFileSync(path.join(dataFolder, name), path.join(folder, name));
    return childProcess.spawnSync(binary, ["--headless", "--data", folder, "--keys", "y 6", "--machine", "unlimited"],
                                  {encoding: "utf8"});
  })();
  check(result.exitCode === 2 && nativeRun.status === 2, "a missing data file ends the page with 2, as natively");
  check(error && nativeRun.stdout.includes(error), "the page writes the native run-time error: " + error);
  check(result.shown && result.shown.width === 640 && result.colours > 1 && result.words.includes(error),
        "the page then shows the text screen with the run-time error, and its words are in the live region");
  check(result.notice.includes("skyward.002.gz") && result.notice.includes("404"),
        "the page names the file that failed: " + result.notice);
  await page.close();
}

async function badParameters(browser, url) {
  const cases = [
    ["?machine=bogus", "--machine takes one of"],
    ["?time=25:00:00.00", "--time takes HH:MM:SS.hh"],
    ["?memory=lots", "--memory takes a number of KB"],
    ["?keys=y+6+nosuchkey", "unknown key in --keys: nosuchkey"],
    ["?keys=y%00zzz", "page parameter \"keys\" has a control character (U+0000)"],
    ["?utm_source=x&time=99", "--time takes HH:MM:SS.hh"],
    ["?headless&keys=y", "the key script has no more keys"],
    ["?at=", "--start-at needs a part or a time"],
  ];
  for (const [query, message] of cases) {
    const page = await browser.newPage();
    await page.goto(url + query);
    await page.waitForFunction(() => Skyward.exitCode !== null, null, {timeout: 60000});
    const shown = await page.evaluate(() => ({exitCode: Skyward.exitCode,
                                              text: document.getElementById("message").innerText,
                                              visible: getComputedStyle(document.getElementById("message")).display}));
    check(shown.exitCode === 64 && shown.visible === "block" && shown.text.includes(message),
          query + " shows: " + shown.text.split("\n")[0]);
    await page.close();
  }
}

// A phone: touch only, no key events. Taps answer both questions (the first one starts the sound), a tap on the
// picture ends the dot curve, the pause button holds the show and lets it go on.
async function phone(browser, url) {
  const context = await browser.newContext({viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true});
  const page = await context.newPage();
  await page.goto(url + "?time=" + kTime);
  await page.waitForFunction(() => Skyward.question() === "music");
  await page.tap("#answers button[aria-label='Yes, with music']");
  await page.waitForFunction(() => Skyward.question() === "speed");
  await page.tap("#answers button:text-is('6')");
  await waitForStep(page, "DotCurve", 30000);
  await page.waitForTimeout(1500);
  const audio = await page.evaluate(() => Skyward.audio && {state: Skyward.audioContext.state, peak: Skyward.audio.peak});
  check(audio && audio.state === "running" && audio.peak > 1000, "taps answer both questions and start the music (" +
        JSON.stringify(audio) + ")");
  const box = await page.locator("#screen").boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  // The dot curve runs at least 602 retraces (8.6 s) without a key; 1.5 s in, a tap must end it well before.
  const ended = await page.waitForFunction(() => Skyward.shown.step !== "DotCurve", null, {timeout: 4000})
    .then(() => true, () => false);
  check(ended, "a tap on the picture ends the dot curve");
  await page.tap("#pause");
  await page.waitForFunction(() => Skyward.paused);
  const pausedAt = await settledRetrace(page);
  await page.waitForTimeout(500);
  const stillAt = await page.evaluate(() => Skyward.shown.retrace);
  await page.tap("#pause");
  const goesOn = await page.waitForFunction(r => Skyward.shown.retrace > r + 5, stillAt, {timeout: 60000})
    .then(() => true, () => false);
  check(stillAt === pausedAt && goesOn, "the pause button holds the show (retrace " + pausedAt + " to " + stillAt +
        ") and lets it go on");
  const keys = await page.evaluate(() => Skyward.keysDelivered.map(k => k.character).join(","));
  check(keys === "121,54,32", "the taps reached the show as y, 6 and space (" + keys + ")");
  await context.close();
}

// Every control inside the window and clear of the picture, at both questions (the second has six answers).
async function layouts(browser, url) {
  for (const [width, height] of [[390, 844], [844, 390], [320, 240], [1920, 1080]]) {
    const page = await browser.newPage({viewport: {width, height}});
    await page.goto(url + "?time=" + kTime);
    for (const [question, key] of [["music", "y"], ["speed", null]]) {
      await page.waitForFunction(q => Skyward.question() === q, question);
      // The next animation frames place the picture.
      await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
      const bad = await page.evaluate(() => {
        const picture = Skyward.screen.getBoundingClientRect();
        const problems = [];
        if (picture.width < 100) problems.push("the picture is " + picture.width + " wide");
        for (const button of document.querySelectorAll("#panel button")) {
          const r = button.getBoundingClientRect();
          if (r.width === 0) continue;
          const name = button.textContent;
          if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
            problems.push(name + " leaves the window");
          if (r.left < picture.right - 0.5 && r.right > picture.left + 0.5 && r.top < picture.bottom - 0.5 &&
              r.bottom > picture.top + 0.5)
            problems.push(name + " overlaps the picture");
          if (r.width < 40 || r.height < 32) problems.push(name + " is too small to tap");
        }
        return problems;
      });
      check(bad.length === 0, width + " x " + height + ", " + question + " question: every control fits" +
            (bad.length ? " (" + bad.join("; ") + ")" : ""));
      if (key) await page.keyboard.press(key);
    }
    await page.close();
  }
}

// The pictures the page drew against the native frame log of the same run: over a stretch of the intro and the
// dot curve in which the show was never late, one drawn picture for every retrace whose picture changed.
async function everyPicture(browser, url) {
  const page = await browser.newPage();
  await page.goto(url + "?keys=y+6&machine=486dx2&time=" + kTime);
  await waitForStep(page, "DotCurve", 30000);
  await page.waitForTimeout(5000);
  const {drawn, late} = await page.evaluate(() => ({drawn: Skyward.drawn.slice(), late: Skyward.late.slice()}));
  await page.close();
  const logFile = path.join(work, "every.log");
  native(["--keys", "y 6", "--machine", "486dx2", "--time", kTime, "--frame-log", logFile]);
  const lines = fs.readFileSync(logFile, "utf8").trim().split("\n").slice(1).map(line => line.split(" "));
  const changed = [];
  for (let i = 1; i < lines.length; ++i) {
    const [a, b] = [lines[i - 1], lines[i]];
    if (b[2] !== "text" && (a[2] !== b[2] || a[3] !== b[3] || a[4] !== b[4])) changed.push(Number(b[0]));
  }
  // The longest stretch of graphics retraces without a late one, up to the last picture drawn.
  const first = Number(lines.find(l => l[2] !== "text")[0]), last = drawn[drawn.length - 1] - 1;
  let from = first, to = first;
  const edges = [first - 1, ...late.filter(r => r > first && r < last), last + 1];
  for (let i = 1; i < edges.length; ++i)
    if (edges[i] - edges[i - 1] - 2 > to - from) [from, to] = [edges[i - 1] + 1, edges[i] - 1];
  // The first picture after a late one is drawn against the last picture drawn, not the one before it: the
  // stretch starts after it.
  from = drawn.find(r => r >= from) + 1;
  const inStretch = list => list.filter(r => r >= from && r <= to).join(",");
  const expected = inStretch(changed), got = inStretch(drawn);
  // A second of show without lateness is enough to see a page that leaves out pictures of its own accord.
  check(to - from >= 70 && expected === got, "retraces " + from + " to " + to + " (" + late.length +
        " late in the run): " + got.split(",").length + " pictures drawn, " + expected.split(",").length +
        " changed in the frame log");
}

// Links: parameters that the page does not take are ignored and named once on the console.
async function sharedLink(browser, url) {
  const page = await browser.newPage();
  const lines = [];
  page.on("console", message => lines.push(message.text()));
  await page.goto(url + "?utm_source=x&keys=y+6&fbclid=abc");
  await waitForStep(page, "DotCurve", 30000);
  const named = lines.filter(line => line.includes("utm_source"));
  check(named.length === 1 && named[0].includes("fbclid"), "?utm_source=x&keys=y+6&fbclid=abc plays the show (" +
        named.join("") + ")");
  await page.close();
}

// What a visit costs, what a failed file shows, and the page without JavaScript.
async function loading(browser, url) {
  const page = await browser.newPage();
  let sent = 0;
  const files = [];
  page.on("requestfinished", async request => {
    const sizes = await request.sizes();
    sent += sizes.responseBodySize + sizes.responseHeadersSize;
    files.push(request.url().replace(url, "") || "index.html");
  });
  await page.goto(url);
  await page.waitForFunction(() => Skyward.shown !== null);
  await page.waitForTimeout(500);
  check(sent > 500000 && sent <= 750000, "a visit sends " + sent + " bytes (" + files.join(", ") + ")");
  await page.close();

  const cases = [
    ["skyward.wasm.gz", {status: 404, body: "not found"}, "#message", ["skyward.wasm.gz", "404"]],
    ["skyward.js.gz", {status: 404, body: "not found"}, "#message", ["skyward.js.gz", "404"]],
    ["skyward.wasm.gz", {status: 200, body: "not a program"}, "#message", ["skyward.wasm", "damaged"]],
    ["skyward.js.gz", {status: 200, body: "}"}, "#message", ["skyward.js", "not the show's script"]],
    ["skyward.004.gz", {status: 500, body: "oops"}, "#notice", ["skyward.004.gz", "500"]],
  ];
  for (const [file, response, where, words] of cases) {
    const page = await browser.newPage();
    await page.route("**/" + file, route => route.fulfill(response));
    await page.goto(url);
    const text = await page.waitForFunction(([selector, words]) => {
      const element = document.querySelector(selector);
      return element.getClientRects().length > 0 && words.every(w => element.innerText.includes(w)) && element.innerText;
    }, [where, words], {timeout: 20000}).then(handle => handle.jsonValue(), () => "nothing");
    check(text !== "nothing", file + " answered with " + response.status + " " + JSON.stringify(response.body) +
          ": the page shows " + JSON.stringify(text.split("\n")[0]));
    await page.close();
  }

  const context = await browser.newContext({javaScriptEnabled: false});
  const off = await context.newPage();
  await off.goto(url);
  const text = await off.innerText("body");
  check(text.includes("needs JavaScript"), "without JavaScript the page says: " + text.trim().slice(0, 60) + "...");
  await context.close();
}

// A browser that keeps the audio context suspended (a phone without the visitor's gesture): the page says so and
// offers to start the sound, and the show goes on.
async function soundBlocked(browser, url) {
  const page = await browser.newPage();
  await page.addInitScript(() => {
    AudioContext.prototype.resume = () => Promise.resolve();
    const Original = AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        this.suspend();
      }
    };
  });
  await page.goto(url + "?keys=y+6&time=" + kTime);
  check(await page.isVisible("#prompt:text('Tap for sound')"), "with the link's keys the page offers a tap for sound");
  await waitForStep(page, "DotCurve", 30000);
  const notice = await page.waitForFunction(() => {
    const button = document.querySelector("#notice button");
    return button && button.offsetParent !== null && document.getElementById("notice").innerText;
  }, null, {timeout: 5000}).then(handle => handle.jsonValue(), () => "nothing");
  const at = await page.evaluate(() => Skyward.shown.retrace);
  const goesOn = await page.waitForFunction(r => Skyward.shown.retrace > r + 20, at, {timeout: 60000})
    .then(() => true, () => false);
  check(notice.includes("could not start") && goesOn, "sound that cannot start shows: " + notice.replace(/\n/g, " ") +
        (goesOn ? "" : " (and the show stopped)"));
  await page.close();
}

// The page in another site's frame without the focus: it asks for a click, then takes keys; without
// allow="fullscreen" its full-screen button says why it cannot.
async function framed(browser, url) {
  const page = await browser.newPage({viewport: {width: 800, height: 700}});
  await page.setContent('<input id="other"><iframe src="' + url + '?time=' + kTime +
                        '" width="640" height="560" title="Skyward"></iframe>');
  await page.focus("#other");
  const frame = page.frames()[1];
  await frame.waitForFunction(() => typeof Skyward !== "undefined" && Skyward.question() === "music", null,
                              {timeout: 20000});
  const prompt = await frame.evaluate(() => !document.getElementById("prompt").hidden &&
                                            document.getElementById("prompt").textContent);
  await page.click("iframe", {position: {x: 320, y: 150}});
  await page.keyboard.press("y");
  await frame.waitForFunction(() => Skyward.keysDelivered.length > 0, null, {timeout: 5000}).catch(() => {});
  const keys = await frame.evaluate(() => Skyward.keysDelivered.map(k => k.character).join(","));
  check(String(prompt).startsWith("Click to start") && keys === "121",
        "a frame without the focus asks for a click (" + prompt + "), then its keys reach the show (" + keys + ")");
  await frame.click("#fullscreen");
  const notice = await frame.waitForFunction(() => document.getElementById("notice").innerText, null, {timeout: 5000})
    .then(handle => handle.jsonValue(), () => "nothing");
  check(notice.includes("allow=\"fullscreen\""), "full screen in a frame without allow says: " + notice);
  await page.close();
}

(async () => {
  const {server, url} = await startServer();
  const browser = await chromium.launch({executablePath: chromiumPath, args: ["--no-sandbox"]});
  try {
    await headlessFrameLogs(browser, url);
    await realTimeRun(browser, url);
    await noMusic(browser, url);
    await soundBlocked(browser, url);
    await phone(browser, url);
    await layouts(browser, url);
    await everyPicture(browser, url);
    await sharedLink(browser, url);
    await framed(browser, url);
    await hostKeys(browser, url);
    await loading(browser, url);
    await missingDataFile(browser, url);
    await badParameters(browser, url);
  } catch (error) {
    failures.push(String(error && error.stack || error));
    console.log("FAIL " + error);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(work, {recursive: true, force: true});
  }
  if (failures.length) {
    console.log(failures.length + " failed");
    process.exit(1);
  }
  console.log("all passed");
})();
