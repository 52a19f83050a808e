// The web adapters in real Chromium: the harness module (tests/e2e/harness) drives every port
// and writes one <li data-check> per result; these tests act on the page where a person or the
// host would, and read the results.
import assert from "node:assert/strict";
import { createPublicKey, verify } from "node:crypto";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, beforeEach, describe, test } from "node:test";

import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot, startStaticServer } from "./support/server.mjs";

const harnessDir = join(repoRoot, "build/web/harness");
const address = "/index.html?harness=1&name=a%20b";

// The bridge the desktop host injects, as host_wire.h defines it, filled in for one page load.
const pageSecret = "a".repeat(64);
function bridgeScript(origin) {
  const header = readFileSync(join(repoRoot, "common/host_wire.h"), "utf8");
  const match = /kBridgeScript\[\] = R"JS\(([\s\S]*?)\)JS"/.exec(header);
  assert.ok(match, "host_wire.h holds the bridge script");
  return match[1]
    .replace("@LANTERNBY_PAGE_ORIGIN@", origin)
    .replace("@LANTERNBY_PAGE_SECRET@", pageSecret)
    .replace("@LANTERNBY_PAGE_SETTINGS@", JSON.stringify({ serviceOrigin: "http://127.0.0.1:9911" }));
}

// A stand-in for the host's message handler: answers commands the way the host does.
const fakeHost = `(() => {
  window.__hostCommands = [];
  window.webkit = { messageHandlers: { lanternby: { postMessage(text) {
    const message = JSON.parse(text);
    window.__hostCommands.push(message.command);
    window.__hostSecrets = (window.__hostSecrets || []).concat(message.secret);
    setTimeout(() => {
      const bridge = window.__lanternbyBridge;
      if (message.command === "app_version") bridge._resolve(message.id, "0.1.10");
      else if (message.command === "event_listen") {
        bridge._resolve(message.id, 7);
        setTimeout(() => bridge._callback(message.args.handler,
          { event: message.args.event, id: 7, payload: { from: "tray" } }), 20);
      } else bridge._reject(message.id, "harness failure");
    }, 0);
  } } } };
})();`;

// Two seconds of a quiet 440 Hz tone, 16-bit mono PCM at 8 kHz, for the audio element checks.
function toneWav(seconds = 2, rate = 8000) {
  const samples = seconds * rate;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0);
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);  // PCM
  wav.writeUInt16LE(1, 22);  // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; ++i) wav.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return wav;
}

async function check(page, name, { timeout = 5000 } = {}) {
  const item = page.locator(`#checks li[data-check="${name}"]`).first();
  await item.waitFor({ state: "attached", timeout });
  return {
    ok: (await item.getAttribute("data-ok")) === "true",
    detail: (await item.textContent()) ?? "",
    attribute: (name) => item.getAttribute(name),
  };
}

async function expectChecks(page, names, options) {
  for (const name of names) {
    const result = await check(page, name, options);
    assert.ok(result.ok, `${name}: ${result.detail}`);
  }
}

describe("web adapters in Chromium", () => {
  let server, browser, page;

  // Set up lazily inside the tests rather than in a before hook, so that a harness that does
  // not start fails every test instead of cancelling them.
  let ready;
  function setUp() {
    ready ??= (async () => {
      assert.ok(existsSync(join(harnessDir, "harness.js")), "build/web/harness is missing: run tools/build");
      writeFileSync(join(harnessDir, "tone.wav"), toneWav());
      server = await startStaticServer(harnessDir);
      browser = await launchBrowser();
      page = await browser.newPage();
      await page.goto(server.url + address);
      await page.locator("html[data-harness=running]").waitFor({ state: "attached", timeout: 10000 });
    })();
    return ready;
  }
  beforeEach(() => setUp());

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // First, before any click or key: the refused start needs a page the user has not yet touched.
  test("audio elements load, play, seek, pause and empty; failures are reported as failures", async () => {
    await expectChecks(
      page,
      ["media-metadata", "media-play", "media-progress", "media-seek-start", "media-seek", "media-pause", "media-unload",
       "media-missing", "media-not-media", "media-refused", "media-dropped"],
      { timeout: 10000 });
    assert.equal(await page.locator("audio[aria-hidden=true]").count(), 1);
    assert.equal(await page.locator("audio[aria-hidden=true]").getAttribute("src"), null);  // emptied at the end
  });

  test("the module starts and builds its DOM through the element builder", async () => {
    await expectChecks(page, ["build", "focus"]);
    assert.equal(await page.locator("#panel .press").textContent(), "Press");
    assert.equal(await page.locator("#panel .press svg.press__icon path").count(), 2);
    assert.equal(await page.locator("#panel").getAttribute("class"), "panel glass");
  });

  test("a click reaches C++ with its fields; stopPropagation and preventDefault are honoured", async () => {
    await page.click("#press");
    const click = await check(page, "click");
    assert.ok(click.ok, click.detail);
    assert.match(click.detail, /clicks=1 pointerType=mouse x=\d+/);
    assert.equal(await page.locator("#press").getAttribute("data-clicks"), "1");
    assert.equal(await page.locator("#panel").getAttribute("data-panel-clicks"), null, "the panel heard the click");

    await page.click("#link");
    await expectChecks(page, ["link"]);
    assert.equal(await page.evaluate(() => location.hash), "", "the link navigated");
    assert.equal(await page.locator("#panel").getAttribute("data-panel-clicks"), "1");  // the link's click bubbles
  });

  test("a cancelled keydown keeps its character out of the field", async () => {
    await page.focus("#field");
    await page.keyboard.type("axb");
    await expectChecks(page, ["keydown"]);
    assert.equal(await page.inputValue("#field"), "ab");
    assert.equal(await page.locator("#field").getAttribute("data-value"), "ab");
  });

  test("storage, timers, intervals, frames, idle callbacks and tasks", async () => {
    await expectChecks(page, ["storage", "timeout", "interval", "frame", "idle", "post-task"]);
    assert.equal(await page.locator('#checks li[data-check="cancelled-timer"]').count(), 0);
  });

  test("fetch: answers, errors, headers and bodies, abort", async () => {
    await expectChecks(page, ["fetch", "fetch-404", "fetch-echo", "fetch-abort", "fetch-network-error"]);
  });

  test("WebSocket: echo through a real socket; a bad address is refused", async () => {
    await expectChecks(page, ["websocket", "websocket-refused"]);
  });

  test("a size observer hears an element change size", async () => {
    await expectChecks(page, ["size-observer"]);
  });

  test("frame messages come only from the frame listened to and go only to its origin; intersection", async () => {
    await expectChecks(page, ["frame-messages", "intersection"], { timeout: 8000 });
  });

  test("custom events on the window, both ways", async () => {
    await expectChecks(page, ["custom-event"]);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("lanternby-harness-from-page", { detail: { from: "test" } })));
    await expectChecks(page, ["page-event"]);
  });

  test("rows that come and go leave no node handle, listener or timer behind", async () => {
    await expectChecks(page, ["rows"]);
    assert.equal(await page.locator("#rows li").count(), 0);
  });

  test("Intl, page, randomness, animations and fonts", async () => {
    await expectChecks(page, ["intl", "page", "random", "animation", "fonts", "image-decoded", "image-not-decoded"]);
    assert.equal(await page.locator('#checks li[data-check="animation-cancelled"]').count(), 0);
  });

  test("WebGL and the 2D canvas draw what they were asked, read back as pixels", async () => {
    await expectChecks(page, ["webgl", "webgl-image", "canvas2d"], { timeout: 10000 });
  });

  test("the water loop plays and each presented frame reaches a WebGL texture; a missing source is refused", async () => {
    await expectChecks(page, ["video", "video-failure"], { timeout: 15000 });
  });

  test("a forced WebGL context loss is announced and the restored context draws again", async () => {
    await expectChecks(page, ["webgl-lost", "webgl-restore"], { timeout: 10000 });
  });

  test("the page writes to the console only when its address carries diag", async () => {
    const logged = async (query) => {
      const other = await browser.newPage();
      const lines = [];
      other.on("console", (message) => lines.push(message.text()));
      await other.goto(server.url + address + query);
      await expectChecks(other, ["page"]);
      await other.close();
      return lines.filter((line) => line.includes("harness log line"));
    };
    assert.deepEqual(await logged(""), []);
    assert.deepEqual(await logged("&diag"), ["harness log line"]);
  });

  test("viewport changes reach media-query watchers and resize listeners", async () => {
    await page.setViewportSize({ width: 500, height: 700 });
    await expectChecks(page, ["media-change"]);
    await page.locator("html[data-resized=yes]").waitFor({ state: "attached" });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test("outside the host there is no bridge and commands fail", async () => {
    await expectChecks(page, ["host"]);
  });

  test("Web Crypto Ed25519: the signature verifies, the private key cannot leave, the key persists", async () => {
    const first = await check(page, "keys", { timeout: 10000 });
    assert.ok(first.ok, first.detail);
    await expectChecks(page, ["keys-no-overwrite"]);
    assert.equal(await first.attribute("data-origin"), "generated");
    const publicKey = Buffer.from(await first.attribute("data-public-key"), "base64");
    const signature = Buffer.from(await first.attribute("data-signature"), "base64");
    const key = createPublicKey({ key: { kty: "OKP", crv: "Ed25519", x: publicKey.toString("base64url") }, format: "jwk" });
    const message = Buffer.from("lanternby-auth-v1:harness:challenge");
    assert.ok(verify(null, message, key, signature), "the signature verifies");
    assert.ok(!verify(null, Buffer.from("another message"), key, signature));

    const stored = await page.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open("lanternby-harness-keys", 1);
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const get = request.result.transaction("installations").objectStore("installations").get("ed25519-v1");
        get.onsuccess = () => {
          const { publicKey, privateKey } = get.result;
          resolve({ algorithm: privateKey.algorithm.name, extractable: privateKey.extractable, publicType: publicKey.type });
          request.result.close();
        };
      };
    }));
    assert.deepEqual(stored, { algorithm: "Ed25519", extractable: false, publicType: "public" });

    // A second tab of the same browser finds the stored key instead of making one.
    const second = await browser.newPage();
    await second.goto(server.url + address);
    const again = await check(second, "keys", { timeout: 10000 });
    assert.ok(again.ok, again.detail);
    assert.equal(await again.attribute("data-origin"), "stored");
    assert.equal(await again.attribute("data-public-key"), publicKey.toString("base64"));

    // A damaged entry (not a pair of keys) is replaced by a new key, which is stored.
    await second.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open("lanternby-harness-keys", 1);
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const transaction = request.result.transaction("installations", "readwrite");
        transaction.objectStore("installations").put({ publicKey: "damaged", privateKey: 1 }, "ed25519-v1");
        transaction.oncomplete = () => { request.result.close(); resolve(); };
        transaction.onerror = () => reject(transaction.error);
      };
    }));
    await second.reload();
    const replaced = await check(second, "keys", { timeout: 10000 });
    assert.ok(replaced.ok, replaced.detail);
    assert.equal(await replaced.attribute("data-origin"), "generated");
    assert.notEqual(await replaced.attribute("data-public-key"), publicKey.toString("base64"));
    await expectChecks(second, ["keys-no-overwrite"]);
    await second.close();
  });

  test("inside the host: commands, host errors and native events through the injected bridge", async () => {
    const hosted = await browser.newPage();
    await hosted.addInitScript(fakeHost);
    await hosted.addInitScript(bridgeScript(new URL(server.url).origin));
    await hosted.goto(server.url + address);
    await expectChecks(hosted, ["host", "host-error", "host-listen", "host-event", "host-settings"]);
    const commands = await hosted.evaluate(() => window.__hostCommands);
    assert.deepEqual([...commands].sort(), ["app_version", "event_listen", "harness_fail"]);
    const secrets = await hosted.evaluate(() => window.__hostSecrets);
    assert.deepEqual(secrets, commands.map(() => pageSecret), "every command carries the page load's secret");
    assert.deepEqual(hosted.problems, []);
    await hosted.close();
  });

  test("no uncaught error and no policy violation; a screenshot for the record", async () => {
    const path = await screenshot(page, "adapters-harness");
    assert.ok(existsSync(path));
    assert.deepEqual(page.problems, []);
  });
});
