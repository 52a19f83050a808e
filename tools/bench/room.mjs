// A full room, in headless Chromium against a fresh local service: the service's scripted occupants
// take all but two seats (they leave two for people), and two people in their own browser contexts
// take those:
//   (a) delta to DOM: for each room change the service sends (sat, left, moved, updated, activity,
//       presence, ...), the time the page spends in the socket's message handler, which runs the
//       C++ handler and leaves the DOM updated when it returns (median and p99);
//   (b) DOM writes per second in a room where nothing changes: every mutation record (attributes,
//       styles, nodes, text), counted only in the quiet stretches that begin 5.5 s after the last
//       room change (the longest fade is 5 s) and end at the next one.
// Usage: node tools/bench/room.mjs [--seconds 20]
import { join } from "node:path";

import { activate } from "../../tests/e2e/support/accounts.mjs";
import { launchPeopleBrowser } from "../../tests/e2e/support/browser.mjs";
import { repoRoot } from "../../tests/e2e/support/server.mjs";
import { Service } from "../../tests/e2e/support/service.mjs";

const secondsFlag = process.argv.indexOf("--seconds");
const seconds = secondsFlag > 0 ? Number(process.argv[secondsFlag + 1]) : 30;
if (!Number.isFinite(seconds) || seconds <= 0) {
  console.error("bench room: --seconds takes a positive number");
  process.exit(2);
}
const seatCount = 18;  // the seats of "reading-room"

// Installed before the page's own scripts: times every message handler run and counts mutations.
function instrument() {
  // What changes the room (the gestures and messages people send too).
  const roomChanges = new Set(["sat", "left", "moved", "updated", "you-sat", "you-moved", "activity", "presence",
                               "watching", "hidden-seats", "welcome", "reacted", "room-message", "doorway"]);
  const onmessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
  const bench = (window.__roomBench = { deltas: [], changeTimes: [], mutationTimes: [] });
  Object.defineProperty(WebSocket.prototype, "onmessage", {
    get() { return onmessage.get.call(this); },
    set(handler) {
      if (typeof handler !== "function") return onmessage.set.call(this, handler);
      onmessage.set.call(this, function (event) {
        let type = "";
        try { type = JSON.parse(event.data).t || ""; } catch {}
        const started = performance.now();
        handler.call(this, event);
        const ended = performance.now();
        if (roomChanges.has(type)) {
          bench.deltas.push({ type, ms: ended - started });
          bench.changeTimes.push(ended);
        }
      });
    },
  });
  // Where each write landed: the nearest element with a class, by its first class.
  const where = (node) => {
    for (let at = node; at; at = at.parentNode) if (at.classList && at.classList.length) return at.classList[0];
    return node.nodeName.toLowerCase();
  };
  new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) bench.mutationTimes.push([now, 1, where(record.target)]);
  })
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

const service = new Service({ web: join(repoRoot, "build/web/dist") });
await service.start();
const browser = await launchPeopleBrowser();
const bots = [];
const botCount = seatCount - 2;

// Signs in a new person and seats them in the place, "just here".
async function seat(page, place) {
  await page.goto(`${service.url}/?room=${place}`);
  await page.waitForFunction((n) => document.querySelectorAll(".seat").length >= n, botCount, { timeout: 180000 });
  await page.waitForSelector(".slot:not([hidden])");
  await page.locator(".slot:not([hidden])").first().click();
  await page.locator('.ask__choice[data-kind="here"]').click();
  await page.waitForSelector(".seat--you");
}

try {
  const page = await browser.newPerson();
  const other = await browser.newPerson();
  await page.addInitScript(instrument);
  for (const [person, name] of [[page, "Bench"], [other, "Other"]]) {
    await person.goto(service.url);
    await person.waitForSelector(".onboarding");
    await activate(person, name);
  }

  // (b) first: every seat taken, by occupants at their ordinary pace.
  bots.push(service.bots("reading-room", botCount, 1));
  await seat(page, "reading-room");
  await seat(other, "reading-room");
  await page.waitForFunction((n) => document.querySelectorAll(".seat").length >= n, seatCount, { timeout: 30000 });
  await page.waitForTimeout(6000);  // the last fade-in has ended
  const window_ = Math.max(seconds, 30) * 1000;
  const still = await page.evaluate(async (ms) => {
    const bench = window.__roomBench;
    const from = performance.now();
    await new Promise((done) => setTimeout(done, ms));
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));  // records delivered
    const to = performance.now();
    const settle = 5500;
    // The quiet stretches: from 5.5 s after a change (or the start) to the next change (or the end).
    const changes = bench.changeTimes.filter((t) => t > from - settle && t < to);
    let quietFrom = from, quietMs = 0, writes = 0;
    const stretches = [];
    for (const t of [...changes, to]) {
      if (t > quietFrom) stretches.push([quietFrom, t]);
      quietFrom = Math.max(quietFrom, t + settle);
    }
    const sources = {};
    for (const [a, b] of stretches) {
      quietMs += b - a;
      for (const [t, n, place] of bench.mutationTimes) {
        if (t < a || t >= b) continue;
        writes += n;
        sources[place] = (sources[place] || 0) + n;
      }
    }
    return { quietMs, writes, sources, changes: changes.length, seats: document.querySelectorAll(".seat").length };
  }, window_);
  console.log(`still room (${still.seats} of ${seatCount} seats taken): ${still.writes} DOM writes in ` +
              `${(still.quietMs / 1000).toFixed(1)} s without a room change ` +
              `(${(still.writes / Math.max(still.quietMs / 1000, 0.001)).toFixed(2)} per second; ` +
              `${still.changes} changes in the ${window_ / 1000} s window)` +
              (still.writes ? `; written in: ${Object.entries(still.sources).sort((x, y) => y[1] - x[1])
                                 .map(([k, n]) => `${k} ${n}`).join(", ")}` : ""));
  await bots.pop().stop();

  // (a) the same room, busy: each occupant acts every 5 to 12 s and stays for minutes.
  bots.push(service.bots("reading-room-2", botCount, 10));
  await seat(page, "reading-room-2");
  await seat(other, "reading-room-2");
  await page.evaluate(() => { window.__roomBench.deltas = []; });
  await page.waitForTimeout(seconds * 1000);
  const deltas = await page.evaluate(() => window.__roomBench.deltas);
  const times = deltas.map((d) => d.ms).sort((a, b) => a - b);
  const kinds = {};
  for (const d of deltas) kinds[d.type] = (kinds[d.type] || 0) + 1;
  if (!times.length) {
    console.log("delta to DOM: no room change arrived in the window");
  } else {
    console.log(`delta to DOM with every seat taken, ${times.length} changes over ${seconds} s ` +
                `(${Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(", ")}): median ` +
                `${percentile(times, 0.5).toFixed(3)} ms, p99 ${percentile(times, 0.99).toFixed(3)} ms, ` +
                `max ${times[times.length - 1].toFixed(3)} ms`);
  }
} finally {
  for (const running of bots) await running.stop();
  await browser.close();
  await service.close();
}
