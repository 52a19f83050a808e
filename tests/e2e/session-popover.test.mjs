// The session popover in Chromium against the real local service: Ada sits reading, opens her
// session from the chip, switches to work and says what she is working on, then steps away; Ben,
// in his own browser profile, sees her portrait change to working and then to away; she comes back.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchPeopleBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");
const workGlyph = "M5 5.9h14v9.2H5z";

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

async function arrive(person, service, name) {
  await person.goto(`${service.url}/?diag`);
  await person.waitForSelector(".onboarding");
  const account = await activate(person, name);
  await person.goto(`${service.url}/?room=reading-room&diag`);
  return account;
}

describe("the session popover", () => {
  let service, browser, ada, ben;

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

  test("Ada changes her activity in the popover and steps away; Ben sees both", async () => {
    const adaAccount = await arrive(ada, service, "Ada");
    await arrive(ben, service, "Ben");

    await ada.locator('.slot[data-seat="tl3"]:not([hidden])').click();
    await ada.locator('.ask__choice[data-kind="read"]').click();
    await ada.locator(".ask__field").fill("Middlemarch");
    await ada.getByRole("button", { name: "Sit" }).click();
    const chip = ada.locator(".session-chip");
    await until(() => chip.getAttribute("aria-label"), "Read: Reading Middlemarch; open your session", "the chip");
    await disc(ben, adaAccount.id).waitFor();

    // The chip opens "Your session"; Work has no plan yet, so its first field takes the focus.
    await chip.click();
    const popover = ada.getByRole("dialog", { name: "Your session" });
    await popover.waitFor();
    await ada.getByRole("button", { name: "Switch to Work — No plan yet" }).click();
    await until(() => ada.evaluate(() => document.activeElement?.className), "intention-entry__input",
                "the plan's first field has the focus");
    await ada.keyboard.type("working on the lecture notes");
    await ada.keyboard.press("Enter");
    await until(() => chip.getAttribute("aria-label"), "Work: the lecture notes; open your session", "the chip");

    // A step under it; what was typed stays text.
    await popover.getByRole("button", { name: "Add something to do within the lecture notes" }).click();
    await ada.keyboard.type("<b>chapter</b> two");
    await ada.keyboard.press("Enter");
    await until(() => chip.getAttribute("aria-label"), "Work: <b>chapter</b> two; open your session",
                "the step is the current thing");
    assert.equal(await ada.locator("#session-popover b").count(), 0, "typed text is never markup");

    await until(() => disc(ben, adaAccount.id).locator(".seat__glyph path").first().getAttribute("d"), workGlyph,
                "Ben sees Ada working");
    await ada.waitForTimeout(400);
    await screenshot(ada, "session-popover-ada");

    // Away, from the presence menu.
    await popover.getByRole("button", { name: "You are here; change your presence" }).click();
    await ada.getByRole("menuitemradio", { name: "Away" }).click();
    await ada.getByRole("dialog", { name: "Currently away" }).waitFor();
    assert.equal(await popover.isVisible(), false, "going away closes the popover");
    await until(() => ada.evaluate(() => document.activeElement?.textContent), "I’m back", "the way back has the focus");
    await until(() => disc(ben, adaAccount.id).getAttribute("aria-label"), "View Ada, currently away",
                "Ben sees Ada away");
    assert.ok(await disc(ben, adaAccount.id).evaluate((node) => node.classList.contains("seat--away")));
    await screenshot(ada, "session-away-ada");
    await screenshot(ben, "session-away-ben");

    await ada.getByRole("button", { name: "I’m back" }).click();
    await until(() => disc(ben, adaAccount.id).getAttribute("aria-label"), "View Ada", "Ben sees Ada back");
    assert.equal(await ada.locator(".session-away").isVisible(), false);
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });

  test("Ben sits down to work with a plan: its first step is what everyone sees", async () => {
    await ben.locator('.slot[data-seat="tr3"]:not([hidden])').click();
    await ben.locator('.ask__choice[data-kind="work"]').click();
    const intention = ben.getByRole("textbox", { name: "What are you working on?" });
    await intention.waitFor();
    await until(() => intention.evaluate((node) => node === document.activeElement), true, "the intention has the focus");
    await ben.keyboard.type("the essay");
    await ben.getByRole("button", { name: "Add something to do" }).click();
    await ben.keyboard.type("outline");
    await ben.keyboard.press("Enter");  // the next step, not the sit
    await ben.keyboard.type("first draft");
    await screenshot(ben, "seat-question-plan-ben");
    await ben.getByRole("button", { name: "Sit" }).click();
    await until(() => ben.locator(".session-chip").getAttribute("aria-label"), "Work: outline; open your session",
                "Ben's session shows his first step");
    // From the keyboard: the focus goes into the popover, to the current activity.
    await ben.locator(".session-chip").focus();
    await ben.keyboard.press("Enter");
    await until(() => ben.evaluate(() => document.activeElement?.getAttribute("aria-label")),
                "Work, your current activity", "the focus is in the popover");
    assert.deepEqual(await ben.locator("#session-popover .intention-step__input").evaluateAll(
                         (inputs) => inputs.map((input) => input.value)), ["outline", "first draft"]);
    assert.deepEqual(ben.problems, []);
  });
});
