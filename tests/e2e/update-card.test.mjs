// The browser build's update card against the real local service: when the service starts
// requiring a newer version, the room window says so and the card offers the refresh, which
// cannot be put off; once the requirement is lifted the refresh brings the person back in.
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

test("a required version shows the refresh card, and refreshing brings the person back", async () => {
  await page.goto(service.url);
  await page.waitForSelector(".onboarding");
  await activate(page, "Ada");
  await page.reload();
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
