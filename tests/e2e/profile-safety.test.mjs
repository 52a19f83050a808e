// The settings panel and public profiles in Chromium against the real local service, for two
// people in their own browser profiles: Ada opens settings from her chip, renames herself and adds
// an https link (a plain http one is refused with its sentence), and the service keeps both; Ben's
// view of Ada's public profile shows them. Ben's blocked list in his own settings starts empty.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");

// A person who has been through onboarding: their own browser profile, signed in and named.
async function person(browser, service, name) {
  const page = await browser.newPage();
  await page.goto(`${service.url}/`);
  await page.waitForSelector(".onboarding");
  const { id } = await activate(page, name);
  await page.goto(`${service.url}/?lobby`);
  await page.waitForSelector(".lobby .lobby__heading", { timeout: 20000 });
  await page.waitForSelector(".profile-chip");
  return { page, id };
}

describe("settings and public profiles against the local service", () => {
  let service, ada, ben, adaBrowser, benBrowser;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    // Two people, two browser profiles: each has its own key and so its own account.
    adaBrowser = await launchBrowser();
    benBrowser = await launchBrowser();
    ada = await person(adaBrowser, service, "Ada");
    ben = await person(benBrowser, service, "Ben");
  });

  after(async () => {
    await adaBrowser?.close();
    await benBrowser?.close();
    await service?.close();
  });

  test("Ada renames herself and adds an https link from the settings panel", async () => {
    const page = ada.page;
    const chip = page.locator(".profile-chip");
    assert.equal(await chip.getAttribute("aria-label"), "Open settings for Ada");
    await chip.click();
    const panel = page.getByRole("dialog", { name: "Settings" });
    await panel.waitFor();
    assert.equal(await panel.locator(".profile-panel__name").textContent(), "Ada");
    await screenshot(page, "profile-safety-settings");

    await panel.getByRole("button", { name: "Your profile" }).click();
    await panel.locator(".profile-links__add-link").waitFor();
    const name = panel.getByLabel("Display name");
    await name.fill("  Ada   Quill ");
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
    assert.deepEqual(page.problems, []);
  });

  test("Ben sees Ada's new name and link on her public profile", async () => {
    const profile = await ben.page.evaluate(async (adaId) => {
      // Ben's own session, made with his browser's key as the page does.
      const open = () => new Promise((resolve, reject) => {
        const request = indexedDB.open("lanternby-browser-auth");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const read = request.result.transaction("installations").objectStore("installations").get("ed25519-v1");
          read.onsuccess = () => { request.result.close(); resolve(read.result); };
          read.onerror = () => reject(read.error);
        };
      });
      const pair = await open();
      const b64 = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)))
        .replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
      const post = async (path, body) => (await fetch(path, {
        method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body ?? {}) })).json();
      const challenge = await post("/v1/auth/challenge");
      const signed = await crypto.subtle.sign(
        "Ed25519", pair.privateKey,
        new TextEncoder().encode(`lanternby-auth-v1:${challenge.challengeId}:${challenge.challenge}`));
      const session = await post("/v1/auth/session", {
        challengeId: challenge.challengeId,
        publicKey: b64(await crypto.subtle.exportKey("raw", pair.publicKey)),
        signature: b64(signed) });
      const answer = await fetch(`/v1/profiles/${adaId}`, { headers: { authorization: `Bearer ${session.accessToken}` } });
      return answer.json();
    }, ada.id);
    assert.equal(profile.profile.name, "Ada Quill");
    assert.equal(profile.profile.city, "Lyon");
    assert.deepEqual(profile.profile.links.map((l) => [l.provider, l.url]), [["website", "https://ada.example/notes"]]);
  });

  test("Ben's blocked list starts empty and Escape walks back out of settings", async () => {
    const page = ben.page;
    await page.locator(".profile-chip").click();
    const panel = page.getByRole("dialog", { name: "Settings" });
    await panel.getByRole("button", { name: "Privacy & safety" }).click();
    await panel.getByRole("button", { name: "Blocked people" }).click();
    await panel.locator(".profile-panel__empty", { hasText: "Nobody is blocked." }).waitFor();
    await screenshot(page, "profile-safety-blocked");
    await page.keyboard.press("Escape");
    assert.equal(await panel.getAttribute("data-view"), "privacy");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    assert.equal(await panel.isVisible(), false);
    assert.deepEqual(page.problems, []);
  });
});
