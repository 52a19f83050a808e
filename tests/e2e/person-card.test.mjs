// People in a room, seen and greeted, in Chromium against the real local service: Ben's card of
// Ada shows her name, her flag and her local time; Ada greets Ben and the gesture reaches him,
// and a second greeting inside the cooldown is refused; Ada's word to the room is Ben's speech
// bubble, which opens the room conversation at her message. Names, places and messages reach the
// page as text.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchPeopleBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");
const adaName = "Ada <b>Lovelace</b>";
const adaCity = "Porto <i>Ribeira</i>";
const said = "hello <b>all</b> & <script>alert(1)</script>";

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

// The short local time a card shows for a zone ("7:05pm").
function localTime(zone, at) {
  const text = new Intl.DateTimeFormat("en-US", { timeZone: zone, hour: "numeric", minute: "2-digit" }).format(at);
  return text.toLowerCase().replace(/[\s.\u202f]/g, "");
}

// Through onboarding's account into the room, then into a seat with an activity.
async function arriveAndSit(person, service, name, profile, seat, kind, query = "") {
  await person.goto(`${service.url}/?diag`);
  await person.waitForSelector(".onboarding");
  const account = await activate(person, name, profile);
  await person.goto(`${service.url}/?room=reading-room&diag${query}`);
  await person.waitForSelector(`.slot[data-seat="${seat}"]:not([hidden])`);
  await person.locator(`.slot[data-seat="${seat}"]`).click();
  await person.locator(`.ask__choice[data-kind="${kind}"]`).click();
  if (kind !== "here") await person.getByRole("button", { name: "Sit" }).click();
  await person.waitForSelector(`.seat--you[data-occupant="${account.id}"]`);
  return account;
}

describe("the person card, gestures, speech and Lately between two people", () => {
  let service, browser, ada, ben, adaAccount, benAccount;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchPeopleBrowser();
    ada = await browser.newPerson({ timezoneId: "Asia/Tokyo" });
    ben = await browser.newPerson({ timezoneId: "Europe/Lisbon" });
    benAccount = await arriveAndSit(ben, service, "Ben", { city: "Lisbon", country: "pt" }, "tr3", "here");
    // Ada says hi to the room as her seat is confirmed.
    adaAccount = await arriveAndSit(ada, service, adaName, { city: adaCity, country: "jp" }, "tl3", "read", "&sayhi");
    await disc(ben, adaAccount.id).waitFor();
    await disc(ada, benAccount.id).waitFor();
    await ben.waitForTimeout(5500);  // Ada's portrait has faded in
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("Ben's card of Ada shows her name, flag and local time, as text", async () => {
    await disc(ben, adaAccount.id).hover();
    const card = ben.locator(".card");
    await until(() => card.getAttribute("hidden"), null, "the card opens on hover");
    assert.equal(await card.locator(".card__name").textContent(), adaName, "the name is text, not markup");
    assert.equal(await card.locator(".card__name b").count(), 0);
    assert.match(await card.locator(".card__flag").getAttribute("src"), /\/flags\/jp\.svg$/);
    assert.equal(await card.locator(".card__flag").getAttribute("title"), "From Japan");
    const where = await card.locator(".card__where").textContent();
    const now = Date.now();
    assert.ok([localTime("Asia/Tokyo", now), localTime("Asia/Tokyo", now - 60000)]
                .some((time) => where === `${adaCity} · ${time}`), `where line: ${where}`);
    assert.equal(await card.locator(".card__where i").count(), 0);
    assert.equal(await card.locator(".card__gesture").count(), 3, "seated: three gestures to send");
    await ben.waitForTimeout(300);
    await screenshot(ben, "person-card-ben-sees-ada");
  });

  test("Ada greets Ben, the gesture reaches him, and a second greeting is refused", async () => {
    await ben.mouse.move(5, 5);
    await disc(ada, benAccount.id).click();
    const card = ada.locator(".card");
    await until(() => card.getAttribute("hidden"), null, "Ada's card of Ben is open");
    const hello = card.getByRole("button", { name: "say hi", exact: true });
    await hello.click();
    // The flight ends over Ben's head as a mark with Ada's name.
    const mark = ben.locator(".mark:not(.mark--flying)", { hasText: adaName });
    await until(() => mark.count(), (n) => n >= 1, "Ben sees Ada's greeting land", 10000);
    assert.equal(await mark.first().locator(".mark__from").textContent(), adaName);
    await ben.waitForTimeout(1600);  // the mark has faded in
    await screenshot(ben, "person-card-greeting-reaches-ben");

    await until(() => card.getAttribute("hidden"), "", "Ada's card closes once the greeting went");
    await disc(ada, benAccount.id).click();
    await until(() => card.getAttribute("hidden"), null, "Ada opens Ben's card again");
    const spent = card.locator(".card__gesture").first();
    assert.equal(await spent.getAttribute("aria-disabled"), "true");
    assert.match(await spent.getAttribute("aria-label"), /^say hi, ready in \d+s$/);
    await spent.click({ force: true });  // a person can still press it
    await ada.waitForTimeout(300);
    assert.match(await spent.getAttribute("aria-label"), /^say hi, ready in \d+s$/, "not sending again");
    await spent.hover();
    assert.match(await card.locator(".card__where").textContent(), /^Ready in \d+s$/);
    await screenshot(ada, "person-card-greeting-cooling-down");
    await ada.mouse.click(5, 700);  // outside: the pinned card closes
    await until(() => card.getAttribute("hidden"), "", "a click outside closes the card");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });

  test("Ada's word to the room is Ben's speech bubble", async () => {
    // The conversation window settles into its corner; the pointer over it wakes it.
    const lens = ada.locator(".conversation-lens");
    await until(() => lens.getAttribute("data-state"), "expanded", "Ada's conversation window is out");
    const box = await lens.boundingBox();
    await ada.mouse.move(1200, 80);
    await ada.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await until(() => lens.getAttribute("data-settled"), null, "the window woke");
    const input = ada.locator(".conversation-composer__input");
    await input.waitFor();
    await input.fill(said);
    await input.press("Enter");
    const bubble = ben.locator(".room-message .room-message__copy");
    await until(() => bubble.textContent(), said, "Ben sees Ada's bubble");
    assert.equal(await ben.locator(".room-message script, .room-message b").count(), 0);
    assert.equal(await ben.locator(".room-message").getAttribute("aria-label"), `${adaName} said: ${said}. Open in Lately.`);
    await screenshot(ben, "person-card-speech-bubble");
  });

  test("Ben opens the bubble: the room conversation shows Ada's message", async () => {
    await ben.locator(".room-message").focus();
    await ben.keyboard.press("Enter");  // a bubble opens the room conversation at its message
    const lens = ben.locator(".conversation-lens");
    await until(() => lens.getAttribute("data-state"), "expanded", "Ben's conversation window is out");
    assert.equal(await ben.locator(".conversation-lens__title-text").textContent(), "Quiet Vale");
    await until(() => ben.locator(".conversation-feed__text").allTextContents(), (texts) => texts?.includes(said),
                "the room conversation has Ada's words");
    assert.equal(await lens.locator("script, b").count(), 0);
    await screenshot(ben, "person-card-bubble-opens-the-room");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });
});
