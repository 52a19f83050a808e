// The shared screen and the room's sound in Chromium against the real local service, run with the
// stand-in of the video service's player (the page's request for the player API is answered with
// the service's stand-in script; nothing reaches the video service). Ada sits in Quiet Vale, opens
// the screen, picks a catalogue video and it plays on the wall; Ben's window hears what she
// watches, and he tunes in from her card to within a second of her; her pause reaches his window;
// the sound panel changes the music's volume and a reload keeps it; the product events of all
// this reach the service by their names.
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

// The player API and the posters are the video service's: the API is answered with the service's
// stand-in, posters and title look-ups with nothing.
async function standInVideoService(page, service) {
  const standIn = await (await fetch(`${service.url}/v1/youtube-player/stand-in/iframe_api.js`)).text();
  await page.route("https://www.youtube.com/iframe_api", (route) =>
    route.fulfill({ contentType: "text/javascript", body: standIn }));
  await page.route("https://i.ytimg.com/**", (route) => route.fulfill({ status: 404, body: "" }));
  await page.route("https://www.youtube.com/oembed**", (route) => route.fulfill({ status: 404, body: "" }));
}

// Presence frames this page's client received, by type.
function watchFrames(page) {
  const frames = [];
  page.on("websocket", (socket) => socket.on("framereceived", ({ payload }) => {
    try { frames.push(JSON.parse(payload)); } catch {}
  }));
  return frames;
}

async function arrive(person, service, name) {
  await person.goto(`${service.url}/?diag`);
  await person.waitForSelector(".onboarding");
  const account = await activate(person, name);
  await person.goto(`${service.url}/?room=reading-room&diag`);
  return account;
}

async function sit(person, seat) {
  await person.waitForSelector(`.slot[data-seat="${seat}"]:not([hidden])`);
  await person.locator(`.slot[data-seat="${seat}"]`).click();
  await person.locator('.ask__choice[data-kind="here"]').click();
  await person.waitForSelector(".seat--you");
}

describe("the shared screen and the room's sound", () => {
  let service, browser, ada, ben, benFrames;

  before(async () => {
    assert.ok(existsSync(join(dist, "lanternby.wasm")), "build/web/dist was not built");
    service = new Service({ web: dist, args: ["--video-player-stand-in"] });
    await service.start();
    browser = await launchPeopleBrowser();
    ada = await browser.newPerson();
    ben = await browser.newPerson();
    await standInVideoService(ada, service);
    await standInVideoService(ben, service);
    benFrames = watchFrames(ben);
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test("Ada picks a video, it plays on the wall and the room hears what she watches", async () => {
    const adaAccount = await arrive(ada, service, "Ada");
    await arrive(ben, service, "Ben");
    await sit(ada, "tl3");
    await sit(ben, "tr3");

    const trigger = ada.locator(".immersive-screen-trigger");
    assert.equal(await trigger.getAttribute("aria-label"), "Open media screen");
    await trigger.click();
    const panel = ada.getByRole("dialog", { name: "Screen" });
    await panel.waitFor();
    await panel.getByRole("tab", { name: "Nature" }).click();
    await panel.getByRole("button", { name: "Play Forest rain on the room screen" }).click();

    // The stand-in plays its clip in the screen on the rear wall.
    const state = await until(() => ada.locator("#stage").getAttribute("data-immersive-screen"),
                              (s) => s === "live" || s === "error", "the screen starts");
    if (state === "error")
      assert.fail(`the screen failed: ${await ada.locator(".immersive-screen-player__status").textContent()}`);
    const clip = ada.locator(".immersive-screen-player__mount video");
    await until(() => clip.evaluate((video) => video.currentTime), (t) => t > 0.5, "the clip plays", 30000);
    await until(() => ada.locator("#stage").evaluate((root) => root.classList.contains("immersive-screen--live")),
                (live) => live === true, "the picture is revealed");
    assert.equal(await ada.locator(".immersive-screen-player").getAttribute("aria-label"), "Forest rain screen");
    assert.equal(await panel.locator(".media-panel__title").textContent(), "Forest rain");

    // Ben's window hears what Ada watches, playing, from where she is.
    const heard = await until(() => Promise.resolve(benFrames.filter((f) => f.t === "watching" && f.id === adaAccount.id
                                                                     && f.watching)),
                              (list) => list.length > 0, "Ben receives Ada's watching");
    assert.equal(heard.at(-1).watching.videoId, "SnUBb-FAlCY");
    assert.equal(heard.at(-1).watching.title, "Forest rain");
    await ada.mouse.move(5, 700);  // away from the panel
    await ada.waitForTimeout(400);
    await screenshot(ada, "screen-playing");

    // Ben tunes in from Ada's card and lands within a second of where she is.
    await ben.locator(`.seat[data-occupant="${adaAccount.id}"]`).click();
    const offer = ben.locator(".card .card__watching-row");
    await offer.waitFor();
    assert.equal(await offer.getAttribute("aria-label"), "Watch with Ada — Forest rain");
    await offer.click();
    const benClip = ben.locator(".immersive-screen-player__mount video");
    await until(() => benClip.evaluate((video) => !video.paused && video.currentTime > 0),
                (playing) => playing === true, "Ben's clip plays", 30000);
    const [adaAt, benAt] = await Promise.all([clip.evaluate((v) => v.currentTime), benClip.evaluate((v) => v.currentTime)]);
    assert.ok(Math.abs(adaAt - benAt) < 1, `Ada at ${adaAt}, Ben at ${benAt}`);
    assert.equal(await ben.locator(".immersive-screen-player").getAttribute("aria-label"), "Forest rain screen");
    await ben.mouse.move(5, 700);
    await screenshot(ben, "screen-tuned-in");

    // Pausing from the panel is heard by the room too.
    assert.equal(await trigger.getAttribute("aria-label"), "Open screen controls");
    await trigger.click();
    await ada.getByRole("button", { name: "Pause" }).click();
    await until(() => Promise.resolve(benFrames.filter((f) => f.t === "watching" && f.id === adaAccount.id
                                                      && f.watching).at(-1)),
                (last) => last && last.watching.playing === false, "Ben hears the pause");
    await ada.mouse.move(5, 700);  // leaving the panel closes it
    await panel.waitFor({ state: "hidden" });
    assert.deepEqual(ada.problems, []);
  });

  test("the sound panel sets the music's volume and a reload keeps it", async () => {
    const soundButton = ada.locator(".icon-btn--sound");
    await soundButton.hover();
    const popover = ada.getByRole("group", { name: "Sound controls" });
    await popover.waitFor();
    const music = popover.getByRole("slider", { name: "Music volume" });
    assert.equal(await music.inputValue(), "57", "the room's default, 0.32");
    assert.ok(await popover.getByRole("slider", { name: "Screen volume" }).count(), "the screen's row is there");
    await music.evaluate((range) => {
      range.value = "80";
      range.dispatchEvent(new Event("input", { bubbles: true }));
      range.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await screenshot(ada, "screen-sound-panel");
    // The heard element follows (the fade runs on frames; ducked under the screen: 0.64 × 0.18).
    await until(() => ada.evaluate(() => Math.max(...[...document.querySelectorAll(".room-music audio")]
      .map((audio) => audio.volume))), (v) => Math.abs(v - 0.64 * 0.18) < 0.01 || Math.abs(v - 0.64) < 0.01,
                "the music's element takes the new volume");

    await ada.reload();
    await ada.waitForSelector(".icon-btn--sound");
    await ada.locator(".icon-btn--sound").hover();
    await popover.waitFor();
    assert.equal(await popover.getByRole("slider", { name: "Music volume" }).inputValue(), "80");
    const stored = await ada.evaluate(() => JSON.parse(localStorage.getItem("quor.room-music.v1")));
    assert.ok(Math.abs(stored.volume - 0.64) < 1e-9, `stored ${stored.volume}`);
    assert.deepEqual(ada.problems, []);
  });

  test("the product events reach the service by their names", async () => {
    const summary = await until(() => service.admin("product-events"),
                                (out) => out && /screen playback started \(catalogue: nature\)/.test(out),
                                "the service's summary");
    assert.match(summary, /\b2 {2}screen opened\n/);  // she opened the panel twice
    assert.match(summary, /screen video selected \(catalogue: nature\)/);
    assert.match(summary, /screen paused/);
    assert.match(summary, /\b1 {2}shared screen selected\n/);
    assert.match(summary, /shared screen playback started/);
  });
});
