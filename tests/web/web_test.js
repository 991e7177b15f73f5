// The web page in a real browser (Debian's Chromium through playwright-core), against the native program:
//   - headless runs with fixed keys and time on two machine profiles give the native frame log byte for byte,
//     and so does playing again;
//   - a real-time run driven by key presses shows, paused at the start screen, in the intro and in the dot curve,
//     the picture that the native program dumps for the same retrace; the screen canvas holds the native window's
//     sharp scaling of it at the window's place, with the 2D canvas and with WebGL alike, and Chromium shows those
//     pixels unscaled; the music plays and is not silence; a key ends the dot curve early; answered "n", no audio
//     context is made;
//   - a phone (touch only): the answers are finger-sized buttons with the start screen's words, and the text
//     screen's words stand legibly beside its small picture; taps answer both questions, start the sound, end the
//     dot curve, pause and go on; after the last text screen one tap or key plays again; no control overlaps the
//     picture or leaves the window, from 320 x 240 to 1920 x 1080;
//   - at each animation frame that changed the picture the page is handed the last retrace's, and draws it there
//     once; every change of the frame log is handed over within a frame while the show is not late;
//   - the host's keys: Pause stops the show and starts it again, Ctrl+F5 and the Picture button download the
//     paused picture as it is seen (4:3, at least 1280 x 960, in the sharp scaling) as a PNG named as the native
//     screenshots, Alt+Enter goes full screen, Ctrl+F8 mutes; none of them reaches the show;
//   - loading: a visit sends at most 750,000 bytes; every file that cannot be fetched, is cut off, damaged,
//     larger than the show can use or a server's web page is named in a message; a file that stops coming is
//     named with a way to fetch it again, clear of the prompt for sound; a missing data file gives the program's
//     run-time error on the text screen, a missing module the native reason for no music; without JavaScript
//     the page says what it needs;
//   - links: parameters the page does not take are ignored; bad values and control characters give a message;
//   - seeking: a headless page at a part or a time gives the native frame log of a start there, which is the whole
//     run's from that retrace; Ctrl+PgDn and the list of parts jump to where the native run with the answers is
//     at that part's start; "Share this moment" copies a link with the part and the answers, which plays from
//     there;
//
//   node web_test.js SKYWARD_BINARY DATA_FOLDER SITE_FOLDER SHARP_SCALE_BINARY
// Exits 77 (skipped) when Chromium, playwright-core or the built page is missing.
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");

const [binary, dataFolder, site, sharpScale] = process.argv.slice(2);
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

// A server of the site whose files can be spoilt: the test names a file in faults with "stall" (half of it is
// sent, then nothing more, the connection open) or "cut" (the connection closes after half of it).
function startFaultServer() {
  const faults = new Map();
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, "http://localhost").pathname) || "index.html";
    const file = path.join(site, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const bytes = fs.readFileSync(file);
    response.writeHead(200, {"Content-Length": bytes.length,
                             "Content-Type": name.endsWith(".html") ? "text/html" : "application/octet-stream"});
    const fault = faults.get(name);
    if (!fault) return response.end(bytes);
    response.write(bytes.subarray(0, bytes.length >> 1));
    if (fault === "cut") setTimeout(() => response.destroy(), 200);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () =>
    resolve({server, faults, url: "http://127.0.0.1:" + server.address().port + "/"})));
}

// A PNG (a native frame dump: indexed for graphics, RGB for the text screen; or a screenshot), as a file or its
// bytes, as RGBA bytes, decoded by the browser.
async function decodePng(page, file) {
  const base64 = (Buffer.isBuffer(file) ? file : fs.readFileSync(file)).toString("base64");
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

// The page's picture with the show paused, so that no retrace comes between: the picture at its own size and the
// retrace it shows, how both drawings (WebGL and the 2D canvas) put it on the screen canvas, the stage's size
// and the canvas's place in it (device pixels), the canvas's pixels, and what Chromium shows there. The show
// goes on afterwards.
async function pausedPicture(page) {
  await page.keyboard.press("Pause");
  await page.waitForFunction(() => Skyward.paused);
  await settledRetrace(page);
  const sample = await shownPicture(page);
  await page.keyboard.press("Pause");
  await page.waitForFunction(() => !Skyward.paused);
  return sample;
}

// The same of the picture shown now (the show paused, or holding still).
async function shownPicture(page) {
  const sample = await page.evaluate(() => {
    const ratio = devicePixelRatio, stage = Skyward.stage.getBoundingClientRect();
    const box = Skyward.screen.getBoundingClientRect();
    const drawings = Skyward.bothDrawings();
    const screen = Skyward.screenPixels();
    let binary = "";
    for (let i = 0; i < screen.length; i += 32768) binary += String.fromCharCode(...screen.subarray(i, i + 32768));
    return {retrace: Skyward.shown.retrace, step: Skyward.shown.step,
            width: Skyward.picture.width, height: Skyward.picture.height,
            pixels: Array.from(Skyward.picturePixels()), drawings, screen: btoa(binary),
            stage: [stage.width * ratio, stage.height * ratio],
            place: [(box.left - stage.left) * ratio, (box.top - stage.top) * ratio, Skyward.screen.width,
                    Skyward.screen.height],
            box: {x: box.left, y: box.top, width: box.width, height: box.height}};
  });
  sample.screen = Buffer.from(sample.screen, "base64");
  sample.shot = await page.screenshot({clip: sample.box});
  return sample;
}

// Checks the screen canvas of a sample against the native window of the stage's size that shows the picture
// (RGBA bytes of its own size), and what Chromium shows against the canvas.
async function checkScreen(decoder, sample, pixels) {
  const pictureFile = path.join(work, "picture.rgba"), scaledFile = path.join(work, "scaled.rgba");
  fs.writeFileSync(pictureFile, Buffer.from(pixels));
  const scale = childProcess.spawnSync(sharpScale, [...sample.stage.map(String), pictureFile, scaledFile],
                                       {encoding: "utf8"});
  const rect = scale.stdout.trim();
  check(scale.status === 0 && rect === sample.place.join(" ") && fs.readFileSync(scaledFile).equals(sample.screen),
        "at retrace " + sample.retrace + " the " + sample.drawings.drawings[0] + " screen canvas holds the native " +
        "window's sharp scaling, at its place in the stage (" + rect + "; the page's " + sample.place.join(" ") + ")");
  const shown = await decodePng(decoder, sample.shot);
  check(Buffer.from(shown.pixels).equals(sample.screen), "Chromium shows those " + shown.width + " x " +
        shown.height + " pixels as they are");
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
  const samples = [await pausedPicture(page)];
  check(samples[0].width === 640 && samples[0].height === 400, "the start screen is the 640 x 400 text screen");
  await page.keyboard.press("y");
  await page.waitForFunction(() => Skyward.keysDelivered.length >= 1);
  await page.keyboard.press("6");
  await waitForStep(page, "ShowIntroPicture");
  await page.waitForTimeout(700);
  samples.push(await pausedPicture(page));
  await waitForStep(page, "DotCurve", 30000);
  await page.waitForTimeout(1000);
  const audio = await page.evaluate(() => Skyward.audio && {state: Skyward.audioContext.state,
                                                            rate: Skyward.audio.rate, peak: Skyward.audio.peak});
  samples.push(await pausedPicture(page));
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
    if (dumped) await checkScreen(decoder, sample, dumped.pixels);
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
  const page = await browser.newPage({acceptDownloads: true, viewport: {width: 1000, height: 700}});
  await page.addInitScript(() => { window.skywardWebGLInSoftware = true; });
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
  const sample = await shownPicture(page);
  await page.keyboard.press("Pause");
  await page.waitForFunction(r => Skyward.shown.retrace > r + 5, sample.retrace);
  check(sample.retrace === pausedAt, "Pause holds the show (retrace " + pausedAt + " to " + sample.retrace +
        ") and lets it go on");
  await checkScreen(page, sample, sample.pixels);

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

  // A module missing, or one that is none: the reason for no music in the native program's words, on the console
  // and, where no other notice stands, in the notice.
  const notModule = Buffer.from("not a module ".repeat(100));
  for (const [what, module] of [["without skyward.003", null], ["with a skyward.003 that is no module", notModule]]) {
    const silent = await browser.newPage();
    await silent.route("**/skyward.003.gz", route => route.fulfill(module ? {status: 200, body: zlib.gzipSync(module)}
                                                                         : {status: 404, body: "not found"}));
    await silent.goto(url + "?headless&keys=y+6&machine=unlimited");
    const reason = await silent.waitForFunction(() => Skyward.errors.find(line => line.includes("no music")), null,
                                                {timeout: 60000}).then(handle => handle.jsonValue(), () => "none");
    const notice = await silent.innerText("#notice");
    await silent.close();
    const folder = path.join(work, "data-" + (module ? "bad" : "without") + "-003");
    fs.mkdirSync(folder);
    for (const name of ["skyward.001", "skyward.002", "skyward.004"])
      fs.copyFileSync(path.join(dataFolder, name), path.join(folder, name));
    if (module) fs.writeFileSync(path.join(folder, "skyward.003"), module);
    const nativeReason = childProcess.spawnSync(binary, ["--headless", "--data", folder, "--keys", "y 6", "--machine",
                                                         "unlimited"], {encoding: "utf8"})
      .stderr.split("\n").find(line => line.includes("no music"));
    const noticed = module ? notice === "No music: " + reason.replace("skyward: no music: ", "") + "." :
                             notice.startsWith("Not loaded: skyward.003.gz");
    check(nativeReason && reason === nativeReason && noticed, what + " the page says as the native program: " +
          reason + " (the notice: " + notice + ")");
  }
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

// A phone held upright: touch only, no key events. The answers are buttons with the start screen's own words,
// large enough for a finger, and the text screen's words stand legibly beside its small picture. Taps answer
// both questions (the first starts the sound), a tap on the picture ends the dot curve, the pause button holds
// the show and lets it go on. A run that ends at once (no memory for the show) holds its text screen, and one tap
// (or one key) plays the show again.
async function phone(browser, url) {
  const context = await browser.newContext({viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true});
  const page = await context.newPage();
  await page.goto(url + "?time=" + kTime);
  const speeds = native(["--keys", "y 6", "--machine", "unlimited", "--time", kTime]).stdout.split("\n")
    .filter(line => /^[1-6]\. /.test(line));
  for (const [question, words, questionLine, tap] of [
    ["music", ["Yes, with music", "No music"], "[Y/N]", "Yes, with music"],
    ["speed", speeds, "machine speed", speeds[5]]]) {
    await page.waitForFunction(q => Skyward.question() === q, question);
    await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
    const seen = await page.evaluate(() => {
      const box = element => element.getBoundingClientRect();
      const overlap = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
      const transcript = document.getElementById("transcript"), words = box(transcript);
      const buttons = [...document.querySelectorAll("#panel button")];
      return {answers: [...document.querySelectorAll("#answers button")].map(b => b.textContent),
              small: buttons.filter(b => box(b).width < 44 || box(b).height < 44).map(b => b.textContent),
              letter: box(Skyward.screen).width / 80,
              words: transcript.hidden ? "" : transcript.innerText,
              wordsSize: parseFloat(getComputedStyle(transcript).fontSize),
              wordsClear: !overlap(words, box(Skyward.screen)) && buttons.every(b => !overlap(words, box(b))) &&
                          words.top >= 0 && words.bottom <= innerHeight};
    });
    check(JSON.stringify(seen.answers) === JSON.stringify(words) && seen.small.length === 0,
          question + " question: the answers are buttons of at least 44 x 44 CSS pixels with the words " +
          JSON.stringify(seen.answers) + (seen.small.length ? " (too small: " + seen.small + ")" : ""));
    check(seen.letter < 7 && seen.words.includes(questionLine) && seen.wordsSize >= 14 && seen.wordsClear,
          question + " question: the text screen's " + seen.letter.toFixed(1) + " pixel letters have their words " +
          "beside the picture at " + seen.wordsSize + " pixels, clear of picture and buttons");
    await page.tap("#answers button:text-is('" + tap + "')");
  }
  await waitForStep(page, "DotCurve", 30000);
  await page.waitForTimeout(1500);
  const audio = await page.evaluate(() => Skyward.audio && {state: Skyward.audioContext.state, peak: Skyward.audio.peak});
  check(audio && audio.state === "running" && audio.peak > 1000, "taps answer both questions and start the music (" +
        JSON.stringify(audio) + ")");
  check(await page.isHidden("#transcript"), "the dot curve's picture stands alone");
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
  await page.close();

  const short = await context.newPage();
  await short.goto(url + "?memory=0&time=" + kTime);
  await short.waitForFunction(() => Skyward.question() === "music");
  await short.tap("#answers button:text-is('No music')");
  const held = await short.waitForFunction(() => Skyward.endHeldNow && Skyward.words.includes("Not enuff free memory"),
                                           null, {timeout: 20000}).then(() => true, () => false);
  await short.locator("#screen").tap();
  const again = await short.waitForFunction(() => Skyward.runs === 2 && Skyward.question() === "music", null,
                                            {timeout: 10000}).then(() => true, () => false);
  check(held && again, "after the last text screen one tap plays the show again from the start screen");
  await short.tap("#answers button:text-is('No music')");
  await short.waitForFunction(() => Skyward.endHeldNow && Skyward.words.includes("Not enuff free memory"), null,
                              {timeout: 20000});
  await short.keyboard.press("Enter");
  const byKey = await short.waitForFunction(() => Skyward.runs === 3 && Skyward.question() === "music", null,
                                            {timeout: 10000}).then(() => true, () => false);
  check(byKey, "and so does one key");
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
          if (r.width < 44 || r.height < 44) problems.push(name + " is too small for a finger");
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

// The pictures handed to the page against the native frame log of the same run: at each animation frame the
// program steps the retraces due and hands over the last one's picture when it changed, and the page draws it
// there, once, and nowhere else. From the intro into the dot curve every picture handed over is a change of the
// frame log since the one before, and every change is handed over within a frame (at most three retraces later)
// unless the program reported it left out.
async function everyPicture(browser, url) {
  const page = await browser.newPage();
  await page.addInitScript(() => {
    window.animationFrames = [];  // per animation frame: the pictures handed over and drawn in it
    window.drawsElsewhere = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => request(time => {
      const handed = typeof Skyward === "object" ? Skyward.handed.length : 0;
      window.drawsNow = 0;
      callback(time);
      animationFrames.push({handed: (typeof Skyward === "object" ? Skyward.handed.length : 0) - handed, drawn: drawsNow});
      window.drawsNow = null;
    });
  });
  await page.goto(url + "?keys=y+6&machine=486dx2&time=" + kTime);
  await page.waitForFunction(() => Skyward.picture !== null);
  await page.evaluate(() => {
    const drawing = Skyward.drawing, draw = drawing.draw;
    drawing.draw = function(...args) {
      if (window.drawsNow !== null) ++window.drawsNow;
      else ++window.drawsElsewhere;
      return draw.apply(this, args);
    };
  });
  await waitForStep(page, "DotCurve", 30000);
  // From here no test polls at animation frames: all of them are the page's.
  await page.evaluate(() => { window.animationFrames = []; });
  await page.waitForTimeout(5000);
  const {handed, late, frames, elsewhere} = await page.evaluate(() => ({
    handed: Skyward.handed.slice(), late: Skyward.late.slice(), frames: animationFrames.slice(),
    elsewhere: drawsElsewhere}));
  await page.close();
  const logFile = path.join(work, "every.log");
  native(["--keys", "y 6", "--machine", "486dx2", "--time", kTime, "--frame-log", logFile]);
  const lines = fs.readFileSync(logFile, "utf8").trim().split("\n").slice(1).map(line => line.split(" "));
  const changed = [];
  for (let i = 1; i < lines.length; ++i) {
    const [a, b] = [lines[i - 1], lines[i]];
    if (b[2] !== "text" && (a[2] !== b[2] || a[3] !== b[3] || a[4] !== b[4])) changed.push(Number(b[0]));
  }
  // From the first graphics picture to the last one handed over; a change that the program reported left out
  // (a late show) need not be handed over.
  const first = Number(lines.find(l => l[2] !== "text")[0]), last = handed[handed.length - 1];
  const inRun = list => list.filter(r => r >= first && r <= last);
  const shown = inRun(handed), changes = inRun(changed);
  const needless = shown.filter((r, i) => i > 0 && !changes.some(c => c > shown[i - 1] && c <= r));
  const missed = changes.filter(c => c < last - 3 && !late.includes(c) && !shown.some(r => r >= c && r <= c + 3));
  check(last - first > 1000 && needless.length === 0 && missed.length === 0,
        "retraces " + first + " to " + last + " (" + late.length + " reported left out): " + shown.length +
        " pictures handed to the page for " + changes.length + " changes in the frame log" +
        (needless.length ? "; handed without a change: " + needless.slice(0, 5) : "") +
        (missed.length ? "; changes not handed over within a frame: " + missed.slice(0, 5) : ""));
  const wrong = frames.filter(f => f.handed > 1 || f.drawn !== f.handed).length;
  check(frames.length > 150 && wrong === 0 && elsewhere === 0,
        frames.reduce((n, f) => n + f.drawn, 0) + " pictures drawn in " + frames.length + " animation frames: " +
        "each handed over drawn in its frame, once" + (wrong ? " (" + wrong + " frames otherwise)" : "") +
        (elsewhere ? ", " + elsewhere + " drawn outside them" : ""));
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

// The frame log lines of a native run (as headlessFrameLogs wrote it for machine) from a retrace on, and the
// retrace at which a part first shows in it.
function wholeRun(machine) {
  const [header, ...lines] = fs.readFileSync(path.join(work, machine + ".log"), "utf8").trim().split("\n");
  return {
    from: retrace => [header, ...lines.filter(line => Number(line.split(" ")[0]) >= retrace)].join("\n") + "\n",
    start: part => Number((lines.find(line => line.endsWith(" " + part)) || "-1").split(" ")[0]),
  };
}

// Seeking: at= in a headless page, the jump keys and the list of parts in a real-time one, and the shared link.
async function seeking(browser, url) {
  for (const [machine, at] of [["486dx2", "PlasmaCloud"], ["unlimited", "1:23.5"]]) {
    const page = await browser.newPage();
    await page.goto(url + "?headless&keys=y+6&machine=" + machine + "&time=" + kTime + "&at=" + at);
    await page.waitForFunction(() => Skyward.exitCode !== null, null, {timeout: 120000});
    const [exitCode, pageLog] = await page.evaluate(() => [Skyward.exitCode, window.frameLog]);
    await page.close();
    const logFile = path.join(work, "at.log");
    const run = native(["--keys", "y 6", "--machine", machine, "--time", kTime, "--start-at", at,
                        "--frame-log", logFile]);
    const nativeLog = run.status === 0 ? fs.readFileSync(logFile, "utf8") : "";
    const first = Number(nativeLog.split("\n")[1].split(" ")[0]);
    check(exitCode === 0 && nativeLog && pageLog === nativeLog && first > 1000 &&
          nativeLog === wholeRun(machine).from(first),
          machine + ", at=" + at + ": the page's frame log is the native one of a start there, the whole run's " +
          "from retrace " + first + " (" + (pageLog || "").split("\n").length + " lines)");
  }

  const whole = wholeRun("486dx2");
  const context = await browser.newContext({viewport: {width: 800, height: 640}});
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await context.newPage();
  await page.goto(url + "?machine=486dx2&time=" + kTime);
  await waitForStep(page, "StartScreen");
  check(await page.evaluate(() => $("parts").disabled && $("share").disabled),
        "while the start screen asks, there is no part to jump to or share");
  await page.keyboard.press("y");
  await page.waitForFunction(() => Skyward.keysDelivered.length >= 1);
  await page.keyboard.press("6");
  await waitForStep(page, "DotCurve", 30000);
  const parts = await page.evaluate(() => Skyward.partNames);
  const jumped = async (part, how) => {
    await waitForStep(page, part, 10000).catch(() => {});
    const [step, handed, listed] = await page.evaluate(() => [Skyward.shown.step, Skyward.handed.slice(),
                                                              $("parts").selectedOptions[0].text]);
    const start = whole.start(part);
    check(step === part && handed.includes(start) && listed === part,
          how + " jumps to " + part + ": the page shows its first retrace of the whole run, " + start +
          ", and the list names it (" + step + " at " + handed.filter(r => r >= start)[0] + ", " + listed + ")");
  };
  const next = parts[parts.indexOf("DotCurve") + 1];
  await page.keyboard.press("Control+PageDown");
  await jumped(next, "Ctrl+PgDn in " + "DotCurve");
  const chosen = parts[parts.length - 3];
  await page.selectOption("#parts", {label: chosen});
  await jumped(chosen, "choosing it in the list of parts");

  await page.click("#share");
  await page.waitForFunction(() => $("notice").textContent.includes("copied"), null, {timeout: 5000})
    .catch(() => {});
  const [link, notice] = await page.evaluate(async () => [await navigator.clipboard.readText(),
                                                          $("notice").textContent]);
  const query = link ? new URL(link).searchParams : new URLSearchParams();
  check(query.get("at") === chosen && query.get("keys") === "y 6" && query.get("machine") === "486dx2" &&
        notice === "Link to " + chosen + " copied.", "Share this moment copies " + link + " and says: " + notice);
  await page.close();
  const shared = await context.newPage();
  await shared.goto(link);
  await waitForStep(shared, chosen, 30000).catch(() => {});
  const handed = await shared.evaluate(() => Skyward.handed.slice());
  check(handed[0] === whole.start(chosen), "the shared link plays from its moment: its first picture is " +
        "retrace " + handed[0] + ", where the whole run starts " + chosen);
  await context.close();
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

  // Files answered wrongly: each failure named, the program's in the message, the data files' in the notice.
  const picture = fs.readFileSync(path.join(dataFolder, "skyward.002"));
  const missing = {status: 404, body: "not found"};
  const webPage = {status: 200, contentType: "text/html", body: "<!DOCTYPE html>\n<html><body>Not found</body></html>"};
  const cases = [
    [{"skyward.wasm.gz": missing}, "#message", ["skyward.wasm.gz", "404"]],
    [{"skyward.js.gz": missing}, "#message", ["skyward.js.gz", "404"]],
    [{"skyward.wasm.gz": {status: 200, body: "not a program"}}, "#message", ["skyward.wasm", "damaged"]],
    [{"skyward.js.gz": {status: 200, body: "}"}}, "#message", ["skyward.js", "not the show's script"]],
    [{"skyward.wasm.gz": webPage}, "#message", ["skyward.wasm.gz is not the show's file", "web page"]],
    [{"skyward.004.gz": {status: 500, body: "oops"}}, "#notice", ["skyward.004.gz", "500"]],
    [{"skyward.001.gz": missing, "skyward.002.gz": missing, "skyward.003.gz": missing, "skyward.004.gz": missing},
     "#notice", ["skyward.001.gz", "skyward.002.gz", "skyward.003.gz", "skyward.004.gz"]],
    [{"skyward.002.gz": {status: 200, body: zlib.gzipSync(picture).subarray(0, 20000)}}, "#notice",
     ["skyward.002.gz is damaged (it does not unpack)"]],
    [{"skyward.002.gz": webPage}, "#notice", ["skyward.002.gz is not the show's file", "web page"]],
    // 64 MiB from 64 KB; one byte more than the catalogue's pictures; a module larger than the machine's memory.
    [{"skyward.001.gz": {status: 200, body: zlib.gzipSync(Buffer.alloc(64 << 20))}}, "#notice",
     ["skyward.001.gz is not the show's file", "199,808"]],
    [{"skyward.002.gz": {status: 200, body: zlib.gzipSync(Buffer.concat([picture, Buffer.alloc(1)]))}}, "#notice",
     ["skyward.002.gz is not the show's file", "778,752"]],
    [{"skyward.003.gz": {status: 200, body: zlib.gzipSync(Buffer.alloc((1 << 20) + 1))}}, "#notice",
     ["skyward.003.gz is not the show's file", "1,048,576"]],
  ];
  for (const [answers, where, words] of cases) {
    const page = await browser.newPage();
    for (const [file, response] of Object.entries(answers))
      await page.route("**/" + file, route => route.fulfill(response));
    await page.goto(url);
    const text = await page.waitForFunction(([selector, words]) => {
      const element = document.querySelector(selector);
      return element.getClientRects().length > 0 && words.every(w => element.innerText.includes(w)) && element.innerText;
    }, [where, words], {timeout: 20000}).then(handle => handle.jsonValue(), () => "nothing");
    const what = Object.entries(answers).map(([file, r]) => file + " " + r.status + " (" + r.body.length + " bytes)");
    check(text !== "nothing", what.join(", ") + ": the page shows " + JSON.stringify(text.split("\n")[0]));
    await page.close();
  }

  // A server that stops: a file cut off is named, and one that stops sending is named as the file that waits,
  // with a way to fetch it again; the prompt for sound leaves the loading line and the links clear.
  const {server, faults, url: faultUrl} = await startFaultServer();
  faults.set("skyward.003.gz", "cut");
  const cut = await browser.newPage();
  await cut.goto(faultUrl);
  const cutText = await cut.waitForFunction(() => document.getElementById("notice").innerText, null, {timeout: 20000})
    .then(handle => handle.jsonValue(), () => "nothing");
  check(/skyward\.003\.gz was cut off after \d+ of \d+ KB/.test(cutText), "a connection cut short: " + cutText);
  await cut.close();
  faults.clear();
  faults.set("skyward.004.gz", "stall");
  const stalled = await browser.newPage({viewport: {width: 390, height: 844}});
  await stalled.addInitScript(() => { window.skywardStallMs = 1500; });
  await stalled.goto(faultUrl + "?keys=y+6");
  const waiting = await stalled.waitForFunction(() => !document.getElementById("stalled").hidden && {
    loading: document.getElementById("loading-text").innerText, stalled: document.getElementById("stalled").innerText},
    null, {timeout: 20000}).then(handle => handle.jsonValue(), () => null);
  check(waiting && waiting.loading.startsWith("Loading skyward.004:") &&
        /skyward\.004\.gz has sent nothing for 1.5 s \(\d+ of \d+ KB so far\)/.test(waiting.stalled) &&
        waiting.stalled.includes("Try again"),
        "a file that stops coming is named: " + JSON.stringify(waiting));
  const overlaps = await stalled.evaluate(() => {
    const box = element => element.getBoundingClientRect();
    const prompt = box(document.getElementById("prompt"));
    return ["#loading-text", "#stalled", "#loading a"].filter(selector => {
      const r = box(document.querySelector(selector));
      return r.left < prompt.right && r.right > prompt.left && r.top < prompt.bottom && r.bottom > prompt.top;
    });
  });
  check(overlaps.length === 0 && await stalled.isVisible("#prompt"),
        "the prompt for sound covers nothing of the loading" +
        (overlaps.length ? " (it covers " + overlaps + ")" : ""));
  faults.clear();
  await stalled.click("#stalled button");
  const started = await stalled.waitForFunction(() => Skyward.shown !== null, null, {timeout: 20000})
    .then(() => true, () => false);
  check(started && await stalled.isVisible("#prompt"), "Try again fetches it anew and the show starts, " +
        "the prompt still waiting for its tap");
  await stalled.close();
  server.close();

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
    await seeking(browser, url);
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
