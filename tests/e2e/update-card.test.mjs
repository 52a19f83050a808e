// The browser build's update card against the real local service: a newly deployed build (the
// service's web build record bumped) is offered as "Refresh now" to a page in a room, while a page
// in the lobby reloads by itself, once. When the service starts requiring a newer version, the
// room window says so and the card offers the refresh, which cannot be put off; once the
// requirement is lifted the refresh brings the person back in.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

let service, browser, page;

before(async () => {
  service = new Service({ web: join(repoRoot, "build/web/dist") });
  await service.start();
  browser = await launchBrowser();
  page = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await service?.close();
});

// A wake of the window (it gains focus) makes the card look at once.
const wake = (target) => target.evaluate(() => window.dispatchEvent(new Event("focus")));

test("a new build is offered in a room and reloads a page in the lobby once", async () => {
  await page.goto(service.url);
  await page.waitForSelector(".onboarding");
  await activate(page, "Ben");
  const inRoom = await browser.newPage();
  await inRoom.goto(`${service.url}/?room=reading-room`);
  await inRoom.waitForSelector("#plate", { timeout: 20000 });
  await page.goto(`${service.url}/?lobby`);
  await page.waitForSelector(".lobby .lobby__heading");
  await page.evaluate(() => { window.beforeTheUpdate = true; });

  await service.admin("web-build", "bump");
  const reloaded = page.waitForEvent("load", { timeout: 20000 });
  await wake(page);
  await reloaded;
  assert.equal(await page.evaluate(() => window.beforeTheUpdate), undefined, "the lobby page reloaded");
  await page.waitForSelector(".lobby .lobby__heading");

  await wake(inRoom);
  const card = inRoom.getByRole("region", { name: "Lanternby update" });
  await card.waitFor({ state: "visible", timeout: 20000 });
  assert.equal(await card.locator(".update-card__copy").textContent(),
    "Refresh when you’re ready. You’ll return to your place automatically.");
  assert.deepEqual(await card.locator("button").allTextContents(), ["Later", "Refresh now"]);
  await screenshot(inRoom, "update-card-in-room");

  // The page that reloaded is still running the old build (this test serves one build): it does
  // not reload again and again.
  await page.evaluate(() => { window.afterTheReload = true; });
  await page.waitForTimeout(2100);
  await wake(page);
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => window.afterTheReload), true, "no second reload");
  assert.deepEqual(inRoom.problems, []);
  await inRoom.close();
  await service.admin("web-build", "clear");
});

test("a required version shows the refresh card, and refreshing brings the person back", async () => {
  await page.goto(`${service.url}/?lobby`);
  await page.waitForSelector(".lobby .lobby__heading");
  assert.equal(await page.locator(".update-card").isHidden(), true, "no card while nothing is new");

  await service.admin("minimum-version", "9.9.9");
  await page.reload();
  const card = page.getByRole("region", { name: "Lanternby update" });
  await card.waitFor({ state: "visible", timeout: 20000 });
  assert.equal(await card.locator(".update-card__title").textContent(), "An update is ready");
  assert.equal(await card.locator(".update-card__copy").textContent(),
    "Refresh to use Lanternby 9.9.9 or newer. You’ll return to your place automatically.");
  assert.deepEqual(await card.locator("button").allTextContents(), ["Refresh now"]);
  assert.equal(await card.getAttribute("aria-live"), "polite");
  await page.getByText("Refresh required").waitFor();
  await screenshot(page, "update-card-required");

  await service.admin("minimum-version", "--clear");
  await Promise.all([page.waitForEvent("load"), card.getByRole("button", { name: "Refresh now" }).click()]);
  await page.waitForSelector(".lobby .lobby__heading", { timeout: 20000 });
  assert.equal(await page.locator(".update-card").isHidden(), true);
  assert.deepEqual(page.problems, []);
});
