// The room picture in motion, in Chromium (SwiftShader) against the real local service: the
// active portal's live porthole answers the pointer with parallax, a lost WebGL context comes
// back to the same picture, the crossing's half-way frame; in the seated room the lake and the
// lamps move and nothing else does, two people's windows show the lake at the same phase, a lost
// context comes back, and with reduced motion the picture is still. One service, one browser.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchPeopleBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");

// The pixels of a region as the page shows them: a screenshot, decoded by the page itself.
async function regionPixels(page, { x, y, width, height }) {
  const png = await page.screenshot({ clip: { x, y, width, height } });
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data);
  }, png.toString("base64"));
}

// The middle of the active disc, away from its rim.
async function discPixels(page) {
  const box = await page.locator(".portal--active .portal__disc").boundingBox();
  return regionPixels(page, { x: box.x + box.width * 0.2, y: box.y + box.height * 0.2, width: box.width * 0.6,
                              height: box.height * 0.6 });
}

// How many pixels differ by more than a flicker would make them.
function changed(a, b, threshold = 28) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    const d = Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    if (d > threshold) count += 1;
  }
  return count;
}

const brightness = (pixels) => {
  let sum = 0;
  for (let i = 0; i < pixels.length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
  return sum / (pixels.length / 4) / 3;
};


// The plate's lamps (x, y, r as a fraction of the plate width) and the lake's rectangle, as the
// room's data places them.
const lamps = [[0.4984, 0.415, 0.07], [0.4969, 0.5175, 0.075], [0.4984, 0.635, 0.08], [0.2031, 0.37, 0.062],
               [0.7469, 0.38, 0.062], [0.0422, 0.5125, 0.03], [0.9984, 0.5475, 0.028], [0.1031, 0.71, 0.058],
               [0.9172, 0.7925, 0.026]];
const lake = [0.40625, 0.27875, 0.596875, 0.34375];

// Only the picture: the people, the bars and the panels are hidden while frames are compared.
async function showPictureOnly(page) {
  return page.addStyleTag({ content: `body * { visibility: hidden !important; transition: none !important; }
    #plate, #vignette, #top-scrim, #environment, .ambient, .ambient * { visibility: visible !important; }` });
}

// Two screenshots compared in the page: how many pixels changed in the lake, around the lamps
// (their glows and rising motes), and anywhere else below the window wall, where nothing moves.
async function compareFrames(page, first, second, threshold = 4) {
  return page.evaluate(async ({ a, b, lamps, lake, threshold }) => {
    const decode = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [one, two] = [await decode(a), await decode(b)];
    const plate = document.getElementById("plate").getBoundingClientRect();
    const counts = { lake: 0, lamps: 0, stray: 0, strayAt: null };
    for (let y = 0; y < one.height; y++) {
      for (let x = 0; x < one.width; x++) {
        const i = (y * one.width + x) * 4;
        const d = Math.abs(one.data[i] - two.data[i]) + Math.abs(one.data[i + 1] - two.data[i + 1]) +
                  Math.abs(one.data[i + 2] - two.data[i + 2]);
        if (d <= threshold) continue;
        const u = (x - plate.left) / plate.width, v = (y - plate.top) / plate.height;
        if (u >= lake[0] && u <= lake[2] && v >= lake[1] && v <= lake[3]) { counts.lake++; continue; }
        const nearLamp = lamps.some(([lx, ly, r]) => {
          const R = r * plate.width, dx = (u - lx) * plate.width, dy = (v - ly) * plate.height;
          return Math.abs(dx) <= 1.5 * R + 4 && dy >= -1.95 * R - 4 && dy <= R + 4;
        });
        if (nearLamp) { counts.lamps++; continue; }
        if (v < 0.47) continue;  // the sky, the stars, the village lights and the foliage
        counts.stray++;
        counts.strayAt ??= [x, y];
      }
    }
    return counts;
  }, { a: first.toString("base64"), b: second.toString("base64"), lamps, lake, threshold });
}

// The mean difference of the lake between two screenshots of it.
async function lakeDifference(page, first, second) {
  return page.evaluate(async ({ a, b }) => {
    const decode = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const [one, two] = [await decode(a), await decode(b)];
    let sum = 0;
    for (let i = 0; i < one.length; i += 4)
      sum += Math.abs(one[i] - two[i]) + Math.abs(one[i + 1] - two[i + 1]) + Math.abs(one[i + 2] - two[i + 2]);
    return sum / (one.length / 4);
  }, { a: first.toString("base64"), b: second.toString("base64") });
}

async function lakeClip(page) {
  const plate = await page.locator("#plate").boundingBox();
  return { x: plate.x + lake[0] * plate.width, y: plate.y + lake[1] * plate.height,
           width: (lake[2] - lake[0]) * plate.width, height: (lake[3] - lake[1]) * plate.height };
}

// Enters the place from the lobby and takes the seat, reading.
async function sitDown(person, seat) {
  await person.waitForSelector(".lobby .portal--active");
  await person.locator('.portal[data-place-id="reading-room"]').click();
  await takeSeat(person, seat);
}

// In the room (back in it after a reload): sits down unless the seat was kept.
async function ensureSeated(person, seat) {
  await person.waitForSelector(`.seat--you, .slot[data-seat="${seat}"]:not([hidden])`, { timeout: 20000 });
  if (await person.locator(".seat--you").count() === 0) await takeSeat(person, seat);
}

async function takeSeat(person, seat) {
  await person.waitForSelector(`.slot[data-seat="${seat}"]:not([hidden])`, { timeout: 20000 });
  await person.locator(`.slot[data-seat="${seat}"]`).click();
  await person.waitForSelector(".ask__question");
  await person.locator('.ask__choice[data-kind="read"]').click();
  await person.getByRole("button", { name: "Sit" }).click();
  await person.waitForSelector(".seat--you", { timeout: 20000 });
}

describe("the room picture in motion", () => {
  let service, browser, page, ben;
  const logs = [];

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchPeopleBrowser();
    page = await browser.newPerson();
    page.on("console", (message) => logs.push(message.text()));
    await page.goto(`${service.url}/?diag`);
    await page.waitForSelector(".onboarding");
    await activate(page, "Ada");
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  const settledDisc = () => discPixels(page);

  test("the active portal shows the room live and the pointer moves its parallax", async () => {
    await page.goto(`${service.url}/?diag`);
    await page.waitForSelector(".portal--active.portal--rendered", { timeout: 20000 });
    await page.waitForSelector(".porthole__canvas.porthole__canvas--visible");
    const disc = await page.locator(".portal--active .portal__disc").boundingBox();
    const centre = { x: disc.x + disc.width / 2, y: disc.y + disc.height / 2 };
    // Beside the disc, not on it, so the view answers with parallax and does not approach.
    await page.mouse.move(centre.x - disc.width * 0.9, centre.y);
    await page.waitForTimeout(1500);
    const left = await settledDisc();
    await page.waitForTimeout(300);
    const leftAgain = await settledDisc();
    await page.mouse.move(centre.x + disc.width * 0.9, centre.y);
    await page.waitForTimeout(1500);
    const right = await settledDisc();
    const flicker = changed(left, leftAgain), parallax = changed(left, right);
    assert.ok(brightness(left) > 20, `the porthole draws the room (mean ${brightness(left)})`);
    assert.ok(parallax > 200 && parallax > flicker * 5,
              `the picture moved with the pointer: ${parallax} pixels changed, ${flicker} from the lamps alone`);
    await screenshot(page, "room-picture-porthole");
    assert.deepEqual(page.problems, []);
    assert.ok(!logs.some((line) => line.startsWith("[porthole]")), logs.join("\n"));
  });

  test("a lost WebGL context leaves the still portal and a restored one draws the same room", async () => {
    const before = await settledDisc();
    await page.evaluate(() => {
      const gl = document.querySelector(".porthole__canvas").getContext("webgl");
      window.lanternbyLoseContext = gl.getExtension("WEBGL_lose_context");
      window.lanternbyLoseContext.loseContext();
    });
    await page.waitForSelector(".porthole__canvas:not(.porthole__canvas--visible)");
    await screenshot(page, "room-picture-porthole-lost");
    await page.evaluate(() => window.lanternbyLoseContext.restoreContext());
    await page.waitForSelector(".porthole__canvas.porthole__canvas--visible");
    await page.waitForTimeout(300);
    const after = await settledDisc();
    assert.ok(Math.abs(brightness(after) - brightness(before)) < 6,
              `the restored picture is the room again (${brightness(before)} → ${brightness(after)})`);
    assert.ok(changed(before, after, 60) < before.length / 4 / 10, "the same picture, give or take the lamps");
  });

  test("the crossing at half-way opens the aperture toward the vanishing point", async () => {
    await page.goto(`${service.url}/?diag&crossAt=0.5`);
    await page.waitForSelector(".portal--active.portal--rendered", { timeout: 20000 });
    await page.waitForSelector(".porthole__canvas.porthole__canvas--visible");
    const disc = await page.locator(".portal--active .portal__disc").boundingBox();
    await page.locator(".portal--active").click();
    await page.waitForSelector(".crossing__rim");
    await page.waitForTimeout(300);
    const clip = await page.locator(".porthole__canvas").evaluate((canvas) => canvas.style.clipPath);
    const radius = Number(/circle\(([\d.]+)px/.exec(clip)?.[1]);
    assert.ok(radius > disc.width, `the aperture has grown beyond the disc: ${clip}`);
    assert.equal(await page.locator(".porthole__glass").getAttribute("class"),
                 "porthole__glass porthole__glass--hidden", "the glass hands over");
    await screenshot(page, "room-picture-crossing");
    assert.deepEqual(page.problems, []);
  });
  test("in the seated room the lake and the lamps move and nothing else does", async () => {
    await page.goto(`${service.url}/?diag`);
    await sitDown(page, "tl3");
    await page.waitForSelector("#environment.environment--visible", { timeout: 20000 });
    await page.waitForSelector(".ambient .glow");
    await page.waitForTimeout(1500);  // the room has settled: the bars are in, the camera rests
    await screenshot(page, "room-picture-seated");
    const style = await showPictureOnly(page);
    const first = await page.screenshot();
    await page.waitForTimeout(700);
    const second = await page.screenshot();
    await style.evaluate((node) => node.remove());
    const counts = await compareFrames(page, first, second);
    assert.ok(counts.lake > 50, `the lake moves: ${JSON.stringify(counts)}`);
    assert.ok(counts.lamps > 50, `the lamps flicker: ${JSON.stringify(counts)}`);
    assert.ok(counts.stray <= 10, `nothing else moves: ${JSON.stringify(counts)}`);
    assert.deepEqual(page.problems, []);
    assert.ok(!logs.some((line) => line.startsWith("[environment]")), logs.join("\n"));
  });

  test("two people's windows of the place show the lake at the same phase", async () => {
    // The shimmer is the part that follows the room's clock (the video loops freely). Each page
    // records the phase it last gave the shader, with the wall-clock moment of that frame.
    const recordPhase = () => {
      const locate = WebGLRenderingContext.prototype.getUniformLocation;
      WebGLRenderingContext.prototype.getUniformLocation = function (program, name) {
        const location = locate.call(this, program, name);
        if (location) location.lanternbyName = name;
        return location;
      };
      const set = WebGLRenderingContext.prototype.uniform2f;
      WebGLRenderingContext.prototype.uniform2f = function (location, x, y) {
        if (location?.lanternbyName === "uPhaseB" && this.canvas.id === "environment")
          window.lanternbyPhase = { wallMs: performance.timeOrigin + performance.now(), y, pageMs: performance.now() };
        return set.call(this, location, x, y);
      };
    };
    await page.addInitScript(recordPhase);
    await page.goto(`${service.url}/?water=shader`);
    await ensureSeated(page, "tl3");
    await page.waitForSelector("#environment.environment--visible", { timeout: 20000 });
    await page.waitForTimeout(4000);  // Ben's page starts well after Ada's: their frame clocks differ
    ben = await browser.newPerson();
    await ben.addInitScript(recordPhase);
    await ben.goto(`${service.url}/?diag`);
    await ben.waitForSelector(".onboarding");
    await activate(ben, "Ben");
    await ben.goto(`${service.url}/?water=shader`);
    await sitDown(ben, "tr3");
    // Back in the room straight away, as after a reload: on SwiftShader the crossing keeps the main
    // thread so busy that the welcome it gathered is read late, which skews the clock offset.
    await ben.reload();
    await ensureSeated(ben, "tr3");
    await ben.waitForSelector("#environment.environment--visible", { timeout: 20000 });
    await ben.waitForTimeout(1000);
    const [ada, other] = await Promise.all([page.evaluate(() => window.lanternbyPhase),
                                            ben.evaluate(() => window.lanternbyPhase)]);
    assert.ok(ada && other, "both windows draw the shimmer");
    assert.ok(Math.abs(ada.pageMs - other.pageMs) > 3000, "the two pages' own clocks are seconds apart");
    // uPhaseB.y moves 0.72 / 9 of a cycle per second of room time.
    const rate = 0.72 / 9;
    const expected = ada.y + rate * (other.wallMs - ada.wallMs) / 1000;
    const offset = ((other.y - expected) % 1 + 1.5) % 1 - 0.5;
    // Each window knows the service's time to within how late it read the welcome; half a second
    // is a twentieth of a wave, while unsynchronised clocks would be seconds apart.
    assert.ok(Math.abs(offset / rate) < 0.5,
              `Ben's lake is at Ada's phase: off by ${(offset / rate).toFixed(3)} s of room time`);
    await screenshot(ben, "room-picture-second-window");
    assert.deepEqual(ben.problems, []);
  });

  test("a lost WebGL context leaves the plate and a restored one brings the lake back", async () => {
    await page.evaluate(() => {
      const canvas = document.getElementById("environment");
      window.lanternbyLake = canvas;
      window.lanternbyLakeLoss = canvas.getContext("webgl").getExtension("WEBGL_lose_context");
      window.lanternbyLakeLoss.loseContext();
    });
    await page.waitForFunction(() => !window.lanternbyLake.isConnected);
    await page.evaluate(() => window.lanternbyLakeLoss.restoreContext());
    await page.waitForSelector("#environment.environment--visible");
    await page.waitForTimeout(500);
    const first = await page.screenshot({ clip: await lakeClip(page) });
    await page.waitForTimeout(3000);
    const second = await page.screenshot({ clip: await lakeClip(page) });
    assert.ok(await lakeDifference(page, first, second) > 0.2, "the lake moves again");
    await screenshot(page, "room-picture-restored");
  });

  test("with reduced motion the picture is still", async () => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(`${service.url}/?diag`);
    await ensureSeated(page, "tl3");
    await page.waitForTimeout(2500);  // past the moment either would have started
    assert.equal(await page.locator("#environment").count(), 0);
    assert.equal(await page.locator(".ambient").count(), 0);
    const style = await showPictureOnly(page);
    const first = await page.screenshot();
    await page.waitForTimeout(800);
    const second = await page.screenshot();
    await style.evaluate((node) => node.remove());
    const counts = await compareFrames(page, first, second, 0);
    assert.deepEqual([counts.lake, counts.lamps, counts.stray], [0, 0, 0], JSON.stringify(counts));
    await screenshot(page, "room-picture-still");
    await page.emulateMedia({ reducedMotion: null });
  });
});
