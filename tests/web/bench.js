// Figures of the web page (scripts/bench_web.sh runs this): the time from navigation to the first picture on a
// localhost server, at the start and with ?at=EndAnimation (486dx2), and from Ctrl+PgDn in the dot curve to the
// next part's first picture; and the CPU time that headless Chromium spends per second of show with the music on, drawing
// with WebGL and with the 2D canvas, beside the floors of the same browser in the same run: a page with nothing
// but an empty timer at 70 Hz (the show's retraces) and one with nothing but an empty animation-frame loop (its
// drawing). Each is measured RUNS times, one after the other, and the runs are printed side by side.
//
//   node bench.js URL SECONDS RUNS
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const {chromium} = require("playwright-core");

const [url, secondsText, runsText] = process.argv.slice(2);
const seconds = Number(secondsText || 30);
const runs = Number(runsText || 3);
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
const ticksPerSecond = 100;  // USER_HZ of /proc/PID/stat

// CPU ticks of every process of this browser (found by its own profile folder), the renderers apart.
function browserCpu(profile) {
  let total = 0, renderer = 0;
  for (const pid of fs.readdirSync("/proc").filter(name => /^\d+$/.test(name))) {
    try {
      const commandLine = fs.readFileSync("/proc/" + pid + "/cmdline", "utf8");
      if (!commandLine.includes(profile)) continue;
      const fields = fs.readFileSync("/proc/" + pid + "/stat", "utf8").replace(/^.*\) /, "").split(" ");
      const ticks = Number(fields[11]) + Number(fields[12]);
      total += ticks;
      if (commandLine.includes("--type=renderer")) renderer += ticks;
    } catch (e) { /* the process ended meanwhile */ }
  }
  return {total, renderer};
}

// CPU in ms per second of show (or of real time, for the floors) while `wait` runs; `shown` tells the retrace.
async function cpuWhile(profile, shown, wait) {
  const startCpu = browserCpu(profile), startRetrace = await shown(), startWall = Date.now();
  await wait();
  const endCpu = browserCpu(profile), endRetrace = await shown();
  const wall = (Date.now() - startWall) / 1000;
  const show = startRetrace === null ? wall : (endRetrace - startRetrace) / 70;
  const perSecond = ticks => 1000 * ticks / ticksPerSecond / show;
  return {renderer: perSecond(endCpu.renderer - startCpu.renderer), total: perSecond(endCpu.total - startCpu.total),
          show, wall};
}

// A page that does nothing but the loop of this script.
async function floor(context, profile, loop) {
  const page = await context.newPage();
  await page.setContent("<!doctype html><title>floor</title><script>" + loop + "</script>");
  const figures = await cpuWhile(profile, async () => null, () => page.waitForTimeout(seconds * 1000));
  await page.close();
  return figures;
}

// A real-time run with the music, drawn one way, from the dot curve's start on. The 2D canvas is what a browser
// without a GPU or without WebGL2 gets; WebGL is made to run in software here.
async function show(context, profile, drawing) {
  const page = await context.newPage();
  await page.addInitScript(drawing => {
    if (drawing === "webgl") {
      window.skywardWebGLInSoftware = true;
      return;
    }
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function(type, ...rest) {
      return type === "webgl2" ? null : getContext.call(this, type, ...rest);
    };
  }, drawing);
  await page.goto(url + "?keys=y+6");
  await page.waitForFunction(() => Skyward.shown && Skyward.shown.step === "DotCurve", null, {timeout: 180000});
  const used = await page.evaluate(() => Skyward.drawing.name);
  const figures = await cpuWhile(profile, () => page.evaluate(() => Skyward.shown.retrace),
                                 () => page.waitForTimeout(seconds * 1000));
  await page.close();
  if (used !== drawing) throw new Error("the page drew with " + used + ", not " + drawing);
  return figures;
}

// Five loads with an empty cache: the milliseconds from navigation to the first picture, sorted.
async function firstPictures(context, query) {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const page = await context.newPage();
    const session = await context.newCDPSession(page);
    await session.send("Network.setCacheDisabled", {cacheDisabled: true});
    await page.goto(url + query);
    await page.waitForFunction(() => Skyward.firstFrameMs !== null, null, {timeout: 60000});
    firsts.push(await page.evaluate(() => Skyward.firstFrameMs));
    await page.close();
  }
  return firsts.sort((a, b) => a - b);
}

// Five jumps by Ctrl+PgDn from the dot curve: the milliseconds from the key to the next part's first picture.
async function jumps(context) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await context.newPage();
    await page.goto(url + "?keys=y+6&machine=486dx2");
    await page.waitForFunction(() => Skyward.shown && Skyward.shown.step === "DotCurve", null, {timeout: 60000});
    await page.evaluate(() => {
      const show = Skyward.showPicture;
      window.jumpMs = null;
      Skyward.showPicture = function(...args) {
        show.apply(this, args);
        if (window.jumpFrom && this.shown.step === "ElasticCurve" && window.jumpMs === null)
          window.jumpMs = performance.now() - window.jumpFrom;
      };
      addEventListener("keydown", () => { window.jumpFrom = performance.now(); }, true);
    });
    await page.keyboard.press("Control+PageDown");
    await page.waitForFunction(() => window.jumpMs !== null, null, {timeout: 60000});
    times.push(await page.evaluate(() => window.jumpMs));
    await page.close();
  }
  return times.sort((a, b) => a - b);
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "skyward-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, args: ["--no-sandbox"], viewport: {width: 960, height: 800}});
  try {
    const median = (what, times) => console.log(what + ": median " + times[2].toFixed(0) + " ms (of " +
                                                times.map(ms => ms.toFixed(0)).join(", ") + ")");
    median("navigation to first picture", await firstPictures(context, ""));
    median("navigation to first picture, ?at=EndAnimation&keys=y+6&machine=486dx2",
           await firstPictures(context, "?at=EndAnimation&keys=y+6&machine=486dx2"));
    median("Ctrl+PgDn in the dot curve to the next part's first picture (486dx2)", await jumps(context));

    const cases = [
      ["floor: empty 70 Hz timer", () => floor(context, profile,
        "const start = performance.now(); let n = 0;" +
        "const tick = () => setTimeout(tick, Math.max(0, start + ++n * 1000 / 70 - performance.now())); tick();")],
      ["floor: empty animation-frame loop", () => floor(context, profile,
        "const frame = () => requestAnimationFrame(frame); frame();")],
      ["the page, 2D canvas", () => show(context, profile, "2d")],
      ["the page, WebGL in software", () => show(context, profile, "webgl")],
    ];
    const results = cases.map(() => []);
    for (let run = 0; run < runs; ++run)
      for (let i = 0; i < cases.length; ++i) results[i].push(await cases[i][1]());
    console.log("CPU in ms per second of show (the floors: of real time), " + seconds + " s each, " + runs +
                " runs in turn; headless Chromium at 960 x 800, the show from the dot curve on with music:");
    const column = values => values.map(v => v.toFixed(0).padStart(5)).join(" ");
    console.log("".padEnd(36) + "renderer".padEnd(6 * runs + 4) + "all of Chromium");
    for (let i = 0; i < cases.length; ++i)
      console.log(cases[i][0].padEnd(36) + column(results[i].map(r => r.renderer)) + "    " +
                  column(results[i].map(r => r.total)));
    const late = results.slice(2).flat().filter(r => r.show < 0.95 * r.wall);
    if (late.length) console.log("(in " + late.length + " runs the show fell behind real time)");
  } finally {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
})();
