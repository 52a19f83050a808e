// The client core's real WebAssembly build in Chromium against the real local service: two
// browsers (two keys, two people) sign in with Web Crypto Ed25519, finish onboarding with a name,
// one sits in the reading room and the other sees it; then the service restarts and both come
// back live with the seat kept. The page is tests/e2e/core (built into build/web/core-test).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launchBrowser } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const moduleDir = join(repoRoot, "build/web/core-test");

async function attribute(page, name) {
  return page.evaluate((attributeName) => document.documentElement.getAttribute(attributeName), name);
}

// Waits until every attribute matches (a string for equality, a RegExp, or a predicate).
async function waitFor(page, expected, { timeout = 30000, label = "" } = {}) {
  const deadline = Date.now() + timeout;
  let seen = {};
  while (Date.now() < deadline) {
    seen = {};
    let all = true;
    for (const [name, want] of Object.entries(expected)) {
      const value = await attribute(page, name);
      seen[name] = value;
      const ok = want instanceof RegExp ? want.test(value ?? "") : typeof want === "function" ? want(value) : value === want;
      if (!ok) all = false;
    }
    if ((await attribute(page, "data-core"))?.startsWith("failed")) break;
    if (all) return seen;
    await new Promise((done) => setTimeout(done, 100));
  }
  seen["data-core"] = await attribute(page, "data-core");
  assert.fail(`${label}: waited for ${JSON.stringify(expected, (k, v) => (v instanceof RegExp ? String(v) : v))}, ` +
              `saw ${JSON.stringify(seen)}`);
}

const occupantsInclude = (entry) => (value) => (value ?? "").split(",").includes(entry);

describe("client core against the local service", () => {
  let service, ada, bea, adaPage, beaPage;

  before(async () => {
    assert.ok(existsSync(join(moduleDir, "core-test.js")), "build/web/core-test was not built");
    service = new Service({ web: moduleDir });
    await service.start();
    ada = await launchBrowser();  // two browsers: two key databases, two people
    bea = await launchBrowser();
    adaPage = await ada.newPage();
    beaPage = await bea.newPage();
  });

  after(async () => {
    await ada?.close();
    await bea?.close();
    await service?.close();
  });

  test("two people sign in with their browser keys and finish onboarding; one sits, the other sees it", async () => {
    await beaPage.goto(`${service.url}/index.html?name=Bea&room=reading-room`);
    await waitFor(beaPage, { "data-core": "running", "data-account": "active", "data-phase": "live" }, { label: "Bea" });
    assert.equal(await attribute(beaPage, "data-occupants"), "", "the room starts empty");

    await adaPage.goto(`${service.url}/index.html?name=Ada&room=reading-room&seat=tl3`);
    await waitFor(adaPage, { "data-core": "running", "data-account": "active", "data-phase": "live", "data-seat": "tl3" },
                  { label: "Ada" });
    await waitFor(beaPage, { "data-occupants": occupantsInclude("Ada@tl3") }, { label: "Bea sees Ada sit" });
    assert.equal(await attribute(beaPage, "data-seat"), "", "Bea stands at the door");

    const stored = await adaPage.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open("lanternby-browser-auth", 1);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const read = open.result.transaction("installations").objectStore("installations").get("ed25519-v1");
        read.onsuccess = () => resolve({ algorithm: read.result?.privateKey?.algorithm?.name,
                                         extractable: read.result?.privateKey?.extractable });
      };
    }));
    assert.deepEqual(stored, { algorithm: "Ed25519", extractable: false }, "the key is the browser's own, kept in IndexedDB");
    assert.deepEqual(adaPage.problems, []);
    assert.deepEqual(beaPage.problems, []);
  });

  test("after the service restarts both come back live and the seat is kept", async () => {
    await service.stop();
    await waitFor(beaPage, { "data-phase": /^(stale|reconnecting|unavailable)$/ }, { timeout: 15000, label: "Bea notices" });
    await service.start();  // the same port and data: tokens and accounts survive

    for (const [page, label] of [[adaPage, "Ada"], [beaPage, "Bea"]])
      await waitFor(page, { "data-phase": "live", "data-connections": (n) => Number(n) >= 2 }, { label: `${label} back` });
    await waitFor(adaPage, { "data-seat": "tl3", "data-occupants": occupantsInclude("Ada@tl3") }, { label: "Ada reseated" });
    await waitFor(beaPage, { "data-occupants": occupantsInclude("Ada@tl3") }, { label: "Bea sees Ada again" });
    assert.equal(await attribute(adaPage, "data-account"), "active");
  });
});
