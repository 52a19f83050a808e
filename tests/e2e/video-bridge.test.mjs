// The desktop app's video bridge page in Chromium, framed by a page of the service's origin as
// the app frames it, with the stand-in player of a test run: it announces itself, loads the
// video once, says "ready" exactly once, follows play, pause, seek and audio, reports figures,
// and ignores messages on another channel.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot } from "./support/server.mjs";
import { Service } from "./support/service.mjs";

const channel = "0123456789abcdef0123456789abcdef";
let service, browser, page;

// A page of the service's own origin that frames the bridge, as the app's screen does.
async function openBridgePage() {
  const framing = await browser.newPage();
  await framing.route(`${service.url}/frame-host.html`, (route) => route.fulfill({
    contentType: "text/html",
    body: `<!doctype html><body style="margin:0;background:#222">
      <iframe id="bridge" style="border:0;width:640px;height:360px"
              allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
              src="/v1/youtube-player?protocol=3#${channel}"></iframe>
      <script>
        window.heard = [];
        addEventListener("message", (event) => {
          const data = event.data;
          if (data && data.source === "lanternby-youtube-bridge") window.heard.push(data);
        });
        window.tell = (type, fields, onChannel) => document.getElementById("bridge").contentWindow.postMessage(
          Object.assign({ source: "lanternby-youtube-bridge", channel: onChannel || "${channel}", type }, fields), "*");
      </script></body>`,
  }));
  await framing.goto(`${service.url}/frame-host.html`);
  return framing;
}

before(async () => {
  service = new Service({ web: join(repoRoot, "build/web/dist"), args: ["--video-player-stand-in"] });
  await service.start();
  browser = await launchBrowser({ viewport: { width: 640, height: 400 } });
  page = await openBridgePage();
});

after(async () => {
  await browser?.close();
  await service?.close();
});

const heard = (type, on = page) =>
  on.evaluate((type) => window.heard.filter((message) => message.type === type), type);
async function waitFor(type, check = () => true, on = page) {
  await on.waitForFunction(([type, checkText]) => window.heard.some((message) =>
    message.type === type && new Function("m", `return (${checkText})(m)`)(message)), [type, check.toString()],
  { timeout: 15000 });
}

test("the bridge speaks the app's messages and plays the clip", async () => {
  await waitFor("bridge-ready");
  const [ready] = await heard("bridge-ready");
  assert.equal(ready.channel, channel);
  assert.equal(ready.protocol, 3);
  assert.deepEqual(ready.capabilities, ["atomic-audio"]);

  await page.evaluate(() => window.tell("init", { videoId: "abcdefghijk", title: "" }));
  await page.evaluate(() => window.tell("init", { videoId: "abcdefghijk", title: "" }));  // only once
  await waitFor("ready");
  await waitFor("metrics");

  // Another channel is not ours: nothing plays.
  await page.evaluate(() => window.tell("play", {}, "ffffffffffffffffffffffffffffffff"));
  await page.waitForTimeout(600);
  assert.equal((await heard("state")).some((message) => message.state === 1), false);

  await page.evaluate(() => window.tell("audio", { value: 0.25, muted: true }));
  await page.evaluate(() => window.tell("play", {}));
  await waitFor("state", (m) => m.state === 1);
  await waitFor("metrics", (m) => m.currentTime > 0.3 && m.muted === true && Math.abs(m.volume - 0.25) < 0.01);
  await screenshot(page, "video-bridge-playing");

  await page.evaluate(() => window.tell("pause", {}));
  await waitFor("state", (m) => m.state === 2);
  await page.evaluate(() => window.tell("seek", { seconds: 1.5 }));
  await waitFor("metrics", (m) => Math.abs(m.currentTime - 1.5) < 0.1 && m.state === 2 && m.duration > 1.5);
  await page.evaluate(() => window.tell("mute", { muted: false }));
  await waitFor("metrics", (m) => m.muted === false);

  assert.equal((await heard("ready")).length, 1, "ready exactly once");
  await page.evaluate(() => window.tell("destroy", {}));
  const frameHasVideo = await page.frameLocator("#bridge").locator("video").count();
  assert.equal(frameHasVideo, 0);
  assert.deepEqual(page.problems, []);
});

// The stand-in's two special videos: one the service does not have, one whose start the browser
// refuses. The bridge passes each on as the app expects, and nothing plays.
test("a missing video and a refused start reach the app as such", async () => {
  for (const [videoId, type, check] of [
    ["errorVideo1", "error", (m) => m.code === 100],
    ["blockedPlay", "autoplay-blocked", () => true],
  ]) {
    const framing = await openBridgePage();
    await waitFor("bridge-ready", () => true, framing);
    await framing.evaluate((videoId) => window.tell("init", { videoId, title: "" }), videoId);
    if (type === "autoplay-blocked") {
      await waitFor("ready", () => true, framing);
      await framing.evaluate(() => window.tell("play", {}));
    }
    await waitFor(type, check, framing);
    assert.equal((await heard("state", framing)).some((message) => message.state === 1), false, videoId);
    assert.deepEqual(framing.problems, [], videoId);
    await framing.close();
  }
});
