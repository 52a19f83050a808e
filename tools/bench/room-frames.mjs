// The seated room's cost per frame, in headless Chromium (SwiftShader) against a fresh local
// service: with every layer of the picture on (the lake, the ambient layer) and with the plain
// plate (reduced motion turns both off). For each, over a window of --seconds (default 10):
// the main thread's busy time per second (Chromium's own TaskDuration), the time spent in
// animation-frame callbacks per frame (median, p95), and how many pictures each layer drew per
// second. The host's web process while its window is hidden is not measured here (see the note).
import { join } from "node:path";

import { activate } from "../../tests/e2e/support/accounts.mjs";
import { launchPeopleBrowser } from "../../tests/e2e/support/browser.mjs";
import { repoRoot } from "../../tests/e2e/support/server.mjs";
import { Service } from "../../tests/e2e/support/service.mjs";

const secondsFlag = process.argv.indexOf("--seconds");
const seconds = secondsFlag > 0 ? Number(process.argv[secondsFlag + 1]) : 10;
if (!Number.isFinite(seconds) || seconds <= 0) {
  console.error("bench-room-frames: --seconds takes a positive number");
  process.exit(2);
}

// Counts, inside the page, the work of every animation frame and every picture drawn.
function instrument() {
  window.__bench = { frames: [], lake: 0, points: 0 };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const start = performance.now();
    try { callback(time); } finally { window.__bench.frames.push(performance.now() - start); }
  });
  const draw = WebGLRenderingContext.prototype.drawArrays;
  WebGLRenderingContext.prototype.drawArrays = function (...args) {
    if (this.canvas.id === "environment") window.__bench.lake += 1;
    return draw.apply(this, args);
  };
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    if (this.canvas.classList.contains("points")) window.__bench.points += 1;
    return clear.apply(this, args);
  };
}

const percentile = (values, p) => {
  if (!values.length) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};

async function measure(page, label) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  await page.evaluate(() => { window.__bench.frames = []; window.__bench.lake = 0; window.__bench.points = 0; });
  const before = await busy();
  await page.waitForTimeout(seconds * 1000);
  const after = await busy();
  const sample = await page.evaluate(() => window.__bench);
  console.log(`${label}: main thread ${(((after - before) / seconds) * 1000).toFixed(1)} ms/s busy; ` +
              `frame callbacks median ${percentile(sample.frames, 0.5).toFixed(3)} ms, ` +
              `p95 ${percentile(sample.frames, 0.95).toFixed(3)} ms over ${sample.frames.length} frames; ` +
              `lake ${(sample.lake / seconds).toFixed(1)}/s, points ${(sample.points / seconds).toFixed(1)}/s`);
  await cdp.detach();
}

const service = new Service({ web: join(repoRoot, "build/web/dist") });
await service.start();
const browser = await launchPeopleBrowser();
try {
  const page = await browser.newPerson();
  await page.addInitScript(instrument);
  await page.goto(`${service.url}/`);
  await page.waitForSelector(".onboarding");
  await activate(page, "Bench");
  await page.goto(`${service.url}/`);
  await page.waitForSelector(".lobby .portal--active");
  await page.locator('.portal[data-place-id="reading-room"]').click();
  await page.waitForSelector('.slot[data-seat="tl3"]:not([hidden])', { timeout: 20000 });
  await page.locator('.slot[data-seat="tl3"]').click();
  await page.locator('.ask__choice[data-kind="read"]').click();
  await page.getByRole("button", { name: "Sit" }).click();
  await page.waitForSelector(".seat--you");
  await page.waitForSelector("#environment.environment--visible", { timeout: 20000 });
  await page.waitForTimeout(2000);
  await measure(page, "every layer");

  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.reload();
  await page.waitForSelector(".seat--you, .slot:not([hidden])", { timeout: 20000 });
  await page.waitForTimeout(2000);
  await measure(page, "plain plate ");
} finally {
  await browser.close();
  await service.close();
}
