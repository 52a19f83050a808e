// Headless Chromium for browser tests: Debian's /usr/bin/chromium (or $CHROMIUM, or the first
// chromium on PATH) driven by playwright-core. No browser is ever downloaded.
//
//   const browser = await launchBrowser();
//   const page = await browser.newPage();
//   ...
//   await screenshot(page, "lobby");        // tests/e2e/artifacts/lobby.png
//   await browser.close();
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";

import { repoRoot } from "./server.mjs";

export const artifactsDir = join(repoRoot, "tests/e2e/artifacts");

export function findChromium() {
  const candidates = [];
  if (process.env.CHROMIUM) candidates.push(process.env.CHROMIUM);
  for (const dir of (process.env.PATH ?? "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"]) if (dir) candidates.push(join(dir, name));
  candidates.push("/usr/bin/chromium");
  for (const candidate of candidates) {
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error("no Chromium found: install the chromium package (tools/setup does) or set CHROMIUM");
}

const chromiumArgs = [
  "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  // Pages a test answers through page.route() count as public; their own loopback service is not foreign.
  "--disable-features=LocalNetworkAccessChecks",
];

// Records uncaught errors and policy violations as page.problems.
function watchProblems(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy|Refused to/.test(message.text()))
      problems.push(`policy: ${message.text()}`);
  });
  page.problems = problems;  // uncaught errors and policy violations seen so far
  return page;
}

export async function launchBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), "lanternby-chromium-"));
  const isRoot = process.getuid?.() === 0;
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !isRoot,  // Playwright adds --no-sandbox only when this is false
    viewport,
    args: chromiumArgs,
  });
  return {
    context,
    async newPage() {
      return watchProblems(await context.newPage());
    },
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// One browser for several people: each person is a context of their own (their own storage, so
// their own key and account).
//
//   const browser = await launchPeopleBrowser();
//   const ada = await browser.newPerson();   const ben = await browser.newPerson();
export async function launchPeopleBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const isRoot = process.getuid?.() === 0;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !isRoot,
    args: chromiumArgs,
  });
  return {
    browser,
    // options: more of the context's settings ({ timezoneId: "Asia/Tokyo" }).
    async newPerson(options = {}) {
      const context = await browser.newContext({ viewport, ...options });
      return watchProblems(await context.newPage());
    },
    async close() {
      await browser.close();
    },
  };
}

export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path, fullPage: true });
  return path;
}
