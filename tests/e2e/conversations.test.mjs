// Conversations in a live room, in Chromium against the real local service: Ada, Ben and Cole sit
// in Quiet Vale. Ada says a word to the room and Ben reads it in his conversation window; Ada
// writes Ben a first message, Ben accepts it and they write back and forth; Ben reloads and the
// thread is still there; Ben blocks Cole's request and nothing Cole says reaches him after that.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchPeopleBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");

async function until(read, check, label, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let seen;
  while (Date.now() < deadline) {
    seen = await read().catch(() => undefined);
    if (check(seen)) return seen;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`${label}: last saw ${JSON.stringify(seen)}`);
}

async function arriveSeated(person, service, name, seat) {
  await person.goto(`${service.url}/?diag`);
  await person.waitForSelector(".onboarding");
  const account = await activate(person, name);
  await person.goto(`${service.url}/?room=reading-room&diag`);
  await person.locator(`.slot[data-seat="${seat}"]`).click();
  await person.locator('.ask__choice[data-kind="here"]').click();
  await person.waitForSelector(`.seat--you[data-occupant="${account.id}"]`);
  return account;
}

// The window settles into its corner; the pointer leaving and coming back over it wakes it.
async function wake(person) {
  const lens = person.locator(".conversation-lens");
  await lens.waitFor({ state: "attached" });
  await until(() => lens.getAttribute("data-state"), (s) => s === "expanded", "the window is out");
  // Its frame, not its box on screen: the box is scaled while the window grows into place.
  const box = await lens.evaluate((element) => {
    const style = getComputedStyle(element);
    return { x: parseFloat(style.left), y: parseFloat(style.top), width: parseFloat(style.width),
             height: parseFloat(style.height) };
  });
  // While the room is still arriving (after a reload) the window may settle again once it woke:
  // like a person, move the pointer away and back until it stays awake.
  for (let attempt = 0; attempt < 20; ++attempt) {
    await person.mouse.move(1200, 80);
    await person.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await person.waitForTimeout(250);
    if (await lens.getAttribute("data-settled") === null) return;
  }
  assert.fail(`the window did not wake: ${await lens.getAttribute("data-settled")}`);
}

async function send(person, text) {
  const input = person.locator(".conversation-composer__input");
  await input.fill(text);
  await input.press("Enter");
}

const feedTexts = (person) => person.locator(".conversation-feed__text").allTextContents();
const threadTexts = (person) => person.locator(".conversation-direct__copy p").allTextContents();

describe("conversations in a live room", () => {
  let service, browser, ada, ben, cole, adaAccount, benAccount, coleAccount;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchPeopleBrowser();
    ada = await browser.newPerson();
    ben = await browser.newPerson();
    cole = await browser.newPerson();
    adaAccount = await arriveSeated(ada, service, "Ada", "tl3");
    benAccount = await arriveSeated(ben, service, "Ben", "tr3");
    coleAccount = await arriveSeated(cole, service, "Cole", "tl2");
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("Ada says a word to the room and Ben reads it, as text", async () => {
    await wake(ada);
    assert.equal(await ada.locator(".conversation-lens__title-text").textContent(), "Quiet Vale");
    await send(ada, "Good morning, <b>room</b> & <script>all</script>");
    await until(() => ada.locator(".conversation-composer__input").inputValue(), (v) => v === "",
                "Ada's words came back and the composer emptied");
    const said = "Good morning, <b>room</b> & <script>all</script>";
    await until(() => feedTexts(ben), (t) => t?.includes(said), "Ben's feed has Ada's words");
    assert.equal(await ben.locator(".conversation-feed__text b, .conversation-lens script").count(), 0);
    await wake(ben);
    await screenshot(ben, "conversations-room-feed");

    // Turned off from the window, back on from the top bar's button.
    const toggle = ben.locator('.icon-btn[aria-controls="conversation-lens"]');
    assert.equal(await toggle.getAttribute("aria-label"), "Turn conversations off");
    await ben.locator(".conversation-lens__minimize").click();
    await until(() => ben.locator(".conversation-lens").getAttribute("data-state"), (s) => s === "hidden",
                "the window is gone");
    assert.equal(await toggle.getAttribute("aria-label"), "Turn conversations on");
    await toggle.click();
    await until(() => ben.locator(".conversation-lens").getAttribute("data-state"), (s) => s === "expanded",
                "the window is back");
    assert.equal(await ben.locator(".conversation-lens").getAttribute("data-settled"), null);
    assert.equal(await toggle.getAttribute("aria-expanded"), "true");
    assert.ok((await feedTexts(ben)).includes(said), "the words are still there");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });

  test("Ada writes Ben a first message; Ben accepts it and they talk; after a reload the thread is there", async () => {
    await wake(ada);
    await ada.getByRole("button", { name: "Write to someone in the room" }).click();
    await ada.locator(`.conversation-chooser__person[data-person-id="${benAccount.id}"]`).click();
    assert.equal(await ada.locator(".conversation-lens__title-text").textContent(), "Ben");
    await send(ada, "Hello Ben, reading anything good?");
    await ada.locator(".conversation-direct__waiting").waitFor();
    assert.equal(await ada.locator(".conversation-direct__waiting").textContent(), "Waiting for Ben to accept.");
    await screenshot(ada, "conversations-first-message-waiting");

    await wake(ben);
    const fromAda = ben.locator(`.conversation-rail__destination--person[data-contact-id="${adaAccount.id}"]`);
    await fromAda.waitFor({ timeout: 20000 });
    await fromAda.click();
    await ben.locator(".conversation-request").waitFor();
    assert.equal(await ben.locator(".conversation-request__where").textContent(), "You met in Quiet Vale");
    await ben.getByRole("button", { name: "Show message" }).click();
    assert.equal(await ben.locator(".conversation-request__text").textContent(), "Hello Ben, reading anything good?");
    await screenshot(ben, "conversations-request");
    await ben.getByRole("button", { name: "Accept" }).click();
    await until(() => ben.locator(".conversation-lens").getAttribute("data-context"), (c) => c === "direct",
                "Ben's request became a conversation");
    await send(ben, "Middlemarch, slowly. You?");
    await until(() => threadTexts(ben), (t) => t?.includes("Middlemarch, slowly. You?"), "Ben's reply is shown");

    await until(() => threadTexts(ada), (t) => t?.includes("Middlemarch, slowly. You?"), "Ada reads Ben's reply");
    await send(ada, "Short stories this week.");
    await until(() => threadTexts(ben), (t) => t?.includes("Short stories this week."), "Ben reads Ada's answer");
    await screenshot(ada, "conversations-thread-ada");

    await ben.reload();
    await ben.waitForSelector(`.seat--you[data-occupant="${benAccount.id}"]`, { timeout: 20000 });
    await wake(ben);
    const again = ben.locator(`.conversation-rail__destination--person[data-contact-id="${adaAccount.id}"]`);
    await again.waitFor({ timeout: 20000 });
    await again.click();
    await until(() => threadTexts(ben), (t) => JSON.stringify(t) === JSON.stringify([
      "Hello Ben, reading anything good?", "Middlemarch, slowly. You?", "Short stories this week."]),
                "the whole thread after the reload");
    await screenshot(ben, "conversations-thread-after-reload");
    assert.deepEqual(ada.problems, []);
    assert.deepEqual(ben.problems, []);
  });

  test("Ben blocks Cole's request; nothing Cole says reaches him afterwards", async () => {
    await wake(cole);
    await cole.getByRole("button", { name: "Write to someone in the room" }).click();
    await cole.locator(`.conversation-chooser__person[data-person-id="${benAccount.id}"]`).click();
    await send(cole, "hey <img src=x onerror=alert(1)>");
    await cole.locator(".conversation-direct__waiting").waitFor();

    await wake(ben);
    const fromCole = ben.locator(`.conversation-rail__destination--person[data-contact-id="${coleAccount.id}"]`);
    await fromCole.waitFor({ timeout: 20000 });
    await fromCole.click();
    await ben.getByRole("button", { name: "Show message" }).click();
    assert.equal(await ben.locator(".conversation-request__text").textContent(), "hey <img src=x onerror=alert(1)>");
    assert.equal(await ben.locator(".conversation-request img").count(), 0);
    await ben.getByRole("button", { name: "Block" }).click();
    await until(() => fromCole.count(), (n) => n === 0, "Cole's request is gone from Ben's rail");

    // Cole speaks to the room: Ada hears it, Ben does not.
    await wake(ada);
    await ada.locator(".conversation-rail__destination--room").click();
    await ben.locator(".conversation-rail__destination--room").click();
    await wake(cole);
    await cole.locator(".conversation-rail__destination--room").click();
    await send(cole, "Is anyone else here?");
    await until(() => feedTexts(ada), (t) => t?.includes("Is anyone else here?"), "Ada hears Cole");
    await ben.waitForTimeout(1500);
    assert.ok(!(await feedTexts(ben)).includes("Is anyone else here?"), "Ben never hears Cole");
    assert.equal(await ben.locator(`.conversation-rail__destination--person[data-contact-id="${coleAccount.id}"]`).count(), 0);
    await screenshot(ben, "conversations-after-block");
    assert.deepEqual(ben.problems, []);
    assert.deepEqual(cole.problems, []);
  });
});
