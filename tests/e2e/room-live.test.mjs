// Two people in one room, live, in Chromium against the real local service: Ada enters Quiet Vale
// from the lobby, answers the seat questions and sits; Ben, in his own browser profile, sees her
// portrait on that seat and sits too; the service restarts and both are back in their seats
// without touching anything; Ada leaves through the confirmation and Ben sees her seat empty.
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

async function until(read, expected, label, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let seen;
  while (Date.now() < deadline) {
    seen = await read().catch(() => undefined);
    if (seen === expected) return seen;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`${label}: waited for ${JSON.stringify(expected)}, saw ${JSON.stringify(seen)}`);
}

// A new browser profile through onboarding's account, then to the page given.
async function arrive(person, service, name, path) {
  await person.goto(`${service.url}/?diag`);
  await person.waitForSelector(".onboarding");
  const account = await activate(person, name);
  await person.goto(`${service.url}${path}`);
  return account;
}

describe("two people in a live room", () => {
  let service, browser, ada, ben, adaAccount, benAccount;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchPeopleBrowser();
    ada = await browser.newPerson();
    ben = await browser.newPerson();
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("Ada enters Quiet Vale, answers the seat questions and sits; Ben sees her there", async () => {
    adaAccount = await arrive(ada, service, "Ada", "/?diag");
    await ada.waitForSelector(".lobby");
    await ada.locator('.portal[data-place-id="reading-room"]').click();
    await ada.waitForSelector('.slot[data-seat="tl3"]:not([hidden])');

    benAccount = await arrive(ben, service, "Ben", "/?room=reading-room&diag");
    await ben.waitForSelector('.slot[data-seat="tl3"]:not([hidden])');

    await ada.locator('.slot[data-seat="tl3"]').click();
    await ada.waitForSelector(".ask__question");
    assert.equal(await ada.locator(".ask__question").textContent(), "What are you here to do?");
    await ada.locator('.ask__choice[data-kind="read"]').click();
    assert.equal(await ada.locator(".ask__question").textContent(), "What are you reading? (optional)");
    await ada.locator(".ask__field").fill("Middlemarch");
    await screenshot(ada, "room-live-seat-question");
    await ada.getByRole("button", { name: "Sit" }).click();

    await ada.waitForSelector(`.seat--you[data-occupant="${adaAccount.id}"]`);
    assert.equal(await disc(ada, adaAccount.id).getAttribute("data-seat"), "tl3");
    assert.equal(await ada.locator(".slot:not([hidden])").count(), 0, "seated: no empty-seat targets");

    await disc(ben, adaAccount.id).waitFor();
    assert.equal(await disc(ben, adaAccount.id).getAttribute("data-seat"), "tl3");
    assert.equal(await disc(ben, adaAccount.id).getAttribute("aria-label"), "View Ada");
    await until(() => ben.locator('.slot[data-seat="tl3"]').getAttribute("hidden"), "", "Ben's tl3 target is gone");

    // Ben takes a seat of his own, just being there.
    await ben.locator('.slot[data-seat="tr3"]').click();
    await ben.locator('.ask__choice[data-kind="here"]').click();
    await ben.waitForSelector(`.seat--you[data-occupant="${benAccount.id}"]`);
    await disc(ada, benAccount.id).waitFor();
    assert.equal(await disc(ada, benAccount.id).getAttribute("data-seat"), "tr3");

    await ada.waitForTimeout(5500);  // Ben's portrait has faded in
    await screenshot(ada, "room-live-ada");
    await screenshot(ben, "room-live-ben");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });

  test("after the service restarts both are back in their seats without touching anything", async () => {
    await service.stop();
    await service.start();  // the same port and data
    for (const [page, who, seat] of [[ada, adaAccount, "tl3"], [ada, benAccount, "tr3"], [ben, benAccount, "tr3"],
                                     [ben, adaAccount, "tl3"]]) {
      await until(() => disc(page, who.id).getAttribute("data-seat"), seat, `${seat} after the restart`, 30000);
    }
    await until(() => ada.locator(".presence-recovery").getAttribute("hidden"), "", "Ada's room is live again", 30000);
    await until(() => ben.locator(".presence-recovery").getAttribute("hidden"), "", "Ben's room is live again", 30000);
    assert.equal(await ada.locator(`.seat--you[data-occupant="${adaAccount.id}"]`).count(), 1);
    await screenshot(ben, "room-live-ben-after-restart");
  });

  test("Ada leaves through the confirmation; Ben sees her seat empty", async () => {
    await ada.getByRole("button", { name: "Leave the room" }).click();
    assert.equal(await ada.locator(".confirm .ask__question").textContent(), "Leave the room?");
    await ada.locator(".confirm__go").click();
    assert.equal(await ada.locator(".confirm .ask__question").textContent(), "Say bye first?");
    await ada.locator(".confirm__go").click();  // "Say bye"
    await ada.waitForSelector(".lobby", { timeout: 10000 });

    await until(() => disc(ben, adaAccount.id).count(), 0, "Ada's portrait has gone from Ben's room");
    await until(() => ben.locator('.slot[data-seat="tl3"]').count(), 1, "the seat is there");
    assert.equal(await disc(ben, benAccount.id).count(), 1, "Ben is still seated");
    await screenshot(ben, "room-live-ben-after-leave");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });
});
