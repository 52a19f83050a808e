// The browser build as it ships (build/web/dist), served by the local service: both pages start
// their module under the security policy, and every data and media file the interface loads is
// there at its path with its content type.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launchBrowser, screenshot } from "./support/browser.mjs";
import { repoRoot, startServer } from "./support/server.mjs";

const dist = join(repoRoot, "build/web/dist");

// The browser build's policy: the host's, with the page's own origin for the service.
const policy = "default-src 'self'; object-src 'none'; base-uri 'none'; " +
  "script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data: blob:; media-src 'self'; " +
  "style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src 'self'";

// Files the interface addresses by a fixed path.
const fixedPaths = [
  "/places.json",
  "/fonts/newsreader-latin.woff2",
  "/fonts/instrument-sans-latin.woff2",
  "/sounds/settle.mp3",
  "/sounds/message.mp3",
  "/sounds/for-you.mp3",
  "/onboarding/people/linden-art.jpg",
  "/onboarding/people/heron.jpg",
  "/onboarding/people/quill-dog.jpg",
  "/onboarding/people/birch.jpg",
  "/flags/fr.svg",
  "/flags/jp.svg",
];

const contentTypes = {
  json: "application/json", woff2: "font/woff2", mp3: "audio/mpeg", mp4: "video/mp4",
  jpg: "image/jpeg", png: "image/png", webp: "image/webp", svg: "image/svg+xml",
};

// Every absolute asset path written inside the shipped data files, and each room's data files.
function pathsInData() {
  const places = JSON.parse(readFileSync(join(repoRoot, "data/places.json"), "utf8")).places;
  const paths = new Set();
  for (const roomId of new Set(places.map((place) => place.roomId))) {
    for (const name of ["room.json", "seats.json"]) paths.add(`/rooms/${roomId}/${name}`);
  }
  const roomsDir = join(repoRoot, "data/rooms");
  for (const room of readdirSync(roomsDir)) {
    for (const file of readdirSync(join(roomsDir, room)).filter((name) => name.endsWith(".json"))) {
      const text = readFileSync(join(roomsDir, room, file), "utf8");
      for (const [, path] of text.matchAll(/"(\/(?:rooms|sounds|fonts|flags|onboarding)\/[^"]+\.[a-z0-9]+)"/g))
        paths.add(path);
    }
  }
  return [...paths];
}

describe("the shipped browser build", () => {
  let server, browser;

  before(async () => {
    server = await startServer(dist);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("every file the interface loads is served at its path with its type", async () => {
    const paths = [...fixedPaths, ...pathsInData()];
    assert.ok(paths.length > fixedPaths.length + 5, "the room data names its media");
    for (const path of paths) {
      const response = await fetch(server.url + path);
      assert.equal(response.status, 200, path);
      const extension = path.split(".").pop();
      assert.ok((response.headers.get("content-type") ?? "").startsWith(contentTypes[extension]),
                `${path}: ${response.headers.get("content-type")}`);
      assert.ok((await response.arrayBuffer()).byteLength > 0, `${path} is empty`);
    }
  });

  test("all 254 flags are there and none carries a script or an outside reference", () => {
    const flags = readdirSync(join(dist, "flags")).filter((name) => /^[a-z]{2}\.svg$/.test(name));
    assert.equal(flags.length, 254);
    for (const flag of flags) {
      const svg = readFileSync(join(dist, "flags", flag), "utf8");
      assert.doesNotMatch(svg, /<script|javascript:|href="(?!#)|xlink:href="(?!#)/i, flag);
    }
  });

  for (const [name, entry, container] of [["index.html", "room", "#stage"], ["mini.html", "pill", "#pill"]]) {
    test(`${name} starts the ${entry} window's module under the security policy`, async () => {
      const page = await browser.newPage();
      const problems = [];
      page.on("pageerror", (error) => problems.push(String(error)));
      page.on("console", (message) => {
        if (message.type() === "error") problems.push(message.text());
      });
      // The policy travels as a header the way the host sends it; the service answers pages without one.
      await page.route(`${server.url}/${name}`, async (route) => {
        const response = await route.fetch();
        await route.fulfill({ response, headers: { ...response.headers(), "content-security-policy": policy } });
      });
      await page.goto(`${server.url}/${name}`);
      // Polled from outside: the policy forbids the string evaluation waitForFunction relies on.
      const started = () => page.evaluate(() => document.documentElement.classList.contains("platform-web"));
      for (const deadline = Date.now() + 15000; !(await started()) && Date.now() < deadline;)
        await new Promise((resolve) => setTimeout(resolve, 100));
      assert.ok(await started(), "the module marked the page as the browser build");
      assert.equal(await page.title(), "Lanternby");
      assert.equal(await page.locator(container).count(), 1);
      // Fonts may still be loading on a busy machine: wait for them before asking.
      assert.ok(await page.evaluate(async () => { await document.fonts.ready; return document.fonts.check('16px "Instrument Sans"') ||
                                           document.fonts.status === "loaded"; }));
      assert.deepEqual(problems, []);
      await screenshot(page, `shipped-${entry}`);
      await page.close();
    });
  }
});
