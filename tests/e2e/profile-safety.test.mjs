// Profiles and safety in Chromium against the real local service, for two people in their own
// browser contexts: Ada opens settings from her chip, renames herself and adds an https link (a
// plain http one is refused with its sentence); in the room, Ben opens Ada's public profile from
// her card and sees both, reports her, and blocks her, after which she is gone from his room and
// listed in his settings, also after a reload.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchPeopleBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");
const disc = (page, id) => page.locator(`.seat[data-occupant="${id}"]`);

async function until(read, accept, label, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let seen;
  while (Date.now() < deadline) {
    seen = await read().catch(() => undefined);
    if (typeof accept === "function" ? accept(seen) : seen === accept) return seen;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`${label}: saw ${JSON.stringify(seen)}`);
}

// A person who has been through onboarding, in the lobby.
async function arrive(page, service, name) {
  await page.goto(`${service.url}/`);
  await page.waitForSelector(".onboarding");
  const account = await activate(page, name);
  await page.goto(`${service.url}/?lobby`);
  await page.waitForSelector(".lobby .lobby__heading", { timeout: 20000 });
  await page.waitForSelector(".profile-chip");
  return account;
}

async function sit(page, service, seat) {
  await page.goto(`${service.url}/?room=reading-room`);
  await page.waitForSelector(`.slot[data-seat="${seat}"]:not([hidden])`);
  await page.locator(`.slot[data-seat="${seat}"]`).click();
  await page.locator('.ask__choice[data-kind="here"]').click();
  await page.waitForSelector(".seat--you");
}

// Ben's card of Ada, opened by a click on her portrait.
async function openCard(page, id) {
  await disc(page, id).click();
  const card = page.locator(".card");
  await until(() => card.getAttribute("hidden"), null, "the card opens");
  return card;
}

describe("profiles and safety against the local service", () => {
  let service, browser, ada, ben, adaAccount, benAccount;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchPeopleBrowser();
    ada = await browser.newPerson();
    ben = await browser.newPerson();
    adaAccount = await arrive(ada, service, "Ada");
    benAccount = await arrive(ben, service, "Ben");
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("Ada renames herself and adds an https link from the settings panel", async () => {
    const page = ada;
    const chip = page.locator(".profile-chip");
    assert.equal(await chip.getAttribute("aria-label"), "Open settings for Ada");
    await chip.click();
    const panel = page.getByRole("dialog", { name: "Settings" });
    await panel.waitFor();
    assert.equal(await panel.locator(".profile-panel__name").textContent(), "Ada");
    await screenshot(page, "profile-safety-settings");

    await panel.getByRole("button", { name: "Your profile" }).click();
    await panel.locator(".profile-links__add-link").waitFor();
    await panel.getByLabel("Display name").fill("  Ada   Quill ");
    await panel.getByLabel("Where you are now").fill("Lyon");

    await panel.locator(".profile-links__add-link").click();
    await panel.getByRole("button", { name: "Website" }).click();
    const link = panel.getByLabel("Public profile or website URL");
    await link.fill("http://ada.example/notes");
    await link.press("Enter");
    assert.equal(await panel.locator(".profile-links__error").textContent(),
                 "Use a full public HTTPS link without a login, query, or fragment.");
    await link.fill("https://ada.example/notes");
    await link.press("Enter");
    await panel.locator(".profile-links__pill-label", { hasText: "ada.example" }).waitFor();
    assert.equal(await panel.locator(".profile-links__input").inputValue(), "", "the composer is open again, empty");
    await screenshot(page, "profile-safety-editor");

    await panel.getByRole("button", { name: "Save changes" }).click();
    await panel.locator(".profile-panel__name", { hasText: "Ada Quill" }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator(".profile-chip__name").textContent(), "Ada Quill");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quor.identity")));
    assert.equal(stored.name, "Ada Quill");
    assert.equal(stored.place, "Lyon");
    await page.keyboard.press("Escape");
    assert.equal(await panel.isVisible(), false);
    assert.deepEqual(page.problems, []);
  });

  test("in the room, Ben opens Ada's public profile from her card and sees her name and link", async () => {
    await sit(ada, service, "tl3");
    await sit(ben, service, "tr3");
    await disc(ben, adaAccount.id).waitFor();
    await ben.waitForTimeout(5500);  // Ada's portrait has faded in
    const card = await openCard(ben, adaAccount.id);
    await card.locator(".card__profile").click();
    const pane = ben.getByRole("dialog", { name: "Profile" });
    await pane.locator(".public-profile__name").waitFor();
    assert.equal(await pane.locator(".public-profile__name").textContent(), "Ada Quill");
    assert.equal(await pane.locator(".public-profile__location").textContent(), "Lyon");
    assert.equal(await pane.locator(".public-profile__link").getAttribute("aria-label"), "Open ada.example on Website");
    await screenshot(ben, "profile-safety-ben-sees-ada");
    await ben.keyboard.press("Escape");
    await until(() => pane.count(), 0, "Escape closes the profile");
  });

  test("Ben reports Ada from her card", async () => {
    const card = await openCard(ben, adaAccount.id);
    await card.getByRole("button", { name: "More actions" }).click();
    await card.getByRole("menuitem", { name: "Report…" }).click();
    const dialog = ben.getByRole("dialog", { name: "Report Ada Quill" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Report only" }).click();
    assert.equal(await dialog.locator(".safety-dialog__status").textContent(), "Choose a reason for the report.");
    await dialog.getByLabel("Spam").check();
    await dialog.getByLabel("Optional report note").fill("Posting the same link again and again");
    await screenshot(ben, "profile-safety-report");
    await dialog.getByRole("button", { name: "Report only" }).click();
    await until(() => dialog.count(), 0, "the report dialog closes once sent");
    const reports = (await service.admin("reports")).trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
    assert.equal(reports.length, 1);
    assert.equal(reports[0].reporterId, benAccount.id);
    assert.equal(reports[0].targetId, adaAccount.id);
    assert.equal(reports[0].category, "Spam");
    assert.equal(reports[0].blocked, false);
    assert.ok(await disc(ben, adaAccount.id).isVisible(), "a report alone keeps her in the room");
  });

  test("Ben blocks Ada: she leaves his room at once and stays in his blocked list after a reload", async () => {
    const card = await openCard(ben, adaAccount.id);
    await card.getByRole("button", { name: "More actions" }).click();
    await card.getByRole("menuitem", { name: "Block for me…" }).click();
    const dialog = ben.getByRole("dialog", { name: "Block Ada Quill" });
    await dialog.getByRole("button", { name: "Block", exact: true }).click();
    await until(() => dialog.count(), 0, "the block dialog closes");
    await until(() => disc(ben, adaAccount.id).count(), 0, "Ada is gone from Ben's room at once");
    await screenshot(ben, "profile-safety-blocked-room");

    await ben.reload();
    await ben.waitForSelector(".profile-chip");
    await ben.locator(".profile-chip").click();
    const panel = ben.getByRole("dialog", { name: "Settings" });
    await panel.getByRole("button", { name: "Privacy & safety" }).click();
    await panel.getByRole("button", { name: "Blocked people" }).click();
    await panel.locator(".profile-panel__blocked-person", { hasText: "Ada Quill" }).waitFor();
    await screenshot(ben, "profile-safety-blocked-list");
    assert.equal(await disc(ben, adaAccount.id).count(), 0, "after the reload she is still not shown");
    assert.deepEqual(ben.problems, []);
  });
});
