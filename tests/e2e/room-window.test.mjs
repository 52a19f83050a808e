// The room window's start sequence, the lobby and the pill in Chromium against the real local
// service: an active account starts in the lobby with live counts that follow a bot, keys and
// wheel move the focus, entering a place shows its room and leaving it the lobby, a place that is gone starts in the
// lobby, an unreachable service and a suspension end on their screens, and the pill shows the
// count of the remembered place.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { activate } from "./support/accounts.mjs";
import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const dist = join(repoRoot, "build/web/dist");
const places = ["reading-room", "reading-room-2", "reading-room-3"];
const countLine = /^(Quiet for now|1 person here|\d+ people here|Full for now)$/;

const countOf = (page, place) => page.locator(`.portal[data-place-id="${place}"] .portal__count`).textContent();
const activePlace = (page) => page.locator(".portal--active").getAttribute("data-place-id");

async function waitForText(page, read, expected, label, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let seen;
  while (Date.now() < deadline) {
    seen = await read().catch(() => undefined);
    if (expected instanceof RegExp ? expected.test(seen ?? "") : seen === expected) return seen;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`${label}: waited for ${expected}, saw ${JSON.stringify(seen)}`);
}

describe("room window against the local service", () => {
  let service, browser, page, account;
  const logs = [];

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist });
    await service.start();
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("console", (message) => logs.push(message.text()));
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("an active account starts in the lobby with every place and its live count", async () => {
    await page.goto(`${service.url}/?diag`);
    await page.waitForSelector(".onboarding");  // a new key: onboarding comes first
    account = await activate(page, "Ada");
    assert.equal(account.status, "active");

    await page.reload();
    await page.waitForSelector(".lobby .lobby__heading");
    assert.equal(await page.locator(".lobby__heading").textContent(), "Places");
    for (const place of places) await waitForText(page, () => countOf(page, place), countLine, `${place} is live`);
    assert.equal(await page.locator(".lobby").getAttribute("data-place-count"), "3");
    assert.equal(await activePlace(page), "reading-room");
    assert.equal(await page.locator(".presence-recovery").getAttribute("hidden"), "", "no recovery text while live");
    await page.waitForTimeout(500);  // the arriving glow settles
    await screenshot(page, "lobby");
    assert.deepEqual(page.problems, []);
  });

  test("a bot's arrival changes the count on screen", async () => {
    const before = await countOf(page, "reading-room-3");
    assert.equal(before, "Quiet for now");
    const bots = service.bots("reading-room-3", 1, 50);
    try {
      await waitForText(page, () => countOf(page, "reading-room-3"), "1 person here", "the bot sits");
    } finally {
      await bots.stop();
    }
    await waitForText(page, () => countOf(page, "reading-room-3"), "Quiet for now", "the bot stood up");
  });

  test("keys and wheel move the focus; entering a place shows its room, leaving it the lobby", async () => {
    await page.locator(".lobby").focus().catch(() => {});
    await page.keyboard.press("ArrowRight");
    await waitForText(page, () => activePlace(page), "reading-room-2", "ArrowRight");
    await page.waitForTimeout(600);
    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, 120);
    await waitForText(page, () => activePlace(page), "reading-room-3", "wheel");
    await page.waitForTimeout(600);
    await page.keyboard.press("ArrowLeft");
    await waitForText(page, () => activePlace(page), "reading-room-2", "ArrowLeft");
    await page.waitForTimeout(600);

    logs.length = 0;
    await page.locator('.portal[data-place-id="reading-room-2"]').click();
    await page.waitForSelector("#plate");
    await page.waitForSelector(".slot:not([hidden])");
    assert.ok(logs.includes("lanternby: entering reading-room-2"));
    assert.equal(await page.locator(".lobby").count(), 0, "the lobby went once the room was in");

    await page.getByRole("button", { name: "Leave the room" }).click();
    await page.locator(".confirm__go").click();
    await page.locator(".confirm__stay").click();  // "Just go"
    await page.waitForSelector(".lobby");
    await waitForText(page, () => countOf(page, "reading-room"), countLine, "the lobby is live again");
  });

  test("a remembered place is entered at start; one that no longer exists starts in the lobby", async () => {
    logs.length = 0;
    await page.evaluate(() => localStorage.setItem("quor.lastRoom", "reading-room-3"));
    await page.reload();
    await waitForText(page, async () => logs.find((line) => line.startsWith("lanternby: entering")),
                      "lanternby: entering reading-room-3", "the remembered place");

    logs.length = 0;
    await page.evaluate(() => localStorage.setItem("quor.lastRoom", "the-old-annex"));
    await page.reload();
    await page.waitForSelector(".lobby");
    await waitForText(page, () => countOf(page, "reading-room"), countLine, "lobby live");
    assert.equal(logs.find((line) => line.startsWith("lanternby: entering")), undefined);
  });

  test("an unreachable service shows “Can’t reach Lanternby”; Try again works once it is back", async () => {
    await page.route("**/v1/auth/**", (route) => route.abort("connectionrefused"));
    try {
      await page.reload();
      await page.waitForSelector(".account-terminal");
      assert.equal(await page.locator(".account-terminal__title").textContent(), "Can’t reach Lanternby");
      assert.equal(await page.locator(".account-terminal__text").textContent(), "Check your connection, then try again.");
      await screenshot(page, "cant-reach");
    } finally {
      await page.unroute("**/v1/auth/**");
    }
    await page.getByRole("button", { name: "Try again" }).click();
    await page.waitForSelector(".lobby");
  });

  test("the pill shows the count of the remembered place", async () => {
    // The pill is a page of its own; this tab becomes the pill window for a while.
    await page.setViewportSize({ width: 232, height: 46 });
    await page.goto(`${service.url}/mini.html`);
    await page.evaluate(() => localStorage.setItem("quor.lastRoom", "reading-room-2"));
    const bots = service.bots("reading-room-2", 2, 50);
    try {
      await page.reload();
      await waitForText(page, () => page.locator(".pill__here").textContent(), "2 here", "the pill counts the bots");
      assert.equal(await page.locator(".pill__mine").textContent(), "not sitting");
      await screenshot(page, "pill");
    } finally {
      await bots.stop();
    }
    await waitForText(page, () => page.locator(".pill__here").textContent(), "0 here", "they stood up");
    assert.deepEqual(page.problems, []);
    await page.evaluate(() => localStorage.removeItem("quor.lastRoom"));
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${service.url}/?diag`);
  });

  test("a suspended account shows “Access suspended” with the local end time", async () => {
    const until = "2031-05-06T07:08:00.000Z";
    await service.admin("suspend", account.id, "--until", until, "--reference", "R-204");
    await page.reload();
    await page.waitForSelector(".account-terminal");
    assert.equal(await page.locator(".account-terminal__title").textContent(), "Access suspended");
    const local = await page.evaluate((instant) => new Intl.DateTimeFormat(undefined, {
      year: "numeric", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" }).format(new Date(instant)), until);
    assert.equal(await page.locator(".account-terminal__text").textContent(),
                 `This browser identity is suspended until ${local}. Reference: R-204.`);
    const buttons = await page.locator(".account-terminal__action").allTextContents();
    assert.deepEqual(buttons, ["Check again", "Open Discord"]);
    await screenshot(page, "suspended");
    assert.deepEqual(page.problems, []);
  });
});
