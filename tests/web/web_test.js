// The web page in a real browser (Debian's Chromium through playwright-core), against the native program:
//   - headless runs with fixed keys and time on two machine profiles give the native frame log byte for byte;
//   - a real-time run driven by key presses shows, at the start screen, in the intro and in the dot curve, the
//     picture that the native program dumps for the same retrace; the music plays and is not silence; a key
//     ends the dot curve early; answered "n", no audio context is made;
//   - the host's keys: Ctrl+F5 downloads the picture as a PNG named as the native screenshots, Pause stops the
//     show and starts it again, Alt+Enter goes full screen, Ctrl+F8 mutes; none of them reaches the show;
//   - a data file that cannot be fetched gives the program's run-time error on the text screen; bad page
//     parameters give their message.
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
if (!fs.existsSync(path.join(site, "skyward.wasm"))) skip("no web build in " + site + " (scripts/build-web.sh)");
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

// The picture in the page's own canvas (the program's picture at its own size) and the retrace it shows, read in
// one go so that no retrace comes between.
function shownPicture(page) {
  return page.evaluate(() => {
    const source = Skyward.source;
    const data = source.getContext("2d").getImageData(0, 0, source.width, source.height).data;
    return {retrace: Skyward.shown.retrace, step: Skyward.shown.step, width: source.width, height: source.height,
            pixels: Array.from(data)};
  });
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
  const audio = await page.evaluate(() => Skyward.audio && {state: Skyward.audio.context.state,
                                                            rate: Skyward.audio.rate, peak: Skyward.audio.peak});
  check(audio && audio.state === "running", "the audio context runs (" + JSON.stringify(audio) + ")");
  check(audio && audio.rate === 16000, "the audio context runs at the mixing rate of answer 6, 16000 Hz");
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

async function hostKeys(browser, url) {
  const page = await browser.newPage({acceptDownloads: true});
  await page.goto(url + "?time=" + kTime);
  await waitForStep(page, "StartScreen");
  await page.waitForFunction(() => Skyward.shown.retrace >= 5);
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+F5")]);
  const name = download.suggestedFilename();
  const file = path.join(work, name);
  await download.saveAs(file);
  const saved = await decodePng(page, file);
  check(/^skyward-\d{8}-\d{3}\.png$/.test(name) && saved.width === 640 && saved.height === 400,
        "Ctrl+F5 downloads the picture at its own size as " + name);

  await page.keyboard.press("Pause");
  await page.waitForFunction(() => Skyward.paused);
  const pausedAt = await page.evaluate(() => Skyward.shown.retrace);
  await page.waitForTimeout(500);
  const stillAt = await page.evaluate(() => Skyward.shown.retrace);
  await page.keyboard.press("Pause");
  await page.waitForFunction(r => Skyward.shown.retrace > r + 5, stillAt);
  check(stillAt <= pausedAt + 1, "Pause holds the show (retrace " + pausedAt + " to " + stillAt + ") and lets it go on");

  await page.keyboard.press("Alt+Enter");
  await page.waitForFunction(() => document.fullscreenElement === Skyward.stage, null, {timeout: 5000})
    .catch(() => {});
  check(await page.evaluate(() => document.fullscreenElement === Skyward.stage), "Alt+Enter shows the show full screen");
  await page.keyboard.press("Control+F8");
  check(await page.evaluate(() => Skyward.muted && document.getElementById("state").textContent.includes("muted")),
        "Ctrl+F8 mutes");
  check((await page.evaluate(() => Skyward.keysDelivered.length)) === 0, "no host key reached the show");
  await page.close();
}

async function missingDataFile(browser, url) {
  const page = await browser.newPage();
  const lines = [];
  page.on("console", message => lines.push(message.text()));
  await page.route("**/skyward.002", route => route.fulfill({status: 404, body: "not found"}));
  await page.goto(url + "?keys=y+6&machine=unlimited");
  await page.waitForFunction(() => Skyward.exitCode !== null, null, {timeout: 60000});
  const result = await page.evaluate(() => {
    const source = Skyward.source;
    const pixels = new Uint32Array(source.getContext("2d").getImageData(0, 0, source.width, source.height).data.buffer);
    return {exitCode: Skyward.exitCode, shown: Skyward.shown, colours: new Set(pixels).size};
  });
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
  check(result.shown && result.shown.width === 640 && result.colours > 1,
        "the page then shows the text screen with the run-time error");
  await page.close();
}

async function badParameters(browser, url) {
  const cases = [
    ["?machine=pentium", "--machine takes one of"],
    ["?time=25:00:00.00", "--time takes HH:MM:SS.hh"],
    ["?memory=lots", "--memory takes a number of KB"],
    ["?keys=y+6+nosuchkey", "unknown key in --keys: nosuchkey"],
    ["?colour=red", "unknown page parameter colour"],
    ["?headless&keys=y", "the key script has no more keys"],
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

(async () => {
  const {server, url} = await startServer();
  const browser = await chromium.launch({executablePath: chromiumPath, args: ["--no-sandbox"]});
  try {
    await headlessFrameLogs(browser, url);
    await realTimeRun(browser, url);
    await noMusic(browser, url);
    await hostKeys(browser, url);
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
