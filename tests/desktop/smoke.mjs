// Desktop smoke test: starts the real host under Xvfb and a private D-Bus session, and drives it the
// way a person would, through the tray menu (the indicator's exported D-Bus menu).
//
//   node smoke.mjs <lanternby executable> <work directory>
//
// The host is started with its documented test probe (LANTERNBY_TEST_PROBE_SCRIPT / _LOG): probe.js
// runs in both pages and reports load, first paint, received native events and a few checks that
// only a real page can make; the first time, the room page then restarts the application. Prints what it measured, saves <work>/room.png, exits non-zero on the
// first failed check.
import { execFile, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const [executable, work] = process.argv.slice(2);
if (!executable || !work) {
  console.error("usage: node smoke.mjs <lanternby executable> <work directory>");
  process.exit(2);
}

const here = dirname(fileURLToPath(import.meta.url));
rmSync(work, { recursive: true, force: true });
mkdirSync(join(work, "home"), { recursive: true });
const log = join(work, "probe.log");
const env = {
  ...process.env,
  HOME: join(work, "home"),
  XDG_CONFIG_HOME: join(work, "home", ".config"),
  XDG_DATA_HOME: join(work, "home", ".local", "share"),
  XDG_CACHE_HOME: join(work, "home", ".cache"),
  NO_AT_BRIDGE: "1",
  ASAN_OPTIONS: "detect_leaks=0",
  LANTERNBY_TEST_PROBE_SCRIPT: join(here, "probe.js"),
  LANTERNBY_TEST_PROBE_LOG: log,
};

let failures = 0;
function check(condition, what, detail) {
  if (condition) {
    console.log(`ok - ${what}`);
  } else {
    failures++;
    console.log(`not ok - ${what}${detail === undefined ? "" : ": " + JSON.stringify(detail)}`);
  }
  return condition;
}

function reports() {
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}
// Reports of pages loaded from `since` on (the restart below starts a new run of the pages).
let since = 0;
const find = (window, kind, extra = () => true) =>
  reports().filter((r) => r.report.pageStartedAt >= since && r.window === window && r.report.kind === kind &&
                          extra(r.report));

async function waitFor(what, predicate, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = predicate();
    if (value) return value;
    if (host.exitCode !== null) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  check(false, `waited for ${what}`);
  return null;
}

const bus = { dest: "co.brackwell.lanternby", menu: "/org/ayatana/NotificationItem/lanternby/Menu" };
async function gdbus(objectPath, method, ...args) {
  const { stdout } = await run("gdbus", ["call", "--session", "--dest", bus.dest, "--object-path", objectPath,
                                         "--method", method, "--", ...args]);
  return stdout;
}
async function trayItems() {
  const layout = await gdbus(bus.menu, "com.canonical.dbusmenu.GetLayout", "0", "-1", "['label']");
  return [...layout.matchAll(/<\((\d+), \{'label': <'([^']*)'>\}/g)].map((m) => ({ id: m[1], label: m[2] }));
}
async function choose(items, label) {
  const item = items.find((i) => i.label === label);
  if (!check(item, `tray has "${label}"`)) return;
  await gdbus(bus.menu, "com.canonical.dbusmenu.Event", item.id, "clicked", "<0>", "0");
}

// The reading room's resource files next to the executable, and a playable file just outside their
// directory, which pages must not reach.
const readingRoom = join(dirname(executable), "resources", "media", "reading-room");
const harpFile = join(readingRoom, "dusk-harp-loop.mp3");
const outsideFile = join(readingRoom, "..", "outside-the-room.mp3");
if (existsSync(harpFile)) copyFileSync(harpFile, outsideFile);
process.on("exit", () => rmSync(outsideFile, { force: true }));

// --- start ---
const startedAt = Date.now();
const host = spawn(executable, [], { env, stdio: ["ignore", "inherit", "inherit"] });
const exited = new Promise((resolve) => host.on("exit", (code, signal) => resolve({ code, signal, at: Date.now() })));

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
    check(m.harpHttp === "loaded", "the harp loop plays through http://asset.localhost", m.harpHttp);
    check(m.outsideHttp !== "loaded", "a playable file outside the reading room's directory is refused", m.outsideHttp);
  } else {
    console.log(`# ${harpFile} does not exist yet: resource media not checked`);
  }
  // The water loop also needs a decoder for its codec (H.264 needs gstreamer1.0-libav).
  console.log(`# media (not checked): water ${m.waterHttp}; asset:// forms: harp ${m.harp}, water ${m.water}`);
}

// --- restart: the room page asks for it once, after its checks (probe.js) ---
const restarted = await waitFor("the room page after the restart", () => find("room", "started", (r) => !r.first)[0]);
if (restarted) {
  check(host.exitCode === null, "restart_app replaces the process in place (same process id, still running)");
  check(find("room", "event", (r) => r.event === "quor-quit").length === 0 &&
        find("pill", "event", (r) => r.event === "quor-quit").length === 0,
        "the restart emits no quor-quit");
  since = find("room", "restarting")[0].wallMs;
  await waitFor("both pages to subscribe again after the restart",
                () => find("room", "subscribed").length && find("pill", "subscribed").length);
}

// --- the tray ---
const items = await trayItems();
check(JSON.stringify(items.map((i) => i.label)) ===
        JSON.stringify(["Open the room", "Show the pill", "Settings\u2026", "Check for updates\u2026", "Quit Lanternby"]),
      "the tray menu holds the five items in order", items.map((i) => i.label));
const sni = await gdbus("/org/ayatana/NotificationItem/lanternby", "org.freedesktop.DBus.Properties.Get",
                        "org.kde.StatusNotifierItem", "Id");
check(sni.includes("'lanternby'"), "the tray icon's id is lanternby", sni.trim());

// A second launch activates the running instance and ends.
const second = await run(executable, [], { env, timeout: 30000 }).then(() => 0, (error) => error.code ?? "failed");
check(second === 0, "a second launch hands over to the running instance and exits 0", second);
check(host.exitCode === null, "the first instance keeps running");

await choose(items, "Settings\u2026");
await waitFor("lanternby-open-settings in both pages",
              () => find("room", "event", (r) => r.event === "lanternby-open-settings").length &&
                    find("pill", "event", (r) => r.event === "lanternby-open-settings").length);
const settings = find("room", "event", (r) => r.event === "lanternby-open-settings")[0];
if (settings) check(settings.report.payload === null, "native events carry a null payload", settings.report.payload);

await choose(items, "Show the pill");
await waitFor("the pill's first paint once shown", () => find("pill", "painted")[0]);

// --- the screenshot ---
await new Promise((resolve) => setTimeout(resolve, 1000));
const shot = join(work, "room.png");
await run("import", ["-window", "root", shot]);
// The room window is centred on the 1600 x 1000 screen: its page covers (160, 100) to (1440, 900).
// Look inside it, clear of the window buttons, so that only what the page draws counts.
const crop = ["-crop", "1080x640+260+200", "+repage"];
const { stdout: colours } = await run("/usr/bin/convert", [shot, ...crop, "-format", "%k", "info:"]);
if (Number(colours) > 8) {
  check(true, `the room page in the screenshot is not blank (${colours} colours)`);
} else {
  // A page that draws nothing but its background still proves that the window shows the page: the
  // colour on screen must be the one the page's own style sheet gives (not an unpainted surface).
  const { stdout: seen } = await run("/usr/bin/convert", [shot, ...crop, "-format", "%[pixel:p{540,320}]", "info:"]);
  const rgb = (text) => (text.match(/\d+(\.\d+)?/g) || []).slice(0, 3).map(Number);
  const wanted = rgb(painted ? painted.report.background : "");
  const got = rgb(seen);
  const close = wanted.length === 3 && got.length === 3 && wanted.every((value, i) => Math.abs(value - got[i]) <= 2);
  check(close, "the room page is painted: the screen shows its own background colour",
        { screen: seen.trim(), page: painted && painted.report.background });
  console.log(`# the room page draws nothing but its background yet (${colours} colour)`);
}
console.log(`# screenshot: ${shot}`);

// --- quit through the tray ---
const quitAt = Date.now();
await choose(items, "Quit Lanternby");
const timeout = new Promise((resolve) => setTimeout(() => resolve(null), 20000));
const end = await Promise.race([exited, timeout]);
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

console.log(`${failures === 0 ? "desktop smoke test passed" : `desktop smoke test: ${failures} failed`}`);
process.exit(failures === 0 ? 0 : 1);
