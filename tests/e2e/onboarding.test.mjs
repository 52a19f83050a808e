// Onboarding in Chromium against the real local service: a fresh browser sees the welcome, gives a
// name, keeps its initials, says where it joins from and arrives in the lobby; a profile that
// cannot be stored says so and keeps what was typed; after a reload the account goes straight to
// the lobby with the profile the service stored.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");

describe("onboarding against the local service", () => {
  let service, browser, page;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchBrowser();
    page = await browser.newPage();
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("a fresh browser goes from the welcome to the lobby", async () => {
    await page.goto(`${service.url}/`);
    await page.waitForSelector(".onboarding.onboarding--welcoming");
    assert.equal(await page.locator(".onboarding-welcome").textContent(), "Welcome.");
    await page.waitForSelector(".onboarding.onboarding--arrived", { timeout: 5000 });
    assert.equal(await page.locator(".onboarding__progress-label").textContent(), "1 of 3");

    await page.locator(".onboarding-person--heron .onboarding-person__avatar").hover();
    const card = page.locator("#onboarding-person-heron");
    await card.waitFor({ state: "visible" });
    assert.equal(await card.locator(".onboarding-person__activity").textContent(), "Reading The Odyssey");
    await page.locator(".onboarding-name__input").fill("  Ada   Quill ");
    await screenshot(page, "onboarding-name");

    await page.keyboard.press("Enter");
    await page.waitForSelector(".onboarding--photo");
    assert.equal(await page.locator(".onboarding__avatar").textContent(), "AQ");
    await screenshot(page, "onboarding-photo");
    await page.getByRole("button", { name: "Continue with initials" }).click();

    await page.waitForSelector(".onboarding--place");
    await page.getByLabel("Current city or region").fill("Lyon");
    await page.getByLabel("Country you’re from").selectOption("fr");
    await screenshot(page, "onboarding-place");

    // The first try cannot reach the service: the message shows and nothing typed is lost.
    await page.route("**/v1/me/profile", (route) => route.fulfill({ status: 503, body: "{}" }));
    await page.getByLabel("Current city or region").press("Enter");
    const error = page.locator(".onboarding-place__error");
    await page.waitForFunction(() => document.querySelector(".onboarding-place__error")?.textContent !== "");
    assert.equal(await error.textContent(),
                 "We could not finish your profile. Check your connection and try again.");
    assert.equal(await page.getByLabel("Current city or region").inputValue(), "Lyon");
    assert.equal(await page.locator(".onboarding-place__enter").isEnabled(), true);
    await page.unroute("**/v1/me/profile");

    await page.locator(".onboarding-place__enter").click();
    await page.waitForSelector(".lobby .lobby__heading", { timeout: 20000 });
    assert.equal(await page.locator(".onboarding").count(), 0, "onboarding is gone");
    await screenshot(page, "onboarding-lobby");
  });

  test("after a reload the account starts in the lobby with the stored profile", async () => {
    await page.reload();
    await page.waitForSelector(".lobby .lobby__heading", { timeout: 20000 });
    assert.equal(await page.locator(".onboarding").count(), 0);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quor.identity") ?? "null"));
    assert.ok(stored, "the identity is saved");
    assert.equal(stored.name, "Ada Quill");
    assert.equal(stored.place, "Lyon");
    assert.equal(stored.origin, "fr");
    assert.equal(stored.onboarded, true);
  });
});
