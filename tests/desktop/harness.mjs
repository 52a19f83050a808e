// What the desktop tests share: checks printed one a line, the probe's report log, waiting with a
// deadline, child processes that never outlive the test, the tray's D-Bus menu and the screenshot.
import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { promisify } from "node:util";

export const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- checks ---
let failures = 0;
export function check(condition, what, detail) {
  if (condition) {
    console.log(`ok - ${what}`);
  } else {
    failures++;
    console.log(`not ok - ${what}${detail === undefined ? "" : ": " + JSON.stringify(detail)}`);
  }
  return condition;
}

export function finish(name) {
  console.log(failures === 0 ? `${name} passed` : `${name}: ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

// Waits until `predicate` (which may be async) gives a value, at most `timeoutMs`, or until `alive`
// says the program under test has gone. A wait that ends without a value is a failed check.
export async function waitFor(what, predicate, { timeoutMs = 60000, alive = () => true } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (!alive() || Date.now() >= end) break;
    await sleep(50);
  }
  check(false, `waited for ${what}`);
  return null;
}

// --- the probe's reports: JSON lines {window, wallMs, report} appended by the host ---
export class ProbeLog {
  constructor(path) {
    this.path = path;
    this.since = 0;  // only reports of pages loaded from then on count
  }
  reports() {
    if (!existsSync(this.path)) return [];
    return readFileSync(this.path, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }
  find(window, kind, extra = () => true) {
    return this.reports().filter((r) => r.report.pageStartedAt >= this.since && r.window === window &&
                                        r.report.kind === kind && extra(r.report));
  }
}

// --- child processes ---
// Every child is ended by its process id when the test ends, however it ends (its last check, an
// exception, or CTest's timeout signal); then the registered clean-ups run, last first.
const children = new Set();
const cleanups = [];

export function startChild(command, args, options) {
  const child = spawn(command, args, options);
  children.add(child);
  child.exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      children.delete(child);
      resolve({ code, signal, at: Date.now() });
    });
    child.on("error", (error) => {
      children.delete(child);
      resolve({ code: null, signal: null, error: String(error), at: Date.now() });
    });
  });
  child.running = () => children.has(child);
  return child;
}

// Asks a child to end with `signal`, and kills it after `graceMs`.
export async function stopChild(child, { signal = "SIGTERM", graceMs = 10000 } = {}) {
  if (child.running()) {
    child.kill(signal);
    const end = await Promise.race([child.exited, sleep(graceMs).then(() => null)]);
    if (!end) child.kill("SIGKILL");
  }
  return child.exited;
}

export function onCleanup(cleanup) {
  cleanups.push(cleanup);
}

process.on("exit", () => {
  for (const child of children) {
    try {
      process.kill(child.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  for (const cleanup of cleanups.reverse()) {
    try {
      cleanup();
    } catch (error) {
      console.log(`# clean-up failed: ${error}`);
    }
  }
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    console.log(`not ok - the test was ended by ${signal}`);
    process.exit(1);
  });
}

// The first line a child writes to its stdout (which must be a pipe), or null after `timeoutMs`.
export function firstLine(child, timeoutMs = 30000) {
  return new Promise((resolve) => {
    let text = "";
    const timer = setTimeout(() => resolve(null), timeoutMs);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      if (text === null) return;  // keep draining so that the child never blocks on a full pipe
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end));
        text = null;
      }
    });
    child.exited.then(() => {
      clearTimeout(timer);
      resolve(null);
    });
  });
}

// --- the session bus and the tray ---
export async function gdbus(dest, objectPath, method, ...args) {
  const { stdout } = await run("gdbus", ["call", "--session", "--dest", dest, "--object-path", objectPath,
                                         "--method", method, "--", ...args], { timeout: 20000 });
  return stdout;
}

const tray = { dest: "co.brackwell.lanternby", item: "/org/ayatana/NotificationItem/lanternby" };
export async function trayItems() {
  const layout = await gdbus(tray.dest, `${tray.item}/Menu`, "com.canonical.dbusmenu.GetLayout", "0", "-1", "['label']");
  return [...layout.matchAll(/<\((\d+), \{'label': <'([^']*)'>\}/g)].map((m) => ({ id: m[1], label: m[2] }));
}
export async function chooseTrayItem(items, label) {
  const item = items.find((i) => i.label === label);
  if (!check(item, `tray has "${label}"`)) return;
  await gdbus(tray.dest, `${tray.item}/Menu`, "com.canonical.dbusmenu.Event", item.id, "clicked", "<0>", "0");
}
// A property of the tray icon (org.kde.StatusNotifierItem), as gdbus prints it.
export async function trayProperty(name) {
  return (await gdbus(tray.dest, tray.item, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)).trim();
}

// --- the screenshot ---
// Saves the whole screen to `shot` and checks that the room window shows its page. The room window
// is centred on the 1600 x 1000 screen: its page covers (160, 100) to (1440, 900). Only the inside,
// clear of the window buttons, counts. `painted` is the room page's "painted" report.
export async function checkScreenshot(shot, painted) {
  await run("import", ["-window", "root", shot], { timeout: 30000 });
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
}
