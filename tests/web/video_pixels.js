// A recording as Debian's Chromium shows it: the video element plays the file from a local server, the frame
// at the given time is drawn into a canvas, and its pixels are compared with raw RGB bytes of the same size.
// Prints the largest difference of a colour component; exits 0 when it is at most the tolerance, 1 when not or
// when Chromium cannot play the file, 77 (skipped) without Chromium or playwright-core.
//
//   node video_pixels.js VIDEO SECONDS EXPECTED.rgb WIDTH HEIGHT TOLERANCE
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const [video, seconds, expectedFile, width, height, tolerance] = process.argv.slice(2);
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromiumPath)) {
  console.log("SKIPPED: no Chromium at " + chromiumPath);
  process.exit(77);
}
let chromium;
try {
  ({chromium} = require("playwright-core"));
} catch (e) {
  console.log("SKIPPED: playwright-core is not installed (npm ci --prefix tests/web)");
  process.exit(77);
}

const types = {".mp4": "video/mp4", ".webm": "video/webm", ".mkv": "video/x-matroska"};
const server = http.createServer((request, response) => {
  if (request.url === "/video") {
    response.writeHead(200, {"Content-Type": types[path.extname(video)] || "application/octet-stream"});
    response.end(fs.readFileSync(video));
  } else {
    response.writeHead(200, {"Content-Type": "text/html"});
    response.end("<!doctype html><title>video</title>");
  }
});
server.listen(0, "127.0.0.1", async () => {
  const origin = "http://127.0.0.1:" + server.address().port;
  const browser = await chromium.launch({executablePath: chromiumPath, args: ["--no-sandbox"]});
  let code = 1;
  try {
    const page = await browser.newPage();
    await page.goto(origin + "/", {waitUntil: "load"});
    const shown = await page.evaluate(async ([url, time]) => {
      const element = document.createElement("video");
      element.muted = true;
      element.src = url;
      const loaded = await new Promise((resolve) => {
        element.onloadeddata = () => resolve("");
        element.onerror = () => resolve("cannot play: " + (element.error && element.error.message));
      });
      if (loaded) return {error: loaded};
      element.currentTime = time;
      await new Promise((resolve) => { element.onseeked = resolve; });
      const canvas = document.createElement("canvas");
      canvas.width = element.videoWidth;
      canvas.height = element.videoHeight;
      const context = canvas.getContext("2d");
      context.drawImage(element, 0, 0);
      return {width: canvas.width, height: canvas.height,
              pixels: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data)};
    }, [origin + "/video", Number(seconds)]);
    if (shown.error) {
      console.log(shown.error);
    } else if (shown.width !== Number(width) || shown.height !== Number(height)) {
      console.log("shown at " + shown.width + " x " + shown.height + ", expected " + width + " x " + height);
    } else {
      const expected = fs.readFileSync(expectedFile);
      let largest = 0;
      for (let i = 0, j = 0; i < expected.length; i += 3, j += 4)
        for (let c = 0; c < 3; ++c) largest = Math.max(largest, Math.abs(expected[i + c] - shown.pixels[j + c]));
      console.log("largest difference " + largest);
      code = largest <= Number(tolerance) ? 0 : 1;
    }
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(code);
});
