// The room picture in motion, in Chromium (SwiftShader) against the real local service: the
// active portal's live porthole answers the pointer with parallax, a lost WebGL context comes
// back to the same picture, and the crossing's half-way frame; one service and one browser.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchBrowser, screenshot } from "./support/browser.mjs";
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

describe("the room picture in motion", () => {
  let service, browser, page;
  const logs = [];

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchBrowser();
    page = await browser.newPage();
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
});
