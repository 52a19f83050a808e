// Navigation to the first live lobby count, in headless Chromium against a fresh local service.
// One browser and one account; each load is a new navigation of the same tab. The moment is taken
// inside the page (performance.now(), from navigation start) when a portal's count line first
// reads as a live count rather than "Checking who’s here…".
import { join } from "node:path";

import { activate } from "../../tests/e2e/support/accounts.mjs";
import { launchBrowser } from "../../tests/e2e/support/browser.mjs";
import { repoRoot } from "../../tests/e2e/support/server.mjs";
import { Service } from "../../tests/e2e/support/service.mjs";

const loadsFlag = process.argv.indexOf("--loads");
const loads = loadsFlag > 0 ? Number(process.argv[loadsFlag + 1]) : 10;
if (!Number.isInteger(loads) || loads < 1) {
  console.error("bench-interface: --loads takes a positive whole number");
  process.exit(2);
}

const service = new Service({ web: join(repoRoot, "build/web/dist") });
await service.start();
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.addInitScript(() => {
    const live = /^(Quiet for now|1 person here|\d+ people here|Full for now)$/;
    new MutationObserver((changes, observer) => {
      for (const count of document.querySelectorAll(".portal__count")) {
        if (live.test(count.textContent)) {
          window.__firstLiveCountMs = performance.now();
          observer.disconnect();
          return;
        }
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(service.url);
  await page.waitForSelector(".onboarding");
  await activate(page, "Bench");

  const samples = [];
  for (let i = 0; i < loads; ++i) {
    await page.goto(`${service.url}/?lobby`);
    await page.waitForFunction(() => window.__firstLiveCountMs !== undefined, null, { timeout: 30000 });
    samples.push(await page.evaluate(() => window.__firstLiveCountMs));
  }
  samples.sort((a, b) => a - b);
  const median = loads % 2 ? samples[(loads - 1) / 2] : (samples[loads / 2 - 1] + samples[loads / 2]) / 2;
  console.log(`navigation to the first live lobby count, ${loads} loads: median ${median.toFixed(1)} ms ` +
              `(min ${samples[0].toFixed(1)}, max ${samples[loads - 1].toFixed(1)})`);
} finally {
  await browser.close();
  await service.close();
}
