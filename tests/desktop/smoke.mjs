// Desktop smoke test: starts the real host under Xvfb and a private D-Bus session, and drives it the
// way a person would, through the tray menu (the indicator's exported D-Bus menu).
//
//   node smoke.mjs <lanternby executable> <work directory>
//
// The host is started with its documented test probe (LANTERNBY_TEST_PROBE_SCRIPT / _LOG): probe.js
// runs in both pages and reports load, first paint, received native events and a few checks that
// only a real page can make; the first time, the room page then restarts the application. Prints
// what it measured, saves <work>/room.png, exits non-zero when a check failed.
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { check, checkScreenshot, chooseTrayItem as choose, finish, onCleanup, ProbeLog, run, sleep,
         startChild, trayItems, trayProperty, waitFor as waitUntil } from "./harness.mjs";

const [executable, work] = process.argv.slice(2);
if (!executable || !work) {
  console.error("usage: node smoke.mjs <lanternby executable> <work directory>");
  process.exit(2);
}

const here = dirname(fileURLToPath(import.meta.url));
rmSync(work, { recursive: true, force: true });
mkdirSync(join(work, "home"), { recursive: true });
const probeLog = new ProbeLog(join(work, "probe.log"));

// A stand-in for the service on this machine: the pages may frame the service's origin, so its page
// is a frame of another origin inside the room page. It tries to command the host (see probe.js).
const foreignFramePage = `<!doctype html><meta charset="utf-8"><script>
var result = { foreignFrame: true, sawBridge: !!window.__lanternbyBridge, sawHostFlag: window.__LANTERNBY_HOST__ === true,
               sawHandler: false, posted: 0 };
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lanternby;
var emit = { event: "lanternby-foreign-frame", payload: null };
if (handler) {
  result.sawHandler = true;
  [{ id: 1, command: "event_emit", args: emit },
   { id: 2, command: "event_emit", args: emit, secret: "0".repeat(64) },
   { id: 3, command: "test_probe", args: { kind: "forged", href: location.href } }].forEach(function (message) {
    try { handler.postMessage(JSON.stringify(message)); result.posted++; } catch (error) {}
  });
}
if (window.__lanternbyBridge) window.__lanternbyBridge.invoke("event_emit", emit);
parent.postMessage(result, "*");
</script>`;
const standInService = createServer((request, response) => {
  if (request.url !== "/foreign-frame.html") return response.writeHead(404).end();
  response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(foreignFramePage);
});
await new Promise((resolve) => standInService.listen(0, "127.0.0.1", resolve));
onCleanup(() => standInService.close());
const serviceOrigin = `http://127.0.0.1:${standInService.address().port}`;
const env = {
  ...process.env,
  HOME: join(work, "home"),
  XDG_CONFIG_HOME: join(work, "home", ".config"),
  XDG_DATA_HOME: join(work, "home", ".local", "share"),
  XDG_CACHE_HOME: join(work, "home", ".cache"),
  NO_AT_BRIDGE: "1",
  ASAN_OPTIONS: "detect_leaks=0",
  LANTERNBY_TEST_PROBE_SCRIPT: join(here, "probe.js"),
  LANTERNBY_TEST_PROBE_LOG: probeLog.path,
  LANTERNBY_SERVICE_URL: serviceOrigin,
};

const find = (window, kind, extra) => probeLog.find(window, kind, extra);
const waitFor = (what, predicate, timeoutMs = 60000) => waitUntil(what, predicate, { timeoutMs, alive: () => host.running() });

// The reading room's resource files next to the executable, and a playable file just outside their
// directory, which pages must not reach.
const readingRoom = join(dirname(executable), "resources", "media", "reading-room");
const harpFile = join(readingRoom, "dusk-harp-loop.mp3");
const outsideFile = join(readingRoom, "..", "outside-the-room.mp3");
if (existsSync(harpFile)) copyFileSync(harpFile, outsideFile);
onCleanup(() => rmSync(outsideFile, { force: true }));

// --- start ---
const startedAt = Date.now();
const host = startChild(executable, [], { env, stdio: ["ignore", "inherit", "inherit"] });

const painted = await waitFor("the room page's first paint", () => find("room", "painted")[0]);
if (painted) {
  const r = painted.report;
  check(r.href === "lanternby://app/index.html", "the room window shows lanternby://app/index.html", r.href);
  check(r.inHost === true, "the page sees the host flag");
  check(r.title === "Lanternby", "the page's title is Lanternby", r.title);
  console.log(`# first paint: ${painted.wallMs - startedAt} ms after the process started ` +
              `(${Math.round(r.sinceNavigationMs)} ms after navigation start)`);
}
await waitFor("both pages to subscribe to native events",
              () => find("room", "subscribed").length && find("pill", "subscribed").length);

const checks = await waitFor("the room page's checks", () => find("room", "checks")[0]);
if (checks) {
  const c = checks.report;
  check(c.appVersion.ok && c.appVersion.value === "0.1.10", "app_version answers 0.1.10", c.appVersion);
  check(!c.exitApp.ok && c.exitApp.error === "command not allowed: exit_app", "exiting from a page is refused", c.exitApp);
  check(!c.openHttp.ok, "the opener refuses an http:// address", c.openHttp);
  check(c.evalBlocked === true, "the content security policy blocks eval");
  check(c.hasWebAssembly === true, "WebAssembly is available to the page");
  check(c.secureContext === true, "the application's pages are a secure context");
  check(c.indexStatus === 200, "the app scheme serves /index.html", c.indexStatus);
  check(c.missingStatus === 404, "the app scheme answers 404 for a missing file", c.missingStatus);
  check(c.waterLoopPath.ok && c.waterLoopPath.value.endsWith("/resources/media/reading-room/water-loop.mp4"),
        "resolve_resource_path gives the resources next to the executable", c.waterLoopPath);
}

// Media elements. WebKitGTK's player streams no custom scheme, so on Linux the pages play resource
// files through their local HTTP form (http://asset.localhost/...), which the host serves itself.
const media = await waitFor("the room page's media report", () => find("room", "media")[0], 45000);
if (media) {
  const m = media.report;
  if (existsSync(harpFile)) {
    check(m.harpHttp.state === "playing", "the harp loop plays through http://asset.localhost", m.harpHttp);
    check(m.outsideHttp.state !== "playing" && m.outsideHttp.state !== "loaded",
          "a playable file outside the reading room's directory is refused", m.outsideHttp);
  } else {
    console.log(`# ${harpFile} does not exist yet: resource media not checked`);
  }
  // The water loop is H.264: WebKit's player decodes it with GStreamer's libav plugin.
  if (existsSync(join(readingRoom, "water-loop.mp4"))) {
    check(m.waterHttp.state === "playing" && /^[1-9]\d*x[1-9]\d*$/.test(m.waterHttp.size),
          "the water loop plays through http://asset.localhost, its frames decoded", m.waterHttp);
  }
  // WebKitGTK's player reads no custom scheme (see the comment above): not checked.
  console.log(`# media (not checked): asset:// forms: harp ${JSON.stringify(m.harp)}, water ${JSON.stringify(m.water)}`);
}

// --- the bridge: only the top frame of the application's own pages, with this run's settings ---
const foreign = await waitFor("the foreign frame's attempt", () => find("room", "foreign-frame")[0], 45000);
if (foreign) {
  const f = foreign.report;
  check(f.serviceOrigin === serviceOrigin, "the bridge tells the page the service of this run (LANTERNBY_SERVICE_URL)",
        f.serviceOrigin);
  check(f.frame && f.frame.foreignFrame === true, "a frame of another origin loads inside the room page", f.frame);
  check(f.frame && !f.frame.sawBridge && !f.frame.sawHostFlag, "the frame gets neither the bridge nor the host flag",
        f.frame);
  console.log(`# the frame ${f.frame && f.frame.sawHandler ? "can" : "cannot"} reach the message handler; ` +
              `it posted ${f.frame ? f.frame.posted : 0} messages of its own`);
  check(find("room", "event", (r) => r.event === "lanternby-foreign-frame").length === 0 &&
        find("pill", "event", (r) => r.event === "lanternby-foreign-frame").length === 0,
        "none of the frame's commands reaches the host");
  check(find("room", "forged").length === 0, "the frame's forged probe report was dropped");
  check(/\bwindow-controls-over-content\b/.test(f.rootClass) && f.chromeLeft !== "" && f.chromeLeft !== "14px",
        "the room page keeps its chrome clear of the window buttons drawn over it", { rootClass: f.rootClass, chromeLeft: f.chromeLeft });
}
const pillSettings = await waitFor("the pill page's settings", () => find("pill", "settings")[0]);
if (pillSettings) {
  const s = pillSettings.report.settings;
  check(s && s.serviceOrigin === serviceOrigin && !s.windowControls,
        "the pill knows the same service and has no window buttons over it", s);
}

// --- restart: the room page asks for it once, after its checks (probe.js) ---
const restarted = await waitFor("the room page after the restart", () => find("room", "started", (r) => !r.first)[0]);
if (restarted) {
  check(host.running(), "restart_app replaces the process in place (same process id, still running)");
  check(find("room", "event", (r) => r.event === "quor-quit").length === 0 &&
        find("pill", "event", (r) => r.event === "quor-quit").length === 0,
        "the restart emits no quor-quit");
  probeLog.since = find("room", "restarting")[0].wallMs;
  await waitFor("both pages to subscribe again after the restart",
                () => find("room", "subscribed").length && find("pill", "subscribed").length);
}

// --- the tray ---
const items = await trayItems();
check(JSON.stringify(items.map((i) => i.label)) ===
        JSON.stringify(["Open the room", "Show the pill", "Settings\u2026", "Check for updates\u2026", "Quit Lanternby"]),
      "the tray menu holds the five items in order", items.map((i) => i.label));
const sni = await trayProperty("Id");
check(sni.includes("'lanternby'"), "the tray icon's id is lanternby", sni);

// A second launch activates the running instance and ends.
const second = await run(executable, [], { env, timeout: 30000 }).then(() => 0, (error) => error.code ?? "failed");
check(second === 0, "a second launch hands over to the running instance and exits 0", second);
check(host.running(), "the first instance keeps running");

await choose(items, "Settings\u2026");
await waitFor("lanternby-open-settings in both pages",
              () => find("room", "event", (r) => r.event === "lanternby-open-settings").length &&
                    find("pill", "event", (r) => r.event === "lanternby-open-settings").length);
const settings = find("room", "event", (r) => r.event === "lanternby-open-settings")[0];
if (settings) check(settings.report.payload === null, "native events carry a null payload", settings.report.payload);

await choose(items, "Show the pill");
await waitFor("the pill's first paint once shown", () => find("pill", "painted")[0]);

// --- the screenshot ---
await sleep(1000);
await checkScreenshot(join(work, "room.png"), painted);

// --- quit through the tray ---
const quitAt = Date.now();
await choose(items, "Quit Lanternby");
const end = await Promise.race([host.exited, sleep(20000).then(() => null)]);
if (check(end !== null, "the process ends after Quit Lanternby")) {
  check(end.code === 0, "it exits with code 0", end);
  console.log(`# quit: the process ended ${end.at - quitAt} ms after the tray's Quit (the host waits 250 ms)`);
} else {
  host.kill("SIGKILL");
}
for (const window of ["room", "pill"]) {
  const quits = find(window, "event", (r) => r.event === "quor-quit").length;
  check(quits === 1, `the ${window} page received quor-quit exactly once`, quits);
}

finish("desktop smoke test");
