// Figures of the web page (scripts/bench_web.sh runs this): the time from navigation to the first picture on a
// localhost server, and the CPU time that headless Chromium spends per second of show with the music on, drawing
// with WebGL and with the 2D canvas.
//
//   node bench.js URL SECONDS
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const {chromium} = require("playwright-core");

const [url, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 30);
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

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "skyward-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, args: ["--no-sandbox"], viewport: {width: 960, height: 800}});
  try {
    // Time to the first picture, each load with an empty cache.
    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const page = await context.newPage();
      const session = await context.newCDPSession(page);
      await session.send("Network.setCacheDisabled", {cacheDisabled: true});
      await page.goto(url);
      await page.waitForFunction(() => Skyward.firstFrameMs !== null);
      firsts.push(await page.evaluate(() => Skyward.firstFrameMs));
      await page.close();
    }
    firsts.sort((a, b) => a - b);
    console.log("navigation to first picture: median " + firsts[2].toFixed(0) + " ms (of " +
                firsts.map(ms => ms.toFixed(0)).join(", ") + ")");

    // A real-time run with the music, with each way of drawing: CPU from the dot curve's start on, for SECONDS of
    // show. The 2D canvas is what a browser without a GPU or without WebGL2 gets.
    for (const drawing of ["2d", "webgl"]) {
      const page = await context.newPage();
      // The page takes WebGL only where it runs on a GPU; here it is made to take it in software as well, or
      // to do without it.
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
      await page.waitForFunction(() => Skyward.shown && Skyward.shown.step === "DotCurve", null, {timeout: 60000});
      const used = await page.evaluate(() => Skyward.drawing.name);
      const startCpu = browserCpu(profile);
      const startRetrace = await page.evaluate(() => Skyward.shown.retrace);
      const startWall = Date.now();
      await page.waitForTimeout(seconds * 1000);
      const endCpu = browserCpu(profile);
      const endRetrace = await page.evaluate(() => Skyward.shown.retrace);
      const show = (endRetrace - startRetrace) / 70;
      const wall = (Date.now() - startWall) / 1000;
      const perSecond = ticks => (1000 * ticks / ticksPerSecond / show).toFixed(1);
      console.log(used + ": " + show.toFixed(1) + " s of show in " + wall.toFixed(1) +
                  " s of real time (from the dot curve on)");
      console.log(used + ": page (renderer): " + perSecond(endCpu.renderer - startCpu.renderer) +
                  " ms CPU per second of show; all of Chromium: " + perSecond(endCpu.total - startCpu.total) + " ms");
      await page.close();
    }
  } finally {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
})();
